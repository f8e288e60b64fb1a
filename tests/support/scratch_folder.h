// A fresh folder per test, made the current directory, and Python fixtures
// (Debian's python3 with python3-lzo) that write files into it.
#pragma once

#include <gtest/gtest.h>

#include <string>

class ScratchFolderTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Runs program with /usr/bin/python3 in the scratch folder.
    static void RunPython(const std::string& program);
    static std::string ReadFile(const std::string& path);
    static void WriteFile(const std::string& path, const std::string& bytes);
    static bool Exists(const std::string& path);

    std::string folder;

  private:
    std::string previous;
};

// The platform folder every test of this program shares (GP2X_ROOT); the
// archive's temporary files land in its "mnt/sd".
const std::string& TestPlatformFolder();
std::string TempFolderFiles();  // names in the temporary folder, one per line

// A path for name in a folder of this test program's own, made on first use
// and removed when the program ends.
std::string TestFilePath(const std::string& name);
