// An opened 2D device working in a fresh folder of its own, made the current
// directory, with an unnamed primary archive.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "device_fixture.h"
#include "frame/archive.h"
#include "support/scratch_folder.h"
#include "support/temp_folder.h"

class FolderDeviceTest : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        char here[4096];
        previous = getcwd(here, sizeof here) != nullptr ? here : "/";
        folder = MakeTempFolder("device_files.");
        ASSERT_EQ(chdir(folder.c_str()), 0);
        primaryArchive = new Archive();
    }

    void TearDown() override {
        ReleaseArchive(primaryArchive);
        EXPECT_EQ(TempFolderFiles(), "");
        ASSERT_EQ(chdir(previous.c_str()), 0);
        std::system(("rm -rf '" + folder + "'").c_str());
        DeviceTest::TearDown();
    }

    static void UseArchive(const char* path) {
        std::snprintf(primaryArchive->path, sizeof primaryArchive->path, "%s", path);
    }

    std::string folder;

  private:
    std::string previous;
};
