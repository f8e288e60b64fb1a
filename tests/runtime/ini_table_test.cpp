// INI fixtures are written byte by byte by Python (configparser reads another
// dialect), and Python checks the files we write byte for byte.
#include "runtime/ini_table.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <sstream>
#include <string>

#include "frame/archive.h"
#include "support/scratch_folder.h"

namespace {
class IniTableTest : public ScratchFolderTest {
  protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        globalIniTable.dirty = 0;  // what an earlier test left is not saved here
        CloseIniTable();
    }
    void TearDown() override {
        globalIniTable.dirty = 0;
        CloseIniTable();
        ScratchFolderTest::TearDown();
    }
};

std::string Read(const char* section, const char* key) {
    return INIREAD(section, key).GetCString();
}

TEST_F(IniTableTest, ReadsTheFileByItsLineRules) {
    RunPython(R"(
open('rules.ini', 'wb').write(
    b'  Volume = 80\r\n'           # keys before any header: section ""
    b'; Volume=1\n'                # comment
    b'name value\n' b'key=\n' b'blank = \t \n'   # no '=', no value: ignored
    b'=x\n'                        # the empty key
    b'[Sound] x=1\n'               # the rest of a header line is ignored
    b'a=b=c d  \t\r\n'             # trailing tab goes, trailing blanks stay
    b'[]\n'                        # a second section under the name before
    b'n=1\0tail=2\n'               # NUL ends the line
    b'[Empty]\n'                   # no entries: dropped
    b'[ Video ]\n'
    b'long=' + b'v' * 2000 + b'\n'
    b'depth\t=\t16\r')             # CR as the file's last byte
)");
    INILOAD("rules.ini");
    ASSERT_EQ(globalIniTable.sections.count, 4);
    const char* names[] = {"", "Sound", "Sound", "Video"};
    for (int i = 0; i < 4; ++i)
        EXPECT_STREQ(globalIniTable.sections[i].name.GetCString(), names[i]);

    struct Case {
        const char *section, *key, *value;
    } cases[] = {
        {"", "volume", "80"},        {"", "", "x"},
        {"", "name", "NO_DATA"},     {"", "key", "NO_DATA"},
        {"sound", "A", "b=c d  "},   {"Sound", "x", "NO_DATA"},
        {"Sound", "n", "NO_DATA"},  // only in the second Sound section
        {"Empty", "x", "NO_DATA"},   {"VIDEO", "Depth", "16"},
        {"Missing", "a", "NO_DATA"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.section, c.key), c.value) << c.section << "/" << c.key;
    EXPECT_EQ(Read("Video", "long"), std::string(2000, 'v'));

    // Saved whole, in table order, comments and blank lines gone.
    INIWRITE("video", "depth", "32");
    INILOAD("other.ini");
    RunPython(R"(
assert open('rules.ini', 'rb').read() == (
    b'[]\r\nVolume=80\r\n=x\r\n[Sound]\r\na=b=c d  \r\n[Sound]\r\nn=1\r\n'
    b'[Video]\r\nlong=' + b'v' * 2000 + b'\r\ndepth=32\r\n')
)");
}

TEST_F(IniTableTest, LineFeedAndCrLfFilesLoadAlike) {
    RunPython(R"(
text = b'top=1\n[A]\nk = v \n[B]\n\n;c\nj=2'
open('lf.ini', 'wb').write(text)
open('crlf.ini', 'wb').write(text.replace(b'\n', b'\r\n') + b'\r\n')
)");
    for (const char* name : {"lf", "crlf"}) {
        IniTable table;
        table.Load((std::string(name) + ".ini").c_str());
        table.fileName = (std::string(name) + ".out").c_str();
        table.dirty = 1;
        table.Save();
    }
    RunPython(R"(
assert open('lf.out', 'rb').read() == b'[]\r\ntop=1\r\n[A]\r\nk=v \r\n[B]\r\nj=2\r\n'
assert open('crlf.out', 'rb').read() == open('lf.out', 'rb').read()
)");
}

// Python writes a file of many sections and keys in every line form, and
// beside it the table the reading rules give, in the written form: the
// sections that hold entries, in file order, each entry in order.
TEST_F(IniTableTest, ManySectionsAndKeysLoadInFileOrder) {
    RunPython(R"(
import random
random.seed(15)
lines, table, entries = [], [], []
name = b''
def finish():
    if entries:
        table.append((name, list(entries)))
        entries.clear()
def key(k, v):
    form = random.randrange(5)
    if form == 0: lines.append(b'%s=%s' % (k, v))
    if form == 1: lines.append(b'  %s = %s' % (k, v))
    if form == 2: lines.append(b'\t%s\t=\t%s  \x01' % (k, v)); v += b'  '
    if form == 3: lines.append(b'%s =%s\r' % (k, v))
    if form == 4: lines.append(b'; %s=%s' % (k, v)); return
    entries.append((k, v))
for k in range(3):
    key(b'top%d' % k, b'%d' % k)
for s in range(60):
    finish()
    if s % 11 == 10:
        lines.append(b'[]')                       # goes on under the name before
    else:
        name = b'S%d' % (s % 13 if s % 13 == 0 and s else s)
        lines.append(random.choice([b'[%s]', b'[ %s ]', b'[%s] x=1', b'[%s]\r']) % name)
    if s % 7 == 3:
        continue                                  # no entries: dropped
    for k in range(700 if s == 5 else random.randrange(1, 20)):
        key(b'k%d' % random.randrange(1000), b'v%d_%d' % (s, k))
        if random.randrange(6) == 0:
            lines.append(random.choice([b'', b'  ', b'novalue', b'key=', b'key=  \t']))
finish()
open('many.ini', 'wb').write(b'\n'.join(lines))
open('many.expected', 'wb').write(b''.join(
    b'[%s]\r\n' % n + b''.join(b'%s=%s\r\n' % e for e in es) for n, es in table))
open('many.counts', 'w').write(' '.join(str(len(es)) for n, es in table))
)");
    IniTable table;
    table.Load("many.ini");
    table.fileName = "many.out";
    table.dirty = 1;
    table.Save();
    EXPECT_EQ(ReadFile("many.out"), ReadFile("many.expected"));

    // The lists end as appending one by one leaves them: sections grow by 16
    // from 8, entries by 128 from 512.
    auto grown = [](int count, int step, int initial) {
        return count <= initial ? initial : step * (count / step + 1);
    };
    std::istringstream counts(ReadFile("many.counts"));
    int sections = 0;
    for (int count; counts >> count; ++sections) {
        ASSERT_LT(sections, table.sections.count);
        EXPECT_EQ(table.sections[sections].entries.count, count);
        EXPECT_EQ(table.sections[sections].entries.capacity, grown(count, 128, 512));
    }
    EXPECT_EQ(table.sections.count, sections);
    EXPECT_EQ(table.sections.capacity, grown(sections, 16, 8));
}

TEST_F(IniTableTest, WritesChangeRemoveAndReorder) {
    INILOAD("made.ini");  // absent: an empty table named after it
    EXPECT_EQ(globalIniTable.sections.count, 0);
    INIWRITE("Sound", "volume", "80");
    INIWRITE("sound", "VOLUME", "90");  // same section, same key
    INIWRITE("Sound", "mute", "0");
    INIWRITE("Sound", "pan", "1");
    INIWRITE("Sound", "volume", "");  // removal: the last entry moves up
    INIWRITE("Sound", "empty", "");   // a new key is stored empty
    EXPECT_EQ(Read("Sound", "empty"), "");
    INIWRITE("Video", "w", "320");
    INIWRITE("Input", "pad", "1");
    INIWRITE("VIDEO", "", "");    // removal: the last section moves up
    INIWRITE("Absent", "", "");   // nothing to remove
    INIWRITE("Gone", "key", "");  // a new section with an empty key
    INILOAD("made.ini");          // saved, then read back
    RunPython(R"(
assert open('made.ini', 'rb').read() == (
    b'[Sound]\r\npan=1\r\nmute=0\r\nempty=\r\n[Input]\r\npad=1\r\n[Gone]\r\nkey=\r\n')
)");
    EXPECT_EQ(Read("Sound", "empty"), "NO_DATA");  // "key=" is not read back
    EXPECT_EQ(Read("Gone", "key"), "NO_DATA");
    EXPECT_EQ(Read("Sound", "pan"), "1");
    EXPECT_EQ(globalIniTable.dirty, 0);
}

TEST_F(IniTableTest, ReloadsByItsOwnFileName) {
    WriteFile("own.ini", "[S]\r\nk=v\r\n");
    IniTable table;
    table.Load("own.ini");
    table.Load(table.fileName);
    EXPECT_STREQ(table.fileName.GetCString(), "own.ini");
    EXPECT_STREQ(table.GetValue("S", "k").GetCString(), "v");
}

TEST_F(IniTableTest, ChangesBeforeTheFirstLoadAreNeverWritten) {
    INIWRITE("S", "k", "v");
    EXPECT_EQ(Read("S", "k"), "v");
    INILOAD("first.ini");
    EXPECT_FALSE(Exists("first.ini"));
    EXPECT_EQ(Read("S", "k"), "NO_DATA");
}

TEST_F(IniTableTest, UnwritableFileIsReported) {
    INILOAD("no/such/folder.ini");
    INIWRITE("S", "k", "v");
    testing::internal::CaptureStdout();
    INILOAD("next.ini");
    EXPECT_THAT(testing::internal::GetCapturedStdout(),
                testing::HasSubstr("can't write to file: no/such/folder.ini\n"));
}

// A save never takes the place of what is not a writable file: a file marked
// read-only keeps its bytes, an empty folder stays a folder.
TEST_F(IniTableTest, SavesNeverReplaceAReadOnlyFileOrAFolder) {
    WriteFile("locked.ini", "[S]\r\nk=locked\r\n");
    chmod("locked.ini", 0444);
    ASSERT_EQ(mkdir("folder.ini", 0755), 0);
    for (const char* name : {"locked.ini", "folder.ini"}) {
        INILOAD(name);
        INIWRITE("S", "k", "changed");
        testing::internal::CaptureStdout();
        INILOAD("next.ini");
        EXPECT_THAT(testing::internal::GetCapturedStdout(),
                    testing::HasSubstr(std::string("can't write to file: ") + name + "\n"));
    }
    EXPECT_EQ(ReadFile("locked.ini"), "[S]\r\nk=locked\r\n");
    struct stat info;
    EXPECT_TRUE(stat("folder.ini", &info) == 0 && S_ISDIR(info.st_mode));
}

// Loaded keys and values take buffers of their exact size, not 512 bytes
// each: a table of 20,000 keys stays small.
TEST_F(IniTableTest, LoadedTextsTakeBuffersOfTheirExactSize) {
    RunPython(R"(
rows = [b'[Big]'] + [b'key%d=value %d' % (i, i) for i in range(19999)] + [b'[Last]', b'k=v']
open('big.ini', 'wb').write(b'\r\n'.join(rows))
)");
    INILOAD("big.ini");
    ASSERT_EQ(globalIniTable.sections.count, 2);
    ASSERT_EQ(globalIniTable.sections[0].entries.count, 19999);
    for (int s = 0; s < globalIniTable.sections.count; ++s) {
        const GrowList<IniEntry>& entries = globalIniTable.sections[s].entries;
        for (int e = 0; e < entries.count; ++e) {
            ASSERT_EQ(entries[e].key.capacity, entries[e].key.length + 1) << s << " " << e;
            ASSERT_EQ(entries[e].value.capacity, entries[e].value.length + 1) << s << " " << e;
        }
    }
    EXPECT_EQ(Read("big", "KEY12345"), "value 12345");
    EXPECT_EQ(Read("last", "k"), "v");
}

// Changes to a table read from the archive land beside the program under the
// name asked for, and win over the archive from then on.
TEST_F(IniTableTest, ArchiveTableSavesBesideTheProgram) {
    WriteFile("packed.ini", "[S]\r\nk=archived\r\n");
    ASSERT_EQ(std::system(PACK_ARCHIVE " game.sbx packed.ini"), 0);
    std::remove("packed.ini");
    Archive archive;
    std::snprintf(archive.path, sizeof(archive.path), "game.sbx");
    Archive* previous = primaryArchive;
    primaryArchive = &archive;

    INILOAD("packed.ini");
    EXPECT_EQ(Read("S", "k"), "archived");
    INIWRITE("S", "k", "changed");
    INILOAD("packed.ini");  // same name: saved, then read from beside the program
    EXPECT_EQ(ReadFile("packed.ini"), "[S]\r\nk=changed\r\n");
    EXPECT_EQ(Read("S", "k"), "changed");

    primaryArchive = previous;
    std::remove(archive.tempPath);
}
}  // namespace
