// The level and high-score files: tiles from bytes, the table read and
// written against Python's struct, and damaged or missing files.
#include <gmock/gmock.h>
#include <unistd.h>

#include "default_table.h"
#include "frame/file_channels.h"
#include "support/scratch_folder.h"
#include "frame/runtime_error.h"
#include "frame/startup.h"
#include "game/game.h"
#include "support/failing_save.h"

namespace {

class ScoreFiles : public ScratchFolderTest {
  protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        highScores.Dimension(kHighScoreCount, 0, 0, 0);
        levelMap.Dimension(kMapSize, kMapSize, 0, 0);
    }
};

TEST_F(ScoreFiles, LevelBytesBecomeTiles) {
    // Row 0 starts 0, 255, 20, 254, 19; row 49 ends with 7.
    RunPython(
        "b = bytearray([40] * 2500)\n"
        "b[0:5] = bytes([0, 255, 20, 254, 19])\n"
        "b[2499] = 7\n"
        "open('mvq_LB.lvl', 'wb').write(b)\n");
    LoadLevelMap(7);  // levels 2 and 7 share the file; its letter case does not matter
    EXPECT_EQ(Cell(levelMap, 0, 0), 500);
    EXPECT_EQ(Cell(levelMap, 1, 0), 500);
    EXPECT_EQ(Cell(levelMap, 2, 0), 520);
    EXPECT_EQ(Cell(levelMap, 3, 0), 754);
    EXPECT_EQ(Cell(levelMap, 4, 0), 519);
    EXPECT_EQ(Cell(levelMap, 0, 1), 540);
    EXPECT_EQ(Cell(levelMap, 49, 49), 507);
}

TEST_F(ScoreFiles, AShortOrMissingLevelEndsWithATransferError) {
    RunPython("open('MVQ_la.lvl', 'wb').write(bytes(2499))\n");
    for (double level : {1.0, 2.0}) {  // short, then missing
        EXPECT_EXIT(
            {
                SetProgramEnd(TerminateProgram);
                debugOutputSetting = 1;
                dup2(2, 1);
                LoadLevelMap(level);
            },
            testing::ExitedWithCode(1), "-End On Line\n3\n(.*\n)*runtime error 3 at line");
    }
}

TEST_F(ScoreFiles, TheDefaultTableMatchesStruct) {
    WriteDefaultHighScores();
    RunPython(std::string(kDefaultTable) + "write('expected.lvl', rows)\n");
    EXPECT_EQ(ReadFile("MVQ_ls.lvl"), ReadFile("expected.lvl"));
    // And reads back as written.
    LoadHighScores();
    EXPECT_STREQ(Cell(highScores, 9).name.GetCString(), "Quadren...");
    EXPECT_EQ(Cell(highScores, 0).score, 7500);
    EXPECT_EQ(Cell(highScores, 0).level, 6);
}

TEST_F(ScoreFiles, AMissingOrShortTableReadsAsTheDefault) {
    for (const char* file : {"", "open('MVQ_ls.lvl', 'wb').write(bytes(139))\n"}) {
        if (*file) RunPython(file);
        highScores.Dimension(kHighScoreCount, 0, 0, 0);
        LoadHighScores();
        EXPECT_STREQ(Cell(highScores, 0).name.GetCString(), "Verak.....") << file;
        EXPECT_EQ(Cell(highScores, 9).score, 5125);
    }
}

TEST_F(ScoreFiles, ANameCutByADamagedFileIsWrittenAtFullWidth) {
    // Place 3's name holds a NUL: it reads back as "Or".
    RunPython(std::string(kDefaultTable) +
              "rows[2] = (5, b'Or\\0ea.....', 6125)\n"
              "write('MVQ_ls.lvl', rows)\n"
              "rows[2] = (5, b'Or........', 6125)\n"
              "write('expected.lvl', rows)\n");
    LoadHighScores();
    EXPECT_STREQ(Cell(highScores, 2).name.GetCString(), "Or");
    SaveHighScores();
    EXPECT_EQ(ReadFile("MVQ_ls.lvl"), ReadFile("expected.lvl"));
}

// The table is replaced whole or not at all. A failed write (a file size
// limit, a full disk) ends the program with error 3 and a kill at the first
// write ends it outright; either way the old table stays byte for byte.
TEST_F(ScoreFiles, AFailedSaveKeepsTheOldTable) {
    RunPython(std::string(kDefaultTable) +
              "rows[0] = (9, b'Custom....', 9999)\n"
              "write('MVQ_ls.lvl', rows)\n");
    const std::string old = ReadFile("MVQ_ls.lvl");
    LoadHighScores();
    Cell(highScores, 0).score = 1;
    SaveEnd limited = RunFailingSave(SaveFailure::kSizeLimit, [] { SaveHighScores(); });
    EXPECT_THAT(limited.output, testing::HasSubstr("fatal error 3"));
    EXPECT_TRUE(ReadFile("MVQ_ls.lvl") == old);
    EXPECT_TRUE(FilesStartingWith(".", "MVQ_ls.lvl.").empty());
    SaveEnd killed = RunFailingSave(SaveFailure::kKilled, [] { SaveHighScores(); });
    EXPECT_TRUE(killed.killed) << killed.output;
    EXPECT_TRUE(ReadFile("MVQ_ls.lvl") == old);

    FullFolder full("full");
    if (!full.mounted) GTEST_SKIP() << "mounting a small file system needs root";
    WriteFile("full/MVQ_ls.lvl", old);
    full.Fill();
    SaveEnd unwritten = RunFailingSave(SaveFailure::kFullDisk, [] {
        if (chdir("full") == 0) SaveHighScores();
    });
    EXPECT_THAT(unwritten.output, testing::HasSubstr("fatal error 3"));
    EXPECT_TRUE(ReadFile("full/MVQ_ls.lvl") == old);
}

}  // namespace
