// Safe replacement of whole files: the helper itself, then every kind of file
// the engine writes whole, saved under a file size limit, killed at its first
// write and on a full disk: the old file stays byte for byte, and the
// failure is reported the way that kind of file reports it.
#include "frame/file_replacement.h"

#include <gmock/gmock.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frame/file_channels.h"
#include "graphics2d/image_files.h"
#include "graphics3d/mesh_file.h"
#include "runtime/ini_table.h"
#include "runtime/line_file.h"
#include "support/failing_save.h"
#include "support/scratch_folder.h"

namespace {
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;

using FileReplacementTest = ScratchFolderTest;

mode_t ModeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

bool Replace(const char* path, const std::string& bytes) {
    return ReplaceFileWith(path, bytes.data(), bytes.size());
}

TEST_F(FileReplacementTest, AReplacedFileKeepsItsPermissionsAndANewOneGetsFopens) {
    WriteFile("old.txt", "old");
    chmod("old.txt", 0640);
    ASSERT_TRUE(Replace("old.txt", "new"));
    EXPECT_EQ(ReadFile("old.txt"), "new");
    EXPECT_EQ(ModeOf("old.txt") & 07777, 0640u);

    const mode_t mask = umask(022);
    ASSERT_TRUE(Replace("fresh.txt", ""));
    umask(mask);
    EXPECT_EQ(ModeOf("fresh.txt") & 07777, 0644u);
    EXPECT_EQ(ReadFile("fresh.txt"), "");
    EXPECT_THAT(FilesStartingWith(".", "old.txt."), IsEmpty());
}

// Nothing is created, and what was there stays: a directory (removable were
// it renamed over), a pipe, a file marked read-only (even for root, who
// could write it), a folder that does not exist, no name at all.
TEST_F(FileReplacementTest, RefusesWhatIsNotAWritableFile) {
    ASSERT_EQ(mkdir("folder", 0755), 0);
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    WriteFile("locked.txt", "locked");
    chmod("locked.txt", 0444);
    for (const char* path : {"folder", "pipe", "locked.txt", "absent/x.txt", "", "new/"}) {
        SCOPED_TRACE(path);
        FileReplacement replacement;
        EXPECT_FALSE(BeginReplacement(replacement, path));
        EXPECT_EQ(replacement.file, nullptr);
        EXPECT_FALSE(Replace(path, "new"));
    }
    EXPECT_THAT(FilesStartingWith(".", ""),
                testing::UnorderedElementsAre(".", "..", "folder", "pipe", "locked.txt"));
    EXPECT_TRUE(S_ISDIR(ModeOf("folder")));
    EXPECT_TRUE(S_ISFIFO(ModeOf("pipe")));
    EXPECT_EQ(ReadFile("locked.txt"), "locked");
}

// A link is followed: the file it names gets the bytes and the link stays.
// A name differing only in letter case lands on the file that exists, and a
// name too long for the temporary file's suffix still works.
TEST_F(FileReplacementTest, FindsTheFileANameStandsFor) {
    ASSERT_EQ(mkdir("real", 0755), 0);
    WriteFile("real/data.txt", "old");
    ASSERT_EQ(symlink("real/data.txt", "link"), 0);
    ASSERT_TRUE(Replace("link", "through the link"));
    struct stat info;
    ASSERT_EQ(lstat("link", &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadFile("real/data.txt"), "through the link");

    // A link to a file not there yet: the file is made where it leads, and
    // the link stays; links in a circle name no file.
    ASSERT_EQ(symlink("../real/new.txt", "real/ahead"), 0);
    ASSERT_EQ(symlink("real/ahead", "chain"), 0);
    ASSERT_TRUE(Replace("chain", "made ahead"));
    EXPECT_EQ(ReadFile("real/new.txt"), "made ahead");
    ASSERT_EQ(lstat("chain", &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(symlink("circle", "circle"), 0);
    EXPECT_FALSE(Replace("circle", "nowhere"));

    ASSERT_TRUE(Replace("real/DATA.TXT", "by its case variant"));
    EXPECT_EQ(ReadFile("real/data.txt"), "by its case variant");
    EXPECT_FALSE(Exists("real/DATA.TXT"));

    const std::string longName(255, 'n');
    ASSERT_TRUE(Replace(longName.c_str(), "long"));
    EXPECT_EQ(ReadFile(longName), "long");
}

// The relative name given at the beginning still counts at the commit, after
// the current directory changed, and an abandoned replacement leaves no trace.
TEST_F(FileReplacementTest, CommitsWhereItBeganAndAbandonsWithoutATrace) {
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    WriteFile("kept.txt", "old");
    FileReplacement replacement;
    ASSERT_TRUE(BeginReplacement(replacement, "kept.txt"));
    std::fputs("new", replacement.file);
    ASSERT_EQ(chdir("elsewhere"), 0);
    EXPECT_TRUE(CommitReplacement(replacement));
    ASSERT_EQ(chdir(".."), 0);
    EXPECT_EQ(ReadFile("kept.txt"), "new");
    EXPECT_FALSE(Exists("elsewhere/kept.txt"));

    ASSERT_TRUE(BeginReplacement(replacement, "kept.txt"));
    std::fputs("dropped", replacement.file);
    AbandonReplacement(replacement);
    EXPECT_EQ(ReadFile("kept.txt"), "new");
    EXPECT_THAT(FilesStartingWith(".", "kept.txt."), IsEmpty());
    EXPECT_FALSE(CommitReplacement(replacement));  // nothing begun
}

// A writer in a child process: begins replacing path and writes, then waits
// for the word to commit, or to be killed.
class ChildWriter {
  public:
    explicit ChildWriter(const char* path) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            FileReplacement replacement;
            std::string said = "-";
            if (BeginReplacement(replacement, path) && std::fputs("child's", replacement.file) >= 0)
                said = replacement.temporary;
            if (write(fromChild[1], said.c_str(), said.size()) < 0) _exit(2);
            char word = 0;
            _exit(read(toChild[0], &word, 1) == 1 && CommitReplacement(replacement) ? 0 : 1);
        }
        close(toChild[0]);
        close(fromChild[1]);
        go = toChild[1];
        char name[256] = {};
        if (read(fromChild[0], name, sizeof name - 1) > 0 && name[0] != '-') temporary = name;
        close(fromChild[0]);
    }
    ~ChildWriter() { Kill(); }

    void Kill() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
        close(go);
    }

    // true when the child's bytes replaced the file.
    bool Commit() {
        int status = -1;
        bool committed = write(go, "c", 1) == 1 && waitpid(pid, &status, 0) == pid &&
                         WIFEXITED(status) && WEXITSTATUS(status) == 0;
        close(go);
        pid = -1;
        return committed;
    }

    std::string temporary;  // "" when nothing was begun

  private:
    pid_t pid = -1;
    int go = -1;
};

// A writer killed in the middle of its save leaves its temporary file; the
// next save of the same file removes it, but never the temporary file of a
// writer still at work, in another process or in this one, nor anything
// that only looks like a temporary file of it.
TEST_F(FileReplacementTest, TheNextSaveRemovesWhatDeadWritersLeft) {
    WriteFile("t.bin", "old");
    ChildWriter dead("t.bin");
    ASSERT_FALSE(dead.temporary.empty());
    dead.Kill();
    ASSERT_TRUE(Exists(dead.temporary));

    ASSERT_EQ(mkdir("sub", 0755), 0);
    for (const char* name : {"t.bin.backup", "t.bin.~abc12", "t.bin.~abc1234", "t.bin.~abc-12",
                             "T.BIN.~abcdef", "xt.bin.~abcdef", "sub/t.bin.~abcdef"})
        WriteFile(name, "not a leftover");
    ASSERT_EQ(mkdir("t.bin.~Folder", 0755), 0);
    ASSERT_EQ(mkfifo("t.bin.~Pipe00", 0644), 0);
    ASSERT_EQ(symlink("sub/t.bin.~abcdef", "t.bin.~Link00"), 0);
    const std::vector<std::string> kept = {"t.bin.backup", "t.bin.~abc12", "t.bin.~abc1234",
                                           "t.bin.~abc-12", "t.bin.~Folder", "t.bin.~Pipe00",
                                           "t.bin.~Link00"};

    ChildWriter live("t.bin");
    ASSERT_FALSE(live.temporary.empty());
    FileChannel channel;
    ASSERT_TRUE(OpenChannelForWriting(channel, "t.bin"));
    std::fputs("channel's", channel.file);

    ASSERT_TRUE(Replace("t.bin", "new"));
    EXPECT_EQ(ReadFile("t.bin"), "new");
    std::vector<std::string> left = kept;
    left.push_back(live.temporary);
    left.push_back(channel.replacement->temporary);
    EXPECT_THAT(FilesStartingWith(".", "t.bin."), testing::UnorderedElementsAreArray(left));
    for (const char* name : {"T.BIN.~abcdef", "xt.bin.~abcdef", "sub/t.bin.~abcdef"})
        EXPECT_EQ(ReadFile(name), "not a leftover") << name;

    EXPECT_TRUE(live.Commit());
    EXPECT_EQ(ReadFile("t.bin"), "child's");
    EXPECT_TRUE(CloseChannel(channel));
    EXPECT_EQ(ReadFile("t.bin"), "channel's");
}

// ---- Every kind of file written whole ----

// An INI table and a line file alike, so that every kind loads it.
const std::string kOld = "[S]\r\nk=old\r\n";

// Each save writes more than kSaveSizeLimit bytes; '@' in a report stands
// for the file's name.
struct Kind {
    const char* what;
    const char* name;
    void (*save)(const char* path);
    std::vector<const char*> reports;
};

void PrintAnswer(int answer) {
    std::printf("answer %d\n", answer);
}

void SaveImage(const char* path) {
    std::vector<uint8_t> pixels(64 * 64 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7919 >> 3);
    PrintAnswer(SaveImageBuffer(path, pixels.data(), 64, 64, 64, 64, 1, KeyBytes{255, 0, 128}));
}

const std::vector<Kind> kKinds = {
    {"channel, failing at its close", "close.bin",
     [](const char* path) {
         OPENCHANNEL(1, path, 0);
         PUTTEXT(1, std::string(1000, 'c').c_str());  // within the stream's buffer
         CLOSECHANNEL(1);
     },
     {"fatal error 3"}},
    {"channel, failing at a write", "write.bin",
     [](const char* path) {
         OPENCHANNEL(1, path, 0);
         PUTTEXT(1, std::string(9000, 'w').c_str());
         CLOSECHANNEL(1);
     },
     {"fatal error 3"}},
    {"DUPLICATEFILE", "copy.bin",
     [](const char* path) { DUPLICATEFILE("source.bin", path); },
     {"can't write to file: @\n", "error 0"}},
    {"INI table", "table.ini",
     [](const char* path) {
         INILOAD(path);
         INIWRITE("S", "k", std::string(3000, 'v').c_str());
         INILOAD("other.ini");
     },
     {"can't write to file: @\n"}},
    {"line file", "lines.txt",
     [](const char* path) {
         for (int line = 0; line < 4; ++line)
             LINEFILEWRITE(path, line, std::string(1000, 'l').c_str());
         FlushLineFileAtExit();
     },
     {"can't write to file: @\n", "error 3"}},
    {"BMP image", "image.bmp", SaveImage, {"can't write to file: @\n", "answer 0"}},
    {"PNG image", "image.png", SaveImage, {"can't write to file: @\n", "answer 0"}},
    {"mesh", "mesh.qmf",
     [](const char* path) {
         MeshObject mesh;
         for (uint32_t i = 0; i < 2000; ++i) mesh.palette.Append(i);
         PrintAnswer(WriteMeshFile(mesh, path));
     },
     {"can't write to file: @\n", "answer 0"}},
};

class FailedSaves : public ScratchFolderTest {
  protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        WriteFile("source.bin", std::string(5000, 's'));
    }

    // Saves the kind's file without a limit; what it printed.
    static std::string Save(const Kind& kind) {
        testing::internal::CaptureStdout();
        kind.save(kind.name);
        return testing::internal::GetCapturedStdout();
    }

    // The old file is there as it was, no temporary file is left, and the
    // child said what the kind of file says.
    void ExpectKeptAndReported(const Kind& kind, const std::string& path, const SaveEnd& end) {
        EXPECT_TRUE(end.exited) << end.output;
        EXPECT_TRUE(ReadFile(path) == kOld);
        const size_t slash = path.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
        EXPECT_THAT(FilesStartingWith(folder, std::string(kind.name) + "."), IsEmpty());
        for (std::string report : kind.reports) {
            if (report.find('@') != std::string::npos) report.replace(report.find('@'), 1, path);
            EXPECT_THAT(end.output, HasSubstr(report));
        }
    }
};

TEST_F(FailedSaves, AFailedWriteKeepsTheOldFileAndIsReported) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        WriteFile(kind.name, kOld);
        SaveEnd end = RunFailingSave(SaveFailure::kSizeLimit, [&] { kind.save(kind.name); });
        ExpectKeptAndReported(kind, kind.name, end);
        // Without the limit the same save replaces the file.
        Save(kind);
        EXPECT_GT(ReadFile(kind.name).size(), static_cast<size_t>(kSaveSizeLimit));
    }
}

// The killed save's temporary file stays until the next save of the file.
TEST_F(FailedSaves, AKillAtTheFirstWriteKeepsTheOldFile) {
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        WriteFile(kind.name, kOld);
        SaveEnd end = RunFailingSave(SaveFailure::kKilled, [&] { kind.save(kind.name); });
        EXPECT_TRUE(end.killed) << end.output;
        EXPECT_TRUE(ReadFile(kind.name) == kOld);
        const std::string temporary = std::string(kind.name) + ".";
        EXPECT_THAT(FilesStartingWith(".", temporary), SizeIs(1));
        Save(kind);
        EXPECT_THAT(FilesStartingWith(".", temporary), IsEmpty());
        EXPECT_GT(ReadFile(kind.name).size(), static_cast<size_t>(kSaveSizeLimit));
    }
}

// A link to a file not there yet, given as any kind of file: the file is
// made where the link leads, and the link stays.
TEST_F(FailedSaves, ALinkToAFileNotThereYetIsFollowed) {
    ASSERT_EQ(mkdir("real", 0755), 0);
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        const std::string destination = std::string("real/") + kind.name;
        ASSERT_EQ(symlink(destination.c_str(), kind.name), 0);
        EXPECT_THAT(Save(kind), Not(HasSubstr("can't write")));
        EXPECT_GT(ReadFile(destination).size(), static_cast<size_t>(kSaveSizeLimit));
        struct stat link;
        ASSERT_EQ(lstat(kind.name, &link), 0);
        EXPECT_TRUE(S_ISLNK(link.st_mode));
    }
}

TEST_F(FailedSaves, AFullDiskKeepsTheOldFileAndIsReported) {
    FullFolder full("full");
    if (!full.mounted) GTEST_SKIP() << "mounting a small file system needs root";
    for (const Kind& kind : kKinds) WriteFile(std::string("full/") + kind.name, kOld);
    full.Fill();
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.what);
        const std::string path = std::string("full/") + kind.name;
        SaveEnd end = RunFailingSave(SaveFailure::kFullDisk, [&] { kind.save(path.c_str()); });
        ExpectKeptAndReported(kind, path, end);
    }
}
}  // namespace
