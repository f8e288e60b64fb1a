// Archives here are written by Python with python3-lzo's LZO1X-1, not by our
// own writer, so the reader is checked against an independent packer.
#include "frame/archive.h"

#include <sys/stat.h>
#include <unistd.h>

#include "archive_writer.h"
#include "runtime/runtime_string.h"
#include "support/scratch_folder.h"

namespace {

// True when text ends with end; the size test runs first so that the subtraction never wraps below
// zero. Captured output is checked by its tail because lines such as "bailing out" may come before
// the message.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each test gets a new Archive pointed at a file in the scratch folder. TearDown releases it and
// only then requires the temporary folder to be empty, so a temporary file left by any lookup
// fails the test.
class ArchiveTest : public ScratchFolderTest {
  protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        archive = new Archive();
    }
    void TearDown() override {
        // Release comes first because it deletes the last temporary file, which the emptiness
        // check below would otherwise find.
        ReleaseArchive(archive);
        ASSERT_EQ(TempFolderFiles(), "");
        ScratchFolderTest::TearDown();
    }

    // Points the archive at path directly, without USEARCHIVE, and marks it enabled; snprintf cuts
    // a longer path to the field and always ends it with a zero byte.
    void Name(const char* path) {
        std::snprintf(archive->path, sizeof(archive->path), "%s", path);
        archive->enabled = 1;
    }

    int Resolve(const char* name) {
        // out is filled with "untouched" first, so the tests can see that a failed lookup writes
        // an empty path rather than leaving the buffer as it was.
        std::snprintf(out, sizeof(out), "untouched");
        return ResolvePackedFile(archive, name, out, sizeof(out));
    }

    static std::string TempPath(const char* file) {
        return TestPlatformFolder() + "/mnt/sd/" + file;
    }

    Archive* archive = nullptr;
    char out[kResolvedPathMinimum + 512];
};

// The guscio entry sits at offset 1234 with 5000 stored bytes, so its
// temporary file carries the letters C and G.
TEST_F(ArchiveTest, FindsEntriesByBaseNameWhateverTheCase) {
    // A 1234-byte header of 'J' puts the first entry's data at offset 1234, and sized(5000) picks
    // data whose stored form is exactly 5000 bytes. The other entries give two base names that
    // differ only in case, a name with a directory part and an empty entry.
    RunPython(std::string(kArchiveWriter) + R"(
guscio = sized(5000)
open('guscio.expected', 'wb').write(guscio)
archive('game.sbx', [(b'MVQ_guscio.png', stored(guscio)), (b'twin.txt', stored(b'first')),
                     (b'twin.TXT', stored(b'second')), (b'sub/evil.png', stored(b'evil')),
                     (b'empty.bin', stored(b''))],
        header=b'J' * 1234)
)");
    Name("game.sbx");
    const std::string guscio = TempPath("sbxCGMVQ_guscio.png");
    struct Case {
        const char* name;
        std::string temp;
        std::string contents;
    } cases[] = {
        {"grafica/MVQ_guscio.png", guscio, ReadFile("guscio.expected")},
        {"mvq_GUSCIO.PNG", guscio, ReadFile("guscio.expected")},
        {"x/y\\MVQ_guscio.png", guscio, ReadFile("guscio.expected")},
        {"TWIN.txt", "", "first"},  // the first of two equal base names wins
        {"empty.bin", "", ""},
    };
    // Each found entry is unpacked into the archive's tempPath, and out points at it. All three
    // guscio requests reach the same temporary name because only the base name after the last '/'
    // or '\' is compared, without case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Resolve(c.name), 1);
        if (!c.temp.empty()) {
            EXPECT_EQ(out, c.temp);
        }
        EXPECT_EQ(archive->tempPath, std::string(out));
        EXPECT_EQ(ReadFile(out), c.contents);
    }
    // Entry names with a directory part, an empty base name and absent
    // names are not found; the previous temporary file goes all the same.
    for (const char* name : {"evil.png", "sub/evil.png", "grafica/", "absent.png"}) {
        SCOPED_TRACE(name);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Resolve(name), 0);
        EXPECT_TRUE(EndsWith(testing::internal::GetCapturedStdout(),
                             "bailing out\ncan't open(3): " + std::string(name) + "\n"));
        EXPECT_STREQ(out, "");
        // This is checked even for the first absent name, right after a successful lookup: the
        // earlier temporary file is gone once the next lookup begins, whether or not that lookup
        // succeeds.
        EXPECT_EQ(TempFolderFiles(), "");
    }
}

// The directory and the entry count back from the end: offset -5000 and
// size 300 give the letters Q and S.
TEST_F(ArchiveTest, NegativeDirectoryOffsetCountsFromTheEnd) {
    // Each directory record is a length byte, the name and two 4-byte integers, followed by a zero
    // byte and the 7-byte trailer. With the 4-byte default header the file is 4 + 300 + gap +
    // directory = 5004 bytes, so the entry at 4 is stored as 4 - 5004 = -5000.
    RunPython(std::string(kArchiveWriter) + R"(
data = sized(300)
open('entry.expected', 'wb').write(data)
directory = 9 + len(b'entry.dat') + 1 + 7
archive('end.sbx', [(b'entry.dat', stored(data))], gap=5000 - 300 - directory, from_end=True)
)");
    Name("end.sbx");
    // The temporary file takes the entry's own name, entry.dat, not the case of the request.
    ASSERT_EQ(Resolve("ENTRY.DAT"), 1);
    EXPECT_EQ(out, TempPath("sbxQSentry.dat"));
    EXPECT_EQ(ReadFile(out), ReadFile("entry.expected"));
}

TEST_F(ArchiveTest, AFileBesideTheProgramWinsOverTheArchive) {
    RunPython(std::string(kArchiveWriter) + "archive('game.sbx', [(b'a.png', stored(b'packed'))])");
    Name("game.sbx");
    mkdir("grafica", 0755);
    WriteFile("grafica/a.png", "beside");
    // A file beside the program is returned as the request itself and no temporary file is made,
    // so tempPath stays empty.
    ASSERT_EQ(Resolve("grafica/a.png"), 1);
    EXPECT_STREQ(out, "grafica/a.png");
    EXPECT_STREQ(archive->tempPath, "");
}

// Shutdown releases the archives it created through ReleaseArchive.
TEST_F(ArchiveTest, TemporaryFileLivesUntilTheNextLookupOrRelease) {
    RunPython(std::string(kArchiveWriter) + "archive('game.sbx', [(b'a.png', stored(b'packed'))])");
    Name("game.sbx");
    ASSERT_EQ(Resolve("a.png"), 1);
    std::string first = out;
    EXPECT_TRUE(Exists(first));
    WriteFile("plain.txt", "x");
    // plain.txt is found beside the program, yet this lookup still removes the temporary file of
    // the previous one.
    ASSERT_EQ(Resolve("plain.txt"), 1);
    EXPECT_FALSE(Exists(first));

    // primaryArchive takes the archive over, and the fixture's pointer is cleared so that TearDown
    // does not release the same object again.
    primaryArchive = archive;
    archive = nullptr;
    RuntimeString name("A.PNG");
    // ResolveInPlace goes through primaryArchive and replaces both the text and the length of the
    // string. The same entry, asked for in other case, lands on the same temporary path as before.
    ASSERT_EQ(ResolveInPlace(name), 1);
    EXPECT_EQ(name.GetCString(), first);
    EXPECT_EQ(name.length, first.size());
    EXPECT_TRUE(Exists(first));
    // A name the archive does not hold stays the caller's.
    RuntimeString missing("grafica/missing.png");
    EXPECT_EQ(ResolveInPlace(missing), 0);
    EXPECT_STREQ(missing.GetCString(), "grafica/missing.png");
    EXPECT_EQ(missing.length, 19u);
    ReleaseArchive(primaryArchive);
    EXPECT_EQ(primaryArchive, nullptr);
    EXPECT_FALSE(Exists(first));
}

// Every way an archive can be damaged gives 0 and an empty path, and leaves
// no temporary file behind.
TEST_F(ArchiveTest, DamagedArchivesAreNotFound) {
    // In a file from variant, the 4 header bytes, the stored data, a 1-byte name length and the 5
    // bytes of a.png lead to the entry's offset field, and 4 more bytes lead to its size field; -4
    // is the trailer's directory offset. no_end has no zero byte closing its directory, and
    // cut.sbx is shorter than a trailer.
    RunPython(std::string(kArchiveWriter) + R"(
good = stored(b'hello hello hello hello hello')
def variant(path, entries=None, **kw):
    archive(path, entries or [(b'a.png', good)], **kw)
def patch(path, at, data):
    b = bytearray(open(path, 'rb').read())
    b[at:at + len(data) or None] = data
    open(path, 'wb').write(bytes(b))
variant('stream.sbx', [(b'a.png', good[:-3] + b'\x2f\xff\xff')])  # bytes out, then a bad match
variant('short_stream.sbx', [(b'a.png', good[:-3])])
variant('long_claim.sbx', [(b'a.png', struct.pack('<I', 10000000) + good[4:])])
variant('huge_claim.sbx', [(b'a.png', struct.pack('<I', 0xffffffff) + good[4:])])
variant('tiny.sbx', [(b'a.png', b'\x01\x00')])
variant('size.sbx'); patch('size.sbx', 4 + len(good) + 1 + 5 + 4, struct.pack('<i', 1 << 30))
variant('negsize.sbx'); patch('negsize.sbx', 4 + len(good) + 1 + 5 + 4, struct.pack('<i', -8))
variant('offset.sbx'); patch('offset.sbx', 4 + len(good) + 1 + 5, struct.pack('<i', -2))
variant('beyond.sbx', from_end=True); patch('beyond.sbx', 4 + len(good) + 1 + 5, struct.pack('<i', 4))
variant('directory.sbx'); patch('directory.sbx', -4, struct.pack('<i', 1 << 20))
variant('before.sbx', from_end=True); patch('before.sbx', -4, struct.pack('<i', -(1 << 20)))
open('no_end.sbx', 'wb').write(b'\x05a.png' + b'sbX' + struct.pack('<i', 0))
open('cut.sbx', 'wb').write(b'sbX\0\0')
open('empty.sbx', 'wb').write(b'')
)");
    for (const char* file : {"stream.sbx", "short_stream.sbx", "long_claim.sbx", "huge_claim.sbx",
                             "tiny.sbx", "size.sbx", "negsize.sbx", "offset.sbx", "beyond.sbx",
                             "directory.sbx", "before.sbx", "no_end.sbx", "cut.sbx", "empty.sbx"}) {
        SCOPED_TRACE(file);
        Name(file);
        testing::internal::CaptureStdout();
        EXPECT_EQ(Resolve("a.png"), 0);
        EXPECT_NE(testing::internal::GetCapturedStdout().find("can't open(3): a.png\n"),
                  std::string::npos);
        EXPECT_STREQ(out, "");
        // Damage met during a lookup leaves the archive enabled; only the failures in the next
        // test switch it off.
        EXPECT_EQ(archive->enabled, 1);
        EXPECT_EQ(TempFolderFiles(), "");
    }
}

// A temporary file that cannot be created is a failure, not a path that
// will not open.
TEST_F(ArchiveTest, UncreatableTemporaryFileIsNotFound) {
    RunPython(std::string(kArchiveWriter) + "archive('game.sbx', [(b'a.png', stored(b'packed'))])");
    Name("game.sbx");
    const std::string sd = TestPlatformFolder() + "/mnt/sd";
    mkdir((TestPlatformFolder() + "/mnt").c_str(), 0700);
    rmdir(sd.c_str());
    WriteFile(sd, "a file where the folder should be");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Resolve("a.png"), 0);
    std::string printed = testing::internal::GetCapturedStdout();
    // The file is removed before the checks, so a failed expectation still leaves the scratch
    // folder clean.
    std::remove(sd.c_str());
    EXPECT_TRUE(EndsWith(printed, "can't write to file: " + sd + "/sbxEOa.png\n")) << printed;
    EXPECT_STREQ(out, "");
    EXPECT_STREQ(archive->tempPath, "");
}

TEST_F(ArchiveTest, ArchivesThatCannotBeUsedSayWhy) {
    WriteFile("plain.bin", "0123456789 no trailer here");
    struct Case {
        const char* path;
        const char* first;   // message of the first lookup
        uint8_t enabled;     // after it
        const char* second;  // message of the next lookup
    } cases[] = {
        {".", "can't open(3): a.png\n", 1, "can't open(3): a.png\n"},  // the program's folder
        {"", "can't open(2): a.png\n", 0, "can't open(0): a.png\n"},
        {"missing.sbx", "can't open(1): a.png\n", 0, "can't open(0): a.png\n"},
        {"plain.bin", "", 0, "can't open(0): a.png\n"},  // no "sbX": silently disabled
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // USEARCHIVE acts on primaryArchive, so the fixture's archive is lent to it and taken back
        // at once. For every case here the record then holds the given path.
        primaryArchive = archive;
        USEARCHIVE(RuntimeString(c.path), RuntimeString());
        primaryArchive = nullptr;
        EXPECT_STREQ(archive->path, c.path);
        // The first lookup prints the cause found when the archive is opened and may disable it.
        // Once the archive is disabled, the next lookup prints the (0) form instead.
        for (const char* expected : {c.first, c.second}) {
            testing::internal::CaptureStdout();
            EXPECT_EQ(Resolve("a.png"), 0);
            std::string printed = testing::internal::GetCapturedStdout();
            // An empty expectation means no "can't open" line at all, as for plain.bin, which is
            // switched off without a word.
            if (expected[0] != 0) {
                EXPECT_TRUE(EndsWith(printed, "bailing out\n" + std::string(expected))) << printed;
            } else {
                EXPECT_EQ(printed.find("can't open"), std::string::npos) << printed;
            }
            if (expected == c.first) {
                EXPECT_EQ(archive->enabled, c.enabled);
            }
        }
    }
    // An archive name longer than the record holds is refused, not cut.
    primaryArchive = archive;
    USEARCHIVE(RuntimeString(std::string(1100, 'n').c_str()), RuntimeString());
    primaryArchive = nullptr;
    EXPECT_STREQ(archive->path, "");
}

// Our writer's archives read back through an unpacker that is not ours and
// through the engine.
TEST_F(ArchiveTest, WriterOutputReadsBackInPythonAndTheEngine) {
    RunPython(R"(
import random
open('small.txt', 'wb').write(b'small file')
open('Big.bin', 'wb').write(bytes(random.Random(3).choices(range(4), k=70000)))
open('zero.bin', 'wb').write(b'')
)");
    ASSERT_EQ(std::system(PACK_ARCHIVE " packed.sbx small.txt Big.bin zero.bin"), 0);
    // The check reads offsets as counted from the start of the file. It reads each stored form as
    // a 4-byte length followed by LZO data filling the rest of size, and it requires the entries
    // in the order given to the writer.
    RunPython(R"(
import lzo, struct
data = open('packed.sbx', 'rb').read()
assert data[-7:-4] == b'sbX'
at = struct.unpack('<i', data[-4:])[0]
names = []
while data[at]:
    n = data[at]; name = data[at + 1:at + 1 + n].decode(); at += 1 + n
    offset, size = struct.unpack('<ii', data[at:at + 8]); at += 8
    length = struct.unpack('<I', data[offset:offset + 4])[0]
    assert lzo.decompress(data[offset + 4:offset + size], False, length) == open(name, 'rb').read(), name
    names.append(name)
assert names == ['small.txt', 'Big.bin', 'zero.bin'], names
)");
    Name("packed.sbx");
    for (const char* name : {"small.txt", "Big.bin", "zero.bin"}) {
        SCOPED_TRACE(name);
        std::string expected = ReadFile(name);
        std::string hidden = std::string(name) + ".beside";
        // Each source is moved away first, since a file beside the program wins over the archive
        // and would hide a bad unpack.
        ASSERT_EQ(std::rename(name, hidden.c_str()), 0);
        ASSERT_EQ(Resolve(name), 1);
        EXPECT_EQ(ReadFile(out), expected);
    }
}
}  // namespace
