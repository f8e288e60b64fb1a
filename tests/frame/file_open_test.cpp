/*
 * Checks fopen_case, which falls back to a case-insensitive match of the last path component when
 * the exact path does not open. The tests check which file each request opens for reading or
 * writing, and the diagnostic lines printed on the way. The fixture holds data/level1.txt,
 * Mixed.TXT and a FIFO named Pipe.
 */
#include "frame/file_open.h"

#include <sys/stat.h>

#include "support/scratch_folder.h"

namespace {
class FopenCaseTest : public ScratchFolderTest {
  protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        mkdir("data", 0755);
        WriteFile("data/level1.txt", "level one");
        WriteFile("Mixed.TXT", "mixed");
        // Pipe is a case variant of PIPE that is not a regular file.
        mkfifo("Pipe", 0644);
    }
};

// What a request opens: the file that then holds the bytes written, or whose
// bytes are read; "" when nothing opens.
TEST_F(FopenCaseTest, MatchesOnlyTheLastComponentsCase) {
    struct Case {
        const char* path;
        const char* mode;
        const char* opens;
    } cases[] = {
        {"data/level1.txt", "rb", "data/level1.txt"},
        {"data/Level1.TXT", "rb", "data/level1.txt"},
        {"mixed.txt", "rb", "Mixed.TXT"},
        {"DATA/level1.txt", "rb", ""},  // directory names are not matched
        {"/level1.txt", "rb", ""},      // the empty directory cannot be listed
        {"data/absent.txt", "rb", ""},
        {"data/LEVEL1.txt", "wb", "data/level1.txt"},  // writes into the case variant
        {"data/new.txt", "wb", "data/new.txt"},
        {"nodir/new.txt", "wb", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        FILE* file = fopen_case(c.path, c.mode);
        // A file opens exactly when the case names one.
        ASSERT_EQ(file != nullptr, c.opens[0] != 0);
        if (file == nullptr) continue;
        if (c.mode[0] == 'w') {
            std::fputs("written", file);
            std::fclose(file);
            // The written bytes must land in the file the case names, so writing to LEVEL1.txt
            // goes into level1.txt and makes no new file.
            EXPECT_EQ(ReadFile(c.opens), "written");
        } else {
            char buffer[32] = {};
            // The buffer holds 31 bytes, more than any file here, so one read takes the whole
            // file.
            EXPECT_EQ(std::fread(buffer, 1, sizeof(buffer) - 1, file), ReadFile(c.opens).size());
            std::fclose(file);
            EXPECT_EQ(buffer, ReadFile(c.opens));
        }
    }
    EXPECT_FALSE(Exists("data/LEVEL1.txt"));
}

TEST_F(FopenCaseTest, PrintsItsDiagnosticLines) {
    struct Case {
        const char* path;
        const char* mode;
        const char* printed;
    } cases[] = {
        {"data/level1.txt", "rb", ""},
        {"MIXED.txt", "rb",
         "fopen(\"MIXED.txt\", \"rb\") failed. Mode is rb\ncan open(\"Mixed.TXT\", \"rb\") "
         "luckily\n"},
        {"data/Level1.txt", "rb",
         "fopen(\"data/Level1.txt\", \"rb\") failed. Mode is rb\n"
         "internal error: relative pathname and non-matching case sensitivity\n"
         "can open(\"data/level1.txt\", \"rb\") luckily\n"},
        {"nodir/x", "wb",
         "fopen(\"nodir/x\", \"rb\") failed. Mode is wb\n"
         "internal error: relative pathname and non-matching case sensitivity\n"
         "cannot read directory nodir - watch case sensitivity for directory names!\n"
         "fopen_case - bailing out\nok, write mode - simply fopen now (0)\n"},
        {"absent", "rb",
         "fopen(\"absent\", \"rb\") failed. Mode is rb\nfopen_case - bailing out\n"},
        // The case variant is there but is no file to open: no luck to claim.
        {"PIPE", "rb", "fopen(\"PIPE\", \"rb\") failed. Mode is rb\n"},
    };
    // Output is compared whole, so every line and its order count; an exact open prints nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        testing::internal::CaptureStdout();
        FILE* file = fopen_case(c.path, c.mode);
        // Each file is closed at once so that no case leaves a file open.
        if (file != nullptr) std::fclose(file);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}
}  // namespace
