// Line-file fixtures are written by Python, and Python checks the files we
// write back byte for byte.
#include "runtime/line_file.h"

#include <gmock/gmock.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "frame/runtime_error.h"
#include "runtime/ini_table.h"
#include "support/scratch_folder.h"

namespace {
class LineFileTest : public ScratchFolderTest {
  protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        Forget();
    }
    void TearDown() override {
        Forget();
        ScratchFolderTest::TearDown();
    }
    // Empties the table without writing anything back.
    static void Forget() {
        globalLineFile.dirty = 0;
        globalLineFile.Open(nullptr);
        errorCode = 0;
    }
};

std::string Read(const char* file, double line) {
    RuntimeString text;
    LINEFILEREAD(file, line, text);
    return text.GetCString();
}

TEST_F(LineFileTest, ReadsLinesWithTheirEndsRemoved) {
    RunPython(R"(
open('open.txt', 'wb').write(b'a\r\nb\n\nc')
open('closed.txt', 'wb').write(b'a\r\nb\n\nc\n')
open('mixed.txt', 'wb').write(b'x' * 63 + b'\r\n' + b'keep  \n' + b'tab\t\n' + b'7.25\r\n')
)");
    struct Case {
        const char* file;
        double line;
        const char* text;
    } cases[] = {
        {"open.txt", 0, "a"},         {"open.txt", 1, "b"},       {"open.txt", 2, "NO_DATA"},
        {"open.txt", 3, "c"},         {"open.txt", 4, "NO_DATA"}, {"closed.txt", 3.9, "c"},
        {"closed.txt", 2, "NO_DATA"}, {"mixed.txt", 1, "keep  "}, {"mixed.txt", 2, "tab"},
        {"mixed.txt", 3, "7.25"},
    };
    for (const Case& c : cases) EXPECT_EQ(Read(c.file, c.line), c.text) << c.file << ":" << c.line;
    EXPECT_EQ(Read("mixed.txt", 0), std::string(63, 'x'));
    EXPECT_EQ(globalLineFile.lines[0][63], 0);  // the CR went with the LF
    EXPECT_EQ(globalLineFile.lastLine, 3);
    Read("open.txt", 0);
    EXPECT_EQ(globalLineFile.lastLine, 3);
    EXPECT_EQ(errorCode, 0);

    double number = -1;
    LINEFILEREAD("mixed.txt", 3, number);
    EXPECT_EQ(number, 7.25);
    LINEFILEREAD("mixed.txt", 5, number);  // "NO_DATA"
    EXPECT_EQ(number, 0);
}

TEST_F(LineFileTest, KeepsTheFirst256SlotsOf1023Bytes) {
    RunPython(R"(
lines = [b'L%d' % i for i in range(300)]
lines[0] = b'w' * 2000                       # goes on in the next slot
lines[2] = b'f' * 1023                       # exactly full, then its CR LF
lines[3] = b'g' * 1022 + b'\r'               # full with the CR, then LF
open('long.txt', 'wb').write(b'\r\n'.join(lines[:3]) + b'\r\n' + lines[3] + b'\n' +
                             b'\n'.join(lines[4:]))
)");
    EXPECT_EQ(Read("long.txt", 0), std::string(1023, 'w'));
    EXPECT_EQ(Read("long.txt", 1), std::string(977, 'w'));
    EXPECT_EQ(Read("long.txt", 2), "L1");
    EXPECT_EQ(Read("long.txt", 3), std::string(1023, 'f'));
    EXPECT_EQ(Read("long.txt", 4), std::string(1022, 'g'));
    EXPECT_EQ(globalLineFile.lines[4][1022], 0);
    EXPECT_EQ(Read("long.txt", 5), "L4");
    EXPECT_EQ(Read("long.txt", 255), "L254");
    EXPECT_EQ(globalLineFile.lastLine, 255);
    EXPECT_EQ(errorCode, 0);
}

// Out-of-range lines are recorded, not fatal, and change nothing.
TEST_F(LineFileTest, LineNumbersOutside0To255AreError7) {
    WriteFile("some.txt", "one\r\n");
    for (double line : {256.0, 300.0, -1.0, -0.5e10, 1e300, -HUGE_VAL}) {
        errorCode = 0;
        EXPECT_EQ(Read("some.txt", line), "NO_DATA") << line;
        EXPECT_EQ(errorCode, 7) << line;
        errorCode = 0;
        LINEFILEWRITE("some.txt", line, "x");
        EXPECT_EQ(errorCode, 7) << line;
    }
    EXPECT_EQ(globalLineFile.dirty, 0);
    EXPECT_EQ(Read("some.txt", -0.9), "one");  // truncates to line 0
}

TEST_F(LineFileTest, WritesBackWhenAnotherFileIsNamed) {
    LINEFILEWRITE("new.txt", 5, "x");  // absent: error 3, then an empty table
    EXPECT_EQ(errorCode, 3);
    LINEFILEWRITE("new.txt", 1, 2.5);
    LINEFILEWRITE("new.txt", 2, 3.0);
    LINEFILEWRITE("new.txt", 3, 0.0);
    LINEFILEWRITE("new.txt", 4, -0.25);
    LINEFILEWRITE("new.txt", 6, std::string(1500, 'z').c_str());  // cut to 1,023 bytes
    LINEFILEWRITE("new.txt", 7, "after");
    EXPECT_EQ(Read("other.txt", 0), "NO_FILE");
    RunPython(R"(
expected = [b'', b'2.5', b'3', b'0', b'-.25', b'x', b'z' * 1023, b'after']
assert open('new.txt', 'rb').read() == b''.join(l + b'\r\n' for l in expected)
)");
    // and it reads back line for line
    EXPECT_EQ(Read("new.txt", 6), std::string(1023, 'z'));
    EXPECT_EQ(Read("new.txt", 7), "after");
    EXPECT_EQ(globalLineFile.lastLine, 7);
}

TEST_F(LineFileTest, ReadsAFileOnceWhileItIsHeld) {
    WriteFile("held.txt", "first\n");
    EXPECT_EQ(Read("held.txt", 0), "first");
    WriteFile("held.txt", "second\n");
    EXPECT_EQ(Read("held.txt", 0), "first");
    Read("else.txt", 0);
    EXPECT_EQ(Read("held.txt", 0), "second");
}

TEST_F(LineFileTest, UnreadableFileAnswersNoFileThenNoData) {
    EXPECT_EQ(Read("absent.txt", 0), "NO_FILE");
    EXPECT_EQ(errorCode, 3);
    errorCode = 0;
    EXPECT_EQ(Read("absent.txt", 0), "NO_DATA");
    EXPECT_EQ(errorCode, 0);
    EXPECT_FALSE(Exists("absent.txt"));  // unchanged tables are not written
}

// Lines that could never be written back are refused with error 3 instead of
// being collected and silently dropped.
TEST_F(LineFileTest, WritesThatCannotReachAFileAreReported) {
    LINEFILEWRITE("", 0, "x");
    EXPECT_EQ(errorCode, 3);
    EXPECT_EQ(globalLineFile.dirty, 0);

    errorCode = 0;
    const std::string longName(1024, 'n');
    LINEFILEWRITE(longName.c_str(), 0, "x");
    EXPECT_EQ(errorCode, 3);
    EXPECT_EQ(globalLineFile.dirty, 0);

    LINEFILEWRITE("no/such/folder.txt", 0, "x");
    errorCode = 0;
    testing::internal::CaptureStdout();
    Read("next.txt", 0);
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::HasSubstr("can't write to file: no/such/folder.txt\n"));
    EXPECT_EQ(errorCode, 3);
}
// A folder opens for reading on Linux but holds no lines: it is no file, and
// it is never written over.
TEST_F(LineFileTest, AFolderIsNoFile) {
    ASSERT_EQ(mkdir("folder", 0755), 0);
    EXPECT_EQ(Read("folder", 0), "NO_FILE");
    EXPECT_EQ(errorCode, 3);
    errorCode = 0;
    LINEFILEWRITE("folder", 0, "x");
    EXPECT_EQ(errorCode, 3);
    EXPECT_EQ(globalLineFile.dirty, 0);
    Read("next.txt", 0);
    struct stat info;
    EXPECT_TRUE(stat("folder", &info) == 0 && S_ISDIR(info.st_mode));
}

// A file that is there but does not open for reading (here one its reader
// may write but not read) is no new file: neither the line file's write-back
// nor the INI table's save puts the little they hold in its place.
using LineFileDeathTest = LineFileTest;
TEST_F(LineFileDeathTest, AFileThatDoesNotOpenIsNeverWrittenOver) {
    WriteFile("lines.txt", "first\nsecond\n");
    WriteFile("table.ini", "[S]\r\nk=v\r\n");
    for (const char* name : {"lines.txt", "table.ini"}) ASSERT_EQ(chmod(name, 0222), 0);
    ASSERT_EQ(chmod(".", 0777), 0);
    EXPECT_EXIT(
        {
            // Root reads whatever the mode says: the test runs as nobody then.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
            LINEFILEWRITE("lines.txt", 0, "x");
            bool refused = errorCode == 3 && globalLineFile.dirty == 0;
            Read("next.txt", 0);
            INILOAD("table.ini");
            INIWRITE("S", "k", "changed");
            std::fflush(stdout);
            dup2(2, 1);
            INILOAD("next.ini");
            std::fflush(stdout);
            _exit(refused ? 0 : 1);
        },
        testing::ExitedWithCode(0), "can't write to file: table.ini\n");
    for (const char* name : {"lines.txt", "table.ini"}) chmod(name, 0644);
    EXPECT_EQ(ReadFile("lines.txt"), "first\nsecond\n");
    EXPECT_EQ(ReadFile("table.ini"), "[S]\r\nk=v\r\n");
}

// Writing back a table that holds only part of its file would drop the rest:
// a write to such a file is refused with error 3 and the file stays byte for
// byte. Files that fit to the last byte are written as before.
TEST_F(LineFileTest, OnlyAFileTheTableHoldsWholeIsWrittenBack) {
    struct Case {
        const char* what;
        const char* python;  // the file's bytes
        bool fits;
    } cases[] = {
        {"257 lines", "b'a\\n' + b''.join(b'L%d\\n' % i for i in range(256))", false},
        {"a line of 1,024 bytes", "b'a\\n' + b'w' * 1024 + b'\\nz\\n'", false},
        {"a NUL byte", "b'a\\nb\\0c\\nd\\n'", false},
        {"256 lines", "b'a\\n' + b''.join(b'L%d\\n' % i for i in range(255))", true},
        {"a line of 1,023 bytes", "b'a\\r\\n' + b'w' * 1023 + b'\\r\\nz'", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunPython(std::string("open('file.txt', 'wb').write(") + c.python + ")\n");
        const std::string before = ReadFile("file.txt");
        errorCode = 0;
        LINEFILEWRITE("file.txt", 0, "x");
        EXPECT_EQ(errorCode, c.fits ? 0 : 3);
        EXPECT_EQ(Read("file.txt", 0), c.fits ? "x" : "a");
        Read("other.txt", 0);
        if (c.fits) {
            EXPECT_EQ(ReadFile("file.txt").substr(0, 3), "x\r\n");
        } else {
            EXPECT_TRUE(ReadFile("file.txt") == before);
        }
    }
}
}  // namespace
