// The tables' exit handlers, installed as program load installs them, seen
// from a child process that exits normally.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/scratch_folder.h"
#include "runtime/ini_table.h"
#include "runtime/line_file.h"
#include "runtime/text_commands.h"

namespace {
using RuntimeExitTest = ScratchFolderTest;

TEST_F(RuntimeExitTest, NormalExitWritesBackChangedTables) {
    EXPECT_EXIT(
        {
            InitRuntimeTables();
            INILOAD("settings.ini");
            INIWRITE("Sound", "volume", "80");
            LINEFILEWRITE("lines.txt", 1, "second");
            commandLine = "game.gpe ";
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile("settings.ini"), "[Sound]\r\nvolume=80\r\n");
    EXPECT_EQ(ReadFile("lines.txt"), "\r\nsecond\r\n");
}
}  // namespace
