/*
 * Drives the file channel commands in the scratch folder. Numbered channels are opened for reading
 * or writing, and binary values are checked byte for byte against Python's struct module. The
 * tests also cover line reading, writes that replace the file when the channel closes, fatal
 * errors for bad channels, and the file and folder commands. Code that ends the process runs in a
 * forked child or under EXPECT_EXIT. TearDown closes every channel, so nothing a failing test left
 * open reaches the next test.
 */
#include "frame/file_channels.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

#include "child_process.h"
#include "frame/gp2x/system.h"
#include "frame/runtime_error.h"
#include "frame/startup.h"
#include "runtime/ini_table.h"
#include "runtime/line_file.h"
#include "support/scratch_folder.h"

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

class FileChannelTest : public ScratchFolderTest {
  protected:
    void TearDown() override {
        CloseAllChannels();
        ScratchFolderTest::TearDown();
    }
};

// The bytes written match what Python's struct module packs for the same
// values; a double is the '<d' bytes with its two words swapped.
TEST_F(FileChannelTest, WrittenLayoutsMatchPythonStruct) {
    // Mode 0 writes and mode 1 reads; the channel number 7.99 is cut to 7.
    ASSERT_EQ(OPENCHANNEL(7.99, RuntimeString("out.bin"), 0), 1.0);  // channel 7
    // Bytes wrap: 300 gives 44 (300 - 256), 256 gives 0, -1 gives 255 and 255.9 gives 255, while
    // NaN gives 0.
    for (double v : {300.0, 256.0, -1.0, 255.9, kNaN}) PUTBYTE(7, v);
    // Shorts keep the low 16 bits of 70000 (4464), but -3 becomes 0, unlike the byte -1.
    for (double v : {70000.0, 65535.0, -3.0}) PUTSHORT(7, v);
    // For longs, 1e10 becomes 4294967295, and -5 and NaN become 0.
    for (double v : {70000.0, 4294967295.0, 1e10, -5.0, kNaN}) PUTLONG(7, v);
    // Doubles keep every bit, including the sign of -0.0, the infinities and the subnormal
    // -2.5e-310.
    for (double v : {1.0, 0.1, -0.0, kInf, -kInf, 1e300, -2.5e-310}) PUTDOUBLE(7, v);
    PUTTEXT(7, RuntimeString("abc"));
    // Empty text adds no byte. Lines and numbers end with \r\n, and 3 is written without a decimal
    // point.
    PUTTEXT(7, RuntimeString(""));
    PUTTEXTLINE(7, RuntimeString("line"));
    PUTNUMBERLINE(7, 2.5);
    PUTNUMBERLINE(7, 3);
    CLOSECHANNEL(7);
    // dbl swaps the halves: 1.0 packs under '<d' as 00 00 00 00 00 00 f0 3f, and swapping the two
    // 4-byte halves gives 00 00 f0 3f 00 00 00 00, as the script asserts.
    RunPython(R"(
import struct
def dbl(v):
    b = struct.pack('<d', v)
    return b[4:] + b[:4]
expected = struct.pack('<5B', 44, 0, 0, 255, 0) + struct.pack('<3H', 70000 & 0xffff, 65535, 0)
expected += struct.pack('<5I', 70000, 4294967295, 4294967295, 0, 0)
expected += b''.join(dbl(v) for v in [1.0, 0.1, -0.0, float('inf'), float('-inf'), 1e300, -2.5e-310])
expected += b'abc' + b'line\r\n' + b'2.5\r\n3\r\n'
assert dbl(1.0) == bytes.fromhex('0000f03f00000000') and dbl(0.1) == bytes.fromhex('9999b93f9a999999')
open('expected.bin', 'wb').write(expected)
)");
    EXPECT_EQ(ReadFile("out.bin"), ReadFile("expected.bin"));
}

TEST_F(FileChannelTest, ReadsPythonPackedValues) {
    RunPython(R"(
import struct
def dbl(v):
    b = struct.pack('<d', v)
    return b[4:] + b[:4]
open('in.bin', 'wb').write(b'\xff' + b'\xff\xff' + b'\xff\xff\xff\xff' + struct.pack('<I', 70000)
                           + dbl(-0.0) + dbl(float('-inf')) + dbl(0.1) + b'ab\0d' + b'xyz')
)");
    // Opening for reading finds in.bin even though the name is asked for in capitals.
    ASSERT_EQ(OPENCHANNEL(0, RuntimeString("IN.BIN"), 1), 1.0);
    double b, s, l, l2, zero, inf, tenth;
    GETBYTE(0, b);
    GETSHORT(0, s);
    GETLONG(0, l);
    GETLONG(0, l2);
    GETDOUBLE(0, zero);
    GETDOUBLE(0, inf);
    GETDOUBLE(0, tenth);
    // All-ones values read back unsigned: 255, 65535 and 4294967295.
    EXPECT_EQ(b, 255);
    EXPECT_EQ(s, 65535);
    EXPECT_EQ(l, 4294967295.0);
    EXPECT_EQ(l2, 70000);
    EXPECT_TRUE(zero == 0 && std::signbit(zero));
    EXPECT_EQ(inf, -kInf);
    EXPECT_EQ(tenth, 0.1);
    RuntimeString text;
    // All four bytes are still consumed, so the next read starts at x.
    GETTEXT(0, text, 4);  // a zero byte ends the text
    EXPECT_STREQ(text.GetCString(), "ab");
    EXPECT_EQ(text.length, 2u);
    GETTEXT(0, text, 2.5);
    EXPECT_STREQ(text.GetCString(), "xy");
    // 1 + 2 + 4 + 4 + 3 * 8 + 4 + 2 = 41 bytes have been read; the z is left, so the channel is
    // not at its end.
    EXPECT_EQ(fileChannels[0].position, 41);
    EXPECT_EQ(CHANNELATEND(0), 0.0);
    GETTEXT(99, text, 0);  // no byte asked: not even the channel is tested
    EXPECT_STREQ(text.GetCString(), "");
}

// A line ends at \n, \r\n or a lone \r, and a last line without an ending is still returned. A
// line longer than 1024 bytes comes in 1024-byte pieces, so 1500 gives 1024 and 476. "\n\n" gives
// two empty lines and nothing after them.
TEST_F(FileChannelTest, LinesDropTheirEndsWhateverTheirLength) {
    const std::string y1500(1500, 'y');
    struct Case {
        std::string contents;
        std::vector<std::string> lines;
    } cases[] = {
        {"abc\n", {"abc"}},
        {"a\r\nbb\r\n\r\nlast", {"a", "bb", "", "last"}},
        {"x\r", {"x"}},
        {std::string(63, 'p') + "\r\n" + std::string(64, 'q') + "\r\n" + std::string(62, 'r') +
             "\r\n",
         {std::string(63, 'p'), std::string(64, 'q'), std::string(62, 'r')}},
        {y1500 + "\n", {y1500.substr(0, 1024), y1500.substr(1024)}},
        {std::string(1024, 'z'), {std::string(1024, 'z')}},
        {"\n\n", {"", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.contents.substr(0, 20));
        WriteFile("lines.txt", c.contents);
        ASSERT_EQ(OPENCHANNEL(1, RuntimeString("lines.txt"), 1), 1.0);
        std::vector<std::string> lines;
        // At most 10 reads are made, so a channel that never reports its end cannot hang the test.
        for (int guard = 0; CHANNELATEND(1) == 0.0 && guard < 10; ++guard) {
            RuntimeString line;
            GETTEXTLINE(1, line);
            EXPECT_EQ(line.length, std::strlen(line.GetCString()));
            lines.push_back(line.GetCString());
            // The channel's own position follows ftell after every line, including lines ended by
            // \r\n.
            EXPECT_EQ(fileChannels[1].position, ftell(fileChannels[1].file));
        }
        EXPECT_EQ(lines, c.lines);
    }
    WriteFile("numbers.txt", "2.5abc\r\nx\n-1e3\n");
    ASSERT_EQ(OPENCHANNEL(1, RuntimeString("numbers.txt"), 1), 1.0);
    double a, b, c;
    // A number line takes its leading number: "2.5abc" gives 2.5, "x" gives 0 and "-1e3" gives
    // -1000.
    GETNUMBERLINE(1, a);
    GETNUMBERLINE(1, b);
    GETNUMBERLINE(1, c);
    EXPECT_EQ(a, 2.5);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(c, -1000);
}

TEST_F(FileChannelTest, OpeningAndAtEnd) {
    WriteFile("full.txt", "contents");
    EXPECT_EQ(OPENCHANNEL(2, RuntimeString("full.txt"), 0), 1.0);  // writing empties it
    CLOSECHANNEL(2);
    EXPECT_EQ(ReadFile("full.txt"), "");
    EXPECT_EQ(OPENCHANNEL(2, RuntimeString("absent.txt"), 1), 0.0);
    EXPECT_EQ(fileChannels[2].file, nullptr);
    testing::internal::CaptureStdout();
    // A write whose file could not be replaced fails at open, with SaveTextFile's message.
    EXPECT_EQ(OPENCHANNEL(2, RuntimeString("nodir/x.txt"), 0), 0.0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("can't write to file: nodir/x.txt\n"),
              std::string::npos);
    ASSERT_EQ(OPENCHANNEL(3, RuntimeString("new.txt"), 0), 1.0);
    EXPECT_EQ(CHANNELATEND(3), 1.0);  // a channel for writing has size 0
    // CHANNELATEND answers 1 for the numbers -1, 8, 99 and NaN instead of ending the program.
    for (double channel : {-1.0, 8.0, 99.0, kNaN}) EXPECT_EQ(CHANNELATEND(channel), 1.0);
}

// The file a channel writes keeps its old bytes until the channel closes,
// wherever the program has gone meanwhile; what cannot be replaced is not
// opened.
TEST_F(FileChannelTest, AFileOpenForWritingIsReplacedWhenItsChannelCloses) {
    WriteFile("save.dat", "old");
    ASSERT_EQ(OPENCHANNEL(1, RuntimeString("save.dat"), 0), 1.0);
    PUTTEXT(1, RuntimeString("new bytes"));
    // A second channel reading the same file still sees the old bytes, and SIZEOFFILE still gives
    // the old size of 3.
    ASSERT_EQ(OPENCHANNEL(2, RuntimeString("save.dat"), 1), 1.0);
    RuntimeString read;
    GETTEXT(2, read, 3);
    EXPECT_STREQ(read.GetCString(), "old");
    EXPECT_EQ(SIZEOFFILE(RuntimeString("save.dat")), 3.0);
    testing::internal::CaptureStdout();
    // The channel is closed while the program is in "/", yet the new bytes land in the scratch
    // folder's save.dat. ENTERFOLDER's chdir lines are captured along with the messages checked
    // below.
    ASSERT_EQ(ENTERFOLDER(RuntimeString("/")), 1.0);
    CLOSECHANNEL(1);
    ASSERT_EQ(ENTERFOLDER(RuntimeString(folder.c_str())), 1.0);
    EXPECT_EQ(ReadFile("save.dat"), "new bytes");

    ASSERT_EQ(mkdir("folder", 0755), 0);
    WriteFile("locked.dat", "locked");
    // A folder and a read-only file are both refused at open, and the locked file keeps its bytes.
    chmod("locked.dat", 0444);
    for (const char* name : {"folder", "locked.dat"}) {
        EXPECT_EQ(OPENCHANNEL(3, RuntimeString(name), 0), 0.0) << name;
        EXPECT_EQ(fileChannels[3].file, nullptr);
    }
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::AllOf(testing::HasSubstr("can't write to file: folder\n"),
                               testing::HasSubstr("can't write to file: locked.dat\n")));
    EXPECT_EQ(ReadFile("locked.dat"), "locked");
}

// Termination replaces the process with the menu program, which runs no
// exit handler: what the program wrote is saved before.
TEST_F(FileChannelTest, TerminationThroughTheMenuProgramSavesWhatIsOpen) {
    // A menu program that exits with 5 stands at the handheld path. Status 5 shows that the child
    // was replaced by it, and the three files show that the channel, the INI table and the line
    // file were all written first.
    const std::string menuFolder = HandheldPath("/usr/gp2x");
    ASSERT_EQ(system(("mkdir -p '" + menuFolder + "'").c_str()), 0);
    const std::string menu = menuFolder + "/gp2xmenu";
    std::ofstream(menu) << "#!/bin/sh\nexit 5\n";
    chmod(menu.c_str(), 0755);
    ChildResult child = RunInChild([this] {
        OPENCHANNEL(2, RuntimeString((folder + "/channel.bin").c_str()), 0);
        PUTTEXT(2, RuntimeString(std::string(400, 'c').c_str()));
        INILOAD(RuntimeString((folder + "/table.ini").c_str()));
        INIWRITE("S", "k", "v");
        LINEFILEWRITE((folder + "/lines.txt").c_str(), 0, "line");
        TerminateProgram();
    });
    std::remove(menu.c_str());
    rmdir(menuFolder.c_str());
    EXPECT_EQ(child.status, 5);  // replaced by the menu program
    EXPECT_EQ(ReadFile("channel.bin"), std::string(400, 'c'));
    EXPECT_EQ(ReadFile("table.ini"), "[S]\r\nk=v\r\n");
    EXPECT_EQ(ReadFile("lines.txt"), "line\r\n");
}

// Fatal errors end the program through TerminateProgram (installed as
// start-up installs it); the end report shows the error code, and so do the
// PC's last line and its exit status.
void ExpectFatal(void (*command)(), const char* code) {
    EXPECT_EXIT(
        {
            SetProgramEnd(TerminateProgram);
            debugOutputSetting = 1;
            dup2(2, 1);
            command();
        },
        testing::ExitedWithCode(1),
        std::string("-End On Line\n") + code + "\n(.*\n)*runtime error " + code + " at line");
}

TEST_F(FileChannelTest, BadChannelsAndFailedTransfersEndTheProgram) {
    WriteFile("abc.txt", "abc\n");
    // Channel 8, -0.5 and NaN end the program with code 7, although 7.99 opens channel 7.
    ExpectFatal([] { PUTBYTE(8, 1); }, "7");
    ExpectFatal([] { CLOSECHANNEL(-0.5); }, "7");
    ExpectFatal([] { OPENCHANNEL(kNaN, RuntimeString("abc.txt"), 1); }, "7");
    // Using a channel that is not open ends the program with code 3, as do the failed reads below.
    ExpectFatal([] { PUTBYTE(4, 1); }, "3");  // closed
    ExpectFatal(
        [] {
            RuntimeString line;
            OPENCHANNEL(4, RuntimeString("abc.txt"), 1);
            GETTEXTLINE(4, line);
            // The condition confirms that the only line was read and the channel is at its end, so
            // the second read goes past the end.
            if (CHANNELATEND(4) == 1.0 && line.Compare("abc") == 0) GETTEXTLINE(4, line);
        },
        "3");
    ExpectFatal(
        [] {
            RuntimeString text;
            OPENCHANNEL(4, RuntimeString("abc.txt"), 1);
            GETTEXT(4, text, 4e9);  // more than the file holds
        },
        "3");
    ExpectFatal(
        [] {
            double v;
            OPENCHANNEL(4, RuntimeString("abc.txt"), 1);
            // A double needs 8 bytes, and the file holds only 4.
            GETDOUBLE(4, v);
        },
        "3");
}

TEST_F(FileChannelTest, FileCommands) {
    std::string big(10000, 0);
    // Multiplying by 7, an odd number, runs through all 256 byte values in every 256 bytes.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    WriteFile("src.bin", big);
    WriteFile("empty.bin", "");
    DUPLICATEFILE(RuntimeString("SRC.bin"), RuntimeString("copy.bin"));
    EXPECT_EQ(ReadFile("copy.bin"), big);
    // An empty source empties the target, and an absent source leaves the target untouched.
    DUPLICATEFILE(RuntimeString("empty.bin"), RuntimeString("copy.bin"));
    EXPECT_EQ(ReadFile("copy.bin"), "");
    DUPLICATEFILE(RuntimeString("absent.bin"), RuntimeString("empty.bin"));
    EXPECT_TRUE(Exists("empty.bin"));
    // Onto itself or its case variant: the source survives whole.
    for (const char* target : {"src.bin", "SRC.BIN", "./src.bin"}) {
        // Copying onto itself, whether through a case variant or through ./, must not empty the
        // source before it is read.
        DUPLICATEFILE(RuntimeString("src.bin"), RuntimeString(target));
        EXPECT_TRUE(ReadFile("src.bin") == big) << target;
    }
    // Onto a separate file that differs from the source only in case: that
    // file gets the copy.
    WriteFile("SRC.BIN", "other");
    DUPLICATEFILE(RuntimeString("src.bin"), RuntimeString("SRC.BIN"));
    EXPECT_TRUE(ReadFile("src.bin") == big);
    EXPECT_TRUE(ReadFile("SRC.BIN") == big);
    ERASEFILE(RuntimeString("SRC.BIN"));
    // Onto a folder: refused and reported.
    testing::internal::CaptureStdout();
    DUPLICATEFILE(RuntimeString("src.bin"), RuntimeString("."));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't write to file: .\n");
    // From a pipe, which has no size to copy: refused as a source that does
    // not open, where an empty copy would take the target's place.
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    int pipeEnds = open("pipe", O_RDWR);  // so that opening it to read does not wait
    WriteFile("kept.bin", "kept");
    testing::internal::CaptureStdout();
    DUPLICATEFILE(RuntimeString("pipe"), RuntimeString("kept.bin"));
    // The message is fopen_case's failure line, and kept.bin keeps its bytes.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "fopen(\"pipe\", \"rb\") failed. Mode is rb\n");
    EXPECT_EQ(ReadFile("kept.bin"), "kept");
    close(pipeEnds);

    // SIZEOFFILE and FILEPRESENT find the file whatever its case, and both give 0 for an absent
    // file.
    EXPECT_EQ(SIZEOFFILE(RuntimeString("Src.Bin")), 10000.0);
    EXPECT_EQ(SIZEOFFILE(RuntimeString("absent.bin")), 0.0);
    EXPECT_EQ(FILEPRESENT(RuntimeString("SRC.BIN")), 1.0);
    EXPECT_EQ(FILEPRESENT(RuntimeString("absent.bin")), 0.0);
    ERASEFILE(RuntimeString("SRC.BIN"));  // exact names only
    EXPECT_TRUE(Exists("src.bin"));
    ERASEFILE(RuntimeString("src.bin"));
    EXPECT_FALSE(Exists("src.bin"));

    EXPECT_EQ(FOLDERPRESENT("."), 1);
    EXPECT_EQ(FOLDERPRESENT("empty.bin"), 0);
    EXPECT_EQ(FOLDERPRESENT("absent"), 0);
    EXPECT_EQ(std::string(CURRENTFOLDER().GetCString()), folder + "/");
    testing::internal::CaptureStdout();
    EXPECT_EQ(ENTERFOLDER(RuntimeString("/")), 1.0);
    EXPECT_EQ(ENTERFOLDER(RuntimeString("absent")), 0.0);
    // ENTERFOLDER prints each chdir with 1 or 0 for its outcome; a failed one leaves the current
    // folder at "/".
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "chdir(\"/\") = 1\nchdir(\"absent\") = 0\n");
    EXPECT_STREQ(CURRENTFOLDER().GetCString(), "/");
}
}  // namespace
