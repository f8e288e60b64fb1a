// Safe replacement of whole files: the helper itself, then every kind of file
// the engine writes whole, saved under a file size limit, killed at its first
// write and on a full disk: the old file stays byte for byte, and the
// failure is reported the way that kind of file reports it.
//
// Every test runs twice: with temporary files that have no name until the
// commit, as this machine's file systems give them, and with files named
// from the start, as where the file system or the kernel has none without a
// name (in a child process whose kernel is made to refuse them).
#include "frame/file_replacement.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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
#include "support/system_calls.h"

namespace {
using testing::Each;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::SizeIs;
using testing::UnorderedElementsAre;
using testing::UnorderedElementsAreArray;

// The user a test run as root gives files that are not its own, and
// becomes to meet the permissions others meet.
constexpr uid_t kNobody = 65534;

// Makes this process nobody, with no group of root's left, and keeps its
// own /proc entries its own: unnamed files get their names through them.
bool BecomeNobody() {
    return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
           setresuid(kNobody, kNobody, kNobody) == 0 && prctl(PR_SET_DUMPABLE, 1) == 0;
}

enum class Temporary { kUnnamed, kNamed };

std::string TemporaryName(const testing::TestParamInfo<Temporary>& info) {
    return info.param == Temporary::kUnnamed ? "Unnamed" : "Named";
}

void PrintTo(Temporary temporary, std::ostream* out) {
    *out << (temporary == Temporary::kUnnamed ? "unnamed" : "named") << " temporary files";
}

// Whether the current folder's file system makes files without a name.
bool UnnamedFilesHere() {
    int fd = open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
    return fd >= 0;
}

// The exit status of body run in a child process, or -1 when the child was
// killed; the child's failures are the test's.
template <class Body>
int InChild(Body body) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        const int status = body();
        std::fflush(nullptr);
        _exit(testing::Test::HasFailure() ? 99 : status);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Replacements : public ScratchFolderTest, public testing::WithParamInterface<Temporary> {
  protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        if (Unnamed() && !UnnamedFilesHere())
            GTEST_SKIP() << "this file system makes no files without a name";
    }

    static bool Unnamed() { return GetParam() == Temporary::kUnnamed; }

    // Runs body here, or with named temporary files in a child process.
    template <class Body>
    static void Run(Body body) {
        if (Unnamed()) {
            body();
            return;
        }
        EXPECT_EQ(InChild([&] {
                      if (!RefuseUnnamedFiles(EOPNOTSUPP)) return 98;
                      body();
                      return 0;
                  }),
                  0)
            << "98: no system call filter; 99: a failure above";
    }
};

INSTANTIATE_TEST_SUITE_P(, Replacements, testing::Values(Temporary::kUnnamed, Temporary::kNamed),
                         TemporaryName);

mode_t ModeOf(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

bool Replace(const char* path, const std::string& bytes) {
    return ReplaceFileWith(path, bytes.data(), bytes.size());
}

TEST_P(Replacements, AReplacedFileKeepsItsPermissionsAndANewOneGetsFopens) {
    Run([&] {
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
    });
}

// Nothing is created, and what was there stays: a directory (removable were
// it renamed over), a pipe, a file marked read-only (even for root, who
// could write it), a folder that does not exist, no name at all.
TEST_P(Replacements, RefusesWhatIsNotAWritableFile) {
    Run([&] {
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
                    UnorderedElementsAre(".", "..", "folder", "pipe", "locked.txt"));
        EXPECT_TRUE(S_ISDIR(ModeOf("folder")));
        EXPECT_TRUE(S_ISFIFO(ModeOf("pipe")));
        EXPECT_EQ(ReadFile("locked.txt"), "locked");
    });
}

// A file that may be written in a folder that may not: no temporary file
// can be made beside it, so the save is refused and the file keeps its
// bytes. Run as nobody when the test runs as root, whom no mode stops.
TEST_P(Replacements, AFileInAFolderThatMayNotBeWrittenStays) {
    ASSERT_EQ(mkdir("shut", 0755), 0);
    WriteFile("shut/notes.ini", "old");
    ASSERT_EQ(chmod("shut/notes.ini", 0666), 0);
    ASSERT_EQ(chmod("shut", 0555), 0);
    ASSERT_EQ(chmod(".", 0711), 0);
    Run([&] {
        EXPECT_EQ(InChild([] {
                      if (geteuid() == 0 && !BecomeNobody()) return 2;
                      return Replace("shut/notes.ini", "new") ? 1 : 0;
                  }),
                  0);
    });
    ASSERT_EQ(chmod("shut", 0755), 0);
    EXPECT_EQ(ReadFile("shut/notes.ini"), "old");
    EXPECT_THAT(FilesStartingWith("shut", ""), UnorderedElementsAre(".", "..", "notes.ini"));
}

// A save whose rename cannot be put on the disk is reported as failed,
// though the file then holds its new bytes: a crash could bring the old ones
// back. A folder that may be written but not listed, held for its path
// only, cannot be synced itself: its file system is, and only a failure of
// that sync fails the save. Run as nobody when the test runs as root, whom
// no mode stops.
TEST_P(Replacements, ASaveIsReportedOnlyOnceItsRenameIsOnTheDisk) {
    if (geteuid() == 0 && InChild([] { return BecomeNobody() ? 0 : 1; }) != 0)
        GTEST_SKIP() << "root cannot become another user here";
    ASSERT_EQ(mkdir("unlisted", 0700), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown("unlisted", kNobody, kNobody), 0);
    }
    ASSERT_EQ(chmod("unlisted", 0300), 0);
    ASSERT_EQ(chmod(".", 0711), 0);
    WriteFile("listed.ini", "old");
    Run([&] {
        EXPECT_EQ(InChild([] {
                      if (geteuid() == 0 && !BecomeNobody()) return 2;
                      if (open("unlisted", O_RDONLY | O_DIRECTORY) >= 0) return 3;
                      if (!Replace("unlisted/notes.ini", "new") ||
                          !Replace("unlisted/notes.ini", "newer"))
                          return 4;
                      if (!FailCalls(__NR_syncfs, EIO)) return 98;
                      return Replace("unlisted/notes.ini", "unsure") ? 5 : 0;
                  }),
                  0)
            << "2: not nobody; 3: the folder can be listed; 4: not saved; 5: reported saved";
        EXPECT_EQ(InChild([] {
                      FileReplacement replacement;
                      if (!BeginReplacement(replacement, "listed.ini")) return 4;
                      std::fputs("unsure", replacement.file);
                      if (!FailCalls(__NR_fsync, EIO, replacement.folder)) return 98;
                      return CommitReplacement(replacement) ? 5 : 0;
                  }),
                  0);
    });
    EXPECT_EQ(ReadFile("listed.ini"), "unsure");
    ASSERT_EQ(chmod("unlisted", 0700), 0);
    EXPECT_EQ(ReadFile("unlisted/notes.ini"), "unsure");
    EXPECT_THAT(FilesStartingWith("unlisted", ""), UnorderedElementsAre(".", "..", "notes.ini"));
}

// A link is followed: the file it names gets the bytes, its temporary file
// is made beside it, and the link stays. A name differing only in letter
// case lands on the file that exists, and a name too long for the temporary
// file's suffix still works.
TEST_P(Replacements, FindsTheFileANameStandsFor) {
    Run([&] {
        ASSERT_EQ(mkdir("real", 0755), 0);
        WriteFile("real/data.txt", "old");
        ASSERT_EQ(symlink("real/data.txt", "link"), 0);
        FileReplacement through;
        ASSERT_TRUE(BeginReplacement(through, "link"));
        std::fputs("through the link", through.file);
        EXPECT_THAT(FilesStartingWith("real", "data.txt."), SizeIs(Unnamed() ? 0 : 1));
        ASSERT_TRUE(CommitReplacement(through));
        struct stat info;
        ASSERT_EQ(lstat("link", &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode));
        EXPECT_EQ(ReadFile("real/data.txt"), "through the link");
        EXPECT_THAT(FilesStartingWith(".", ""), UnorderedElementsAre(".", "..", "real", "link"));

        // A link to a file not there yet: the file is made where it leads,
        // and the link stays; links in a circle name no file.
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
        EXPECT_THAT(FilesStartingWith("real", ""),
                    UnorderedElementsAre(".", "..", "data.txt", "ahead", "new.txt"));

        const std::string longName(255, 'n');
        ASSERT_TRUE(Replace(longName.c_str(), "long"));
        EXPECT_EQ(ReadFile(longName), "long");
    });
}

// In a folder where anyone may make files but only their owners remove
// them (sticky and world-writable, like /tmp), a save follows a link and
// replaces a file only when it belongs to the saving user or to the
// folder's owner: each link of a chain is judged in its own folder, and a
// link among the folders of the path too, whatever the kernel's own
// protection of such folders is set to. Elsewhere anyone's link is
// followed. A refused save changes nothing: the file behind the link keeps
// its bytes and the links stay. Another user's links and files only root
// can make; the folder then belongs to a third user.
TEST_P(Replacements, InAStickyFolderTakesOnlyLinksAndFilesOfTheUserOrTheFoldersOwner) {
    enum Who { kSaver, kOwner, kOther };
    struct Entry {
        const char* path;
        const char* link;  // what the link says; nullptr for a file
        Who who;
    };
    const struct {
        const char* what;
        std::vector<Entry> planted;
        const char* save;
        const char* lands;  // the file the save replaces or leaves as it was
        bool saved;
        bool there = true;  // whether lands is there before the save
    } rows[] = {
        {"another user's link",
         {{"sticky/theirs", "../home/a", kOther}},
         "sticky/theirs",
         "home/a",
         false},
        {"the folder owner's link",
         {{"sticky/owners", "../home/b", kOwner}},
         "sticky/owners",
         "home/b",
         true},
        {"the user's own link",
         {{"sticky/mine", "../home/c", kSaver}},
         "sticky/mine",
         "home/c",
         true},
        {"another user's file",
         {{"sticky/theirs.ini", nullptr, kOther}},
         "sticky/theirs.ini",
         "sticky/theirs.ini",
         false},
        {"the folder owner's file",
         {{"sticky/owners.ini", nullptr, kOwner}},
         "sticky/owners.ini",
         "sticky/owners.ini",
         true},
        {"the user's own file",
         {{"sticky/mine.ini", nullptr, kSaver}},
         "sticky/mine.ini",
         "sticky/mine.ini",
         true},
        {"another user's link in a folder that is not sticky",
         {{"open/theirs", "../home/d", kOther}},
         "open/theirs",
         "home/d",
         true},
        {"the user's own link to another user's",
         {{"sticky/first", "next", kSaver}, {"sticky/next", "../home/e", kOther}},
         "sticky/first",
         "home/e",
         false},
        {"the user's own link to another user's in a folder that is not sticky",
         {{"sticky/second", "../open/then", kSaver}, {"open/then", "../home/f", kOther}},
         "sticky/second",
         "home/f",
         true},
        {"another user's link to a folder",
         {{"sticky/folder", "../home", kOther}},
         "sticky/folder/g",
         "home/g",
         false},
        {"another user's link to a file not there yet",
         {{"sticky/ahead", "../home/h", kOther}},
         "sticky/ahead",
         "home/h",
         false,
         false},
        {"the user's own link to a file not there yet",
         {{"sticky/mine-ahead", "../home/i", kSaver}},
         "sticky/mine-ahead",
         "home/i",
         true,
         false},
    };
    const bool root = geteuid() == 0;
    const uid_t uids[] = {geteuid(), root ? kNobody : geteuid(), kNobody - 1};
    for (const char* folder : {"home", "sticky", "open"}) ASSERT_EQ(mkdir(folder, 0755), 0);
    ASSERT_EQ(chown("sticky", uids[kOwner], uids[kOwner]), 0);
    ASSERT_EQ(chmod("sticky", 01777), 0);
    ASSERT_EQ(chmod("open", 0777), 0);
    Run([&] {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            bool others = false;
            for (const Entry& entry : row.planted) others = others || entry.who == kOther;
            if (others && !root) continue;
            if (row.there) WriteFile(row.lands, "old");
            for (const Entry& entry : row.planted) {
                if (entry.link != nullptr) {
                    ASSERT_EQ(symlink(entry.link, entry.path), 0);
                }
                ASSERT_EQ(lchown(entry.path, uids[entry.who], uids[entry.who]), 0);
            }
            EXPECT_EQ(Replace(row.save, "new"), row.saved);
            if (row.saved || row.there)
                EXPECT_EQ(ReadFile(row.lands), row.saved ? "new" : "old");
            else
                EXPECT_FALSE(Exists(row.lands));
            for (const Entry& entry : row.planted) {
                struct stat info;
                ASSERT_EQ(lstat(entry.path, &info), 0);
                EXPECT_EQ(S_ISLNK(info.st_mode), entry.link != nullptr) << entry.path;
            }
        }
        for (const char* folder : {"home", "sticky", "open"})
            EXPECT_THAT(FilesStartingWith(folder, ""), Each(Not(HasSubstr(".~gp2x-save-"))));
    });
}

// A target that was not there when the save began and that someone makes
// while it goes on (a channel held open): in a sticky, world-writable folder
// it is replaced only when it belongs to the saving user or to the folder's
// owner; another user's file stays theirs, and the save fails and leaves
// nothing behind. Elsewhere the save replaces it as always. Also where the
// file system cannot rename without replacing. Only root can give the file
// made meanwhile to another user.
TEST_P(Replacements, AFileMadeDuringASaveInAStickyFolderIsTakenOnlyAsAtItsBeginning) {
    enum Who { kSaver, kOwner, kOther };
    const bool root = geteuid() == 0;
    const uid_t uids[] = {geteuid(), root ? kNobody : geteuid(), kNobody - 1};
    const struct {
        const char* path;
        Who who;  // who makes the file meanwhile
        bool replaced;
    } rows[] = {
        // "own" is sticky and the saving user's, as root's /tmp is root's.
        {"own/mine.ini", kSaver, true},       {"own/theirs.ini", kOther, false},
        {"shared/mine.ini", kSaver, true},    {"shared/owners.ini", kOwner, true},
        {"shared/theirs.ini", kOther, false}, {"open/theirs.ini", kOther, true},
    };
    for (const char* folder : {"own", "shared", "open"}) ASSERT_EQ(mkdir(folder, 0777), 0);
    ASSERT_EQ(chown("shared", uids[kOwner], uids[kOwner]), 0);
    ASSERT_EQ(chmod("own", 01777), 0);
    ASSERT_EQ(chmod("shared", 01777), 0);
    ASSERT_EQ(chmod("open", 0777), 0);
    Run([&] {
        for (bool plainRenames : {false, true}) {
            SCOPED_TRACE(plainRenames ? "no renames without replacing" : "renames as here");
            const int status = InChild([&] {
                if (plainRenames && !FailCalls(__NR_renameat2, EINVAL)) return 98;
                for (const auto& row : rows) {
                    SCOPED_TRACE(row.path);
                    if (uids[row.who] != geteuid() && !root) continue;
                    FileChannel channel;
                    EXPECT_TRUE(OpenChannelForWriting(channel, row.path));
                    std::fputs("saved", channel.file);
                    WriteFile(row.path, "made meanwhile");
                    EXPECT_EQ(lchown(row.path, uids[row.who], uids[row.who]), 0);
                    EXPECT_EQ(CloseChannel(channel), row.replaced);
                    struct stat info;
                    EXPECT_EQ(lstat(row.path, &info), 0);
                    EXPECT_TRUE(row.replaced || info.st_uid == uids[row.who]) << info.st_uid;
                    EXPECT_EQ(ReadFile(row.path), row.replaced ? "saved" : "made meanwhile");
                    EXPECT_EQ(std::remove(row.path), 0);
                }
                return 0;
            });
            EXPECT_EQ(status, 0) << "98: no system call filter; 99: a failure above";
        }
        for (const char* folder : {"own", "shared", "open"})
            EXPECT_THAT(FilesStartingWith(folder, ""), UnorderedElementsAre(".", ".."));
    });
}

// A path that the kernel refuses whole (ENAMETOOLONG: PATH_MAX characters
// with its end) is refused as the kernel refuses it, and nothing is made,
// although each of its folders is there and each name is short; one
// character less is saved. The kernel's own open judges each path first.
TEST_P(Replacements, RefusesAPathTheKernelWouldRefuse) {
    // "pub" and 17 folders of 250 characters, made one inside the other:
    // the deepest has no path the kernel takes.
    const std::string name(250, 'd');
    ASSERT_EQ(mkdir("pub", 0755), 0);
    std::string deep = "pub";
    int at = open("pub", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (int depth = 0; depth < 17; ++depth) {
        ASSERT_EQ(mkdirat(at, name.c_str(), 0755), 0);
        const int next = openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        close(at);
        at = next;
        deep += "/" + name;
    }
    close(at);
    // 16 folders down: "pub" and 16 times a '/' and a name.
    const std::string sixteen = deep.substr(0, 3 + 16 * 251) + "/";
    const struct {
        std::string path;
        bool saved;
    } cases[] = {
        {sixteen + std::string(PATH_MAX - 1 - sixteen.size(), 'f'), true},
        {sixteen + std::string(PATH_MAX - sixteen.size(), 'f'), false},
        {deep + "/f.ini", false},
    };
    Run([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.path.size());
            const int kernels = open(c.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ASSERT_EQ(kernels >= 0, c.saved);
            if (kernels >= 0) {
                close(kernels);
                ASSERT_EQ(unlink(c.path.c_str()), 0);
            } else {
                ASSERT_EQ(errno, ENAMETOOLONG);
            }
            FileReplacement replacement;
            EXPECT_EQ(BeginReplacement(replacement, c.path.c_str()), c.saved);
            if (c.saved) {
                EXPECT_TRUE(CommitReplacement(replacement));
            } else {
                EXPECT_EQ(errno, ENAMETOOLONG);
            }
            EXPECT_EQ(Replace(c.path.c_str(), "new"), c.saved);
        }
    });
    // Only the file whose path the kernel takes is there, with nothing
    // beside it.
    ASSERT_EQ(chdir(sixteen.c_str()), 0);
    EXPECT_THAT(
        FilesStartingWith(".", ""),
        UnorderedElementsAre(".", "..", name, std::string(PATH_MAX - 1 - sixteen.size(), 'f')));
    ASSERT_EQ(chdir(name.c_str()), 0);
    EXPECT_THAT(FilesStartingWith(".", ""), UnorderedElementsAre(".", ".."));
    ASSERT_EQ(chdir(folder.c_str()), 0);
}

// The relative name given at the beginning still counts at the commit, after
// the current directory changed, and an abandoned replacement leaves no
// trace. An unnamed temporary file shows nowhere until the commit.
TEST_P(Replacements, CommitsWhereItBeganAndAbandonsWithoutATrace) {
    Run([&] {
        ASSERT_EQ(mkdir("elsewhere", 0755), 0);
        WriteFile("kept.txt", "old");
        FileReplacement replacement;
        ASSERT_TRUE(BeginReplacement(replacement, "kept.txt"));
        EXPECT_EQ(replacement.temporary.empty(), Unnamed());
        EXPECT_THAT(FilesStartingWith(".", "kept.txt."), SizeIs(Unnamed() ? 0 : 1));
        std::fputs("new", replacement.file);
        ASSERT_EQ(chdir("elsewhere"), 0);
        EXPECT_TRUE(CommitReplacement(replacement));
        ASSERT_EQ(chdir(".."), 0);
        EXPECT_EQ(ReadFile("kept.txt"), "new");
        EXPECT_FALSE(Exists("elsewhere/kept.txt"));
        EXPECT_THAT(FilesStartingWith(".", "kept.txt."), IsEmpty());

        ASSERT_TRUE(BeginReplacement(replacement, "kept.txt"));
        std::fputs("dropped", replacement.file);
        AbandonReplacement(replacement);
        EXPECT_EQ(ReadFile("kept.txt"), "new");
        EXPECT_THAT(FilesStartingWith(".", "kept.txt."), IsEmpty());
        EXPECT_FALSE(CommitReplacement(replacement));  // nothing begun
    });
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
                said = "+" + replacement.temporary;
            if (write(fromChild[1], said.c_str(), said.size()) < 0) _exit(2);
            char word = 0;
            _exit(read(toChild[0], &word, 1) == 1 && CommitReplacement(replacement) ? 0 : 1);
        }
        close(toChild[0]);
        close(fromChild[1]);
        go = toChild[1];
        char said[256] = {};
        begun = read(fromChild[0], said, sizeof said - 1) > 0 && said[0] == '+';
        if (begun) temporary = said + 1;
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

    bool begun = false;
    std::string temporary;  // "" while it has no name

  private:
    pid_t pid = -1;
    int go = -1;
};

// Saves path in a child process that is killed with SIGKILL at its first
// call of one of calls; true when it was.
bool KilledWhileSaving(const char* path, const std::vector<long>& calls) {
    return InChild([&] {
               if (!KillAt(calls)) return 2;
               return Replace(path, "child's") ? 0 : 1;
           }) == -1;
}

// A writer killed at each step of its save that changes what is on the
// disk: at its first write, before its unnamed file gets a name (a named
// one never needs one: that save goes through), and before the rename. The
// target keeps its old bytes; a temporary file stays beside it only where
// it had a name, and the next save removes it.
TEST_P(Replacements, AKilledWriterLeavesNothingAfterTheNextSave) {
    Run([&] {
        const struct {
            const char* what;
            std::vector<long> calls;
            bool named;  // whether the file had a name by then, in each way
        } steps[] = {
            {"at the first write", {__NR_write, __NR_writev, __NR_pwrite64}, !Unnamed()},
            {"at the naming", LinkCalls(), !Unnamed()},
            {"at the rename", RenameCalls(), true},
        };
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            WriteFile("t.bin", "old");
            const bool killed = KilledWhileSaving("t.bin", step.calls);
            const bool reached = Unnamed() || step.calls != LinkCalls();
            EXPECT_EQ(killed, reached);
            EXPECT_EQ(ReadFile("t.bin"), reached ? "old" : "child's");
            EXPECT_THAT(FilesStartingWith(".", "t.bin."), SizeIs(reached && step.named ? 1 : 0));
            ASSERT_TRUE(Replace("t.bin", "new"));
            EXPECT_EQ(ReadFile("t.bin"), "new");
            EXPECT_THAT(FilesStartingWith(".", "t.bin."), IsEmpty());
        }
    });
}

using FileReplacementTest = ScratchFolderTest;

// Where unnamed files are refused, whatever the refusal says, the save goes
// on with a named one and leaves nothing.
TEST_F(FileReplacementTest, TakesANamedFileWhateverTheRefusal) {
    for (int error : {EOPNOTSUPP, EISDIR, EINVAL}) {
        SCOPED_TRACE(error);
        EXPECT_EQ(InChild([&] {
                      if (!RefuseUnnamedFiles(error)) return 98;
                      FileReplacement replacement;
                      if (!BeginReplacement(replacement, "t.bin")) return 1;
                      const bool named = !replacement.temporary.empty();
                      std::fputs("new", replacement.file);
                      return CommitReplacement(replacement) && named ? 0 : 1;
                  }),
                  0);
        EXPECT_EQ(ReadFile("t.bin"), "new");
        EXPECT_THAT(FilesStartingWith(".", "t.bin."), IsEmpty());
    }
}

// What a killed writer left, the next save removes; nothing else, whatever
// its name, owner or links: a person's own files beside the target, a file
// named as a temporary file is but linked elsewhere or another user's, a
// folder, a pipe or a link under such a name, the temporary file of a
// writer still at work (in another process or in this one), a copy's
// source, and names that only look alike.
TEST_P(Replacements, ASaveRemovesOnlyWhatDeadWritersLeft) {
    Run([&] {
        WriteFile("notes.ini", "[S]\r\nk=old\r\n");
        WriteFile("other.txt", "linked");
        const std::string mark = "notes.ini.~gp2x-save-";
        std::vector<std::string> kept = {
            "notes.ini.~backup", "notes.ini.~before", "notes.ini.~v2copy", "notes.ini.~others",
            mark + "abc12",      mark + "abc1234",    mark + "abc-12"};
        for (const std::string& name : kept) WriteFile(name, "mine");
        for (const char* name : {"notes.ini.~hardln", "notes.ini.~Linked"}) {
            ASSERT_EQ(link("other.txt", name), 0);
            kept.push_back(name);
        }
        ASSERT_EQ(link("other.txt", (mark + "Linked").c_str()), 0);
        ASSERT_EQ(mkdir((mark + "Folder").c_str(), 0755), 0);
        ASSERT_EQ(mkfifo((mark + "Pipe00").c_str(), 0644), 0);
        ASSERT_EQ(symlink("other.txt", (mark + "Link00").c_str()), 0);
        for (const char* name : {"Linked", "Folder", "Pipe00", "Link00"})
            kept.push_back(mark + name);
        // Another user's files, in a folder shared with the saving user: only
        // root can give them away.
        if (geteuid() == 0) {
            WriteFile(mark + "Others", "theirs");
            ASSERT_EQ(chown((mark + "Others").c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(chown("notes.ini.~others", kNobody, kNobody), 0);
            kept.push_back(mark + "Others");
        }
        ASSERT_EQ(mkdir("sub", 0755), 0);
        for (const char* name : {"NOTES.INI.~gp2x-save-abcdef", "xnotes.ini.~gp2x-save-abcdef",
                                 "sub/notes.ini.~gp2x-save-abcdef"})
            WriteFile(name, "not a leftover");

        // A writer killed at its rename, when its file had a name either
        // way, and two still at work.
        ASSERT_TRUE(KilledWhileSaving("notes.ini", RenameCalls()));
        ASSERT_THAT(FilesStartingWith(".", "notes.ini."), SizeIs(kept.size() + 1));
        ChildWriter live("notes.ini");
        ASSERT_TRUE(live.begun);
        FileChannel channel;
        ASSERT_TRUE(OpenChannelForWriting(channel, "notes.ini"));
        std::fputs("channel's", channel.file);
        if (!Unnamed()) {
            kept.push_back(live.temporary);
            kept.push_back(channel.replacement->temporary);
        }

        INILOAD("notes.ini");
        INIWRITE("S", "k", "new");
        INILOAD("other.ini");
        EXPECT_EQ(ReadFile("notes.ini"), "[S]\r\nk=new\r\n");
        EXPECT_THAT(FilesStartingWith(".", "notes.ini."), UnorderedElementsAreArray(kept));
        EXPECT_EQ(ReadFile("notes.ini.~backup"), "mine");
        EXPECT_EQ(ReadFile("notes.ini.~hardln"), "linked");
        for (const char* name : {"NOTES.INI.~gp2x-save-abcdef", "xnotes.ini.~gp2x-save-abcdef",
                                 "sub/notes.ini.~gp2x-save-abcdef"})
            EXPECT_EQ(ReadFile(name), "not a leftover") << name;

        EXPECT_TRUE(live.Commit());
        EXPECT_EQ(ReadFile("notes.ini"), "child's");
        EXPECT_TRUE(CloseChannel(channel));
        EXPECT_EQ(ReadFile("notes.ini"), "channel's");

        // A copy, restoring a backup, keeps its source: also one named as
        // the target's temporary file is.
        WriteFile("scores", "lost");
        for (const char* source : {"scores.~backup", "scores.~gp2x-save-Backup"}) {
            WriteFile(source, "restored");
            DUPLICATEFILE(RuntimeString(source), RuntimeString("scores"));
            EXPECT_EQ(ReadFile("scores"), "restored");
            EXPECT_EQ(ReadFile(source), "restored") << source;
        }
    });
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
    {"channel, failing at its close",
     "close.bin",
     [](const char* path) {
         OPENCHANNEL(1, path, 0);
         PUTTEXT(1, std::string(1000, 'c').c_str());  // within the stream's buffer
         CLOSECHANNEL(1);
     },
     {"fatal error 3"}},
    {"channel, failing at a write",
     "write.bin",
     [](const char* path) {
         OPENCHANNEL(1, path, 0);
         PUTTEXT(1, std::string(9000, 'w').c_str());
         CLOSECHANNEL(1);
     },
     {"fatal error 3"}},
    {"DUPLICATEFILE",
     "copy.bin",
     [](const char* path) { DUPLICATEFILE("source.bin", path); },
     {"can't write to file: @\n", "error 0"}},
    {"INI table",
     "table.ini",
     [](const char* path) {
         INILOAD(path);
         INIWRITE("S", "k", std::string(3000, 'v').c_str());
         INILOAD("other.ini");
     },
     {"can't write to file: @\n"}},
    {"line file",
     "lines.txt",
     [](const char* path) {
         for (int line = 0; line < 4; ++line)
             LINEFILEWRITE(path, line, std::string(1000, 'l').c_str());
         FlushLineFileAtExit();
     },
     {"can't write to file: @\n", "error 3"}},
    {"BMP image", "image.bmp", SaveImage, {"can't write to file: @\n", "answer 0"}},
    {"PNG image", "image.png", SaveImage, {"can't write to file: @\n", "answer 0"}},
    {"mesh",
     "mesh.qmf",
     [](const char* path) {
         MeshObject mesh;
         for (uint32_t i = 0; i < 2000; ++i) mesh.palette.Append(i);
         PrintAnswer(WriteMeshFile(mesh, path));
     },
     {"can't write to file: @\n", "answer 0"}},
};

class FailedSaves : public Replacements {
  protected:
    void SetUp() override {
        Replacements::SetUp();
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

INSTANTIATE_TEST_SUITE_P(, FailedSaves, testing::Values(Temporary::kUnnamed, Temporary::kNamed),
                         TemporaryName);

TEST_P(FailedSaves, AFailedWriteKeepsTheOldFileAndIsReported) {
    Run([&] {
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE(kind.what);
            WriteFile(kind.name, kOld);
            SaveEnd end = RunFailingSave(SaveFailure::kSizeLimit, [&] { kind.save(kind.name); });
            ExpectKeptAndReported(kind, kind.name, end);
            // Without the limit the same save replaces the file.
            Save(kind);
            EXPECT_GT(ReadFile(kind.name).size(), static_cast<size_t>(kSaveSizeLimit));
        }
    });
}

// A named temporary file of the killed save stays until the next save of
// the file; an unnamed one is gone with the writer.
TEST_P(FailedSaves, AKillAtTheFirstWriteKeepsTheOldFile) {
    Run([&] {
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE(kind.what);
            WriteFile(kind.name, kOld);
            SaveEnd end = RunFailingSave(SaveFailure::kKilled, [&] { kind.save(kind.name); });
            EXPECT_TRUE(end.killed) << end.output;
            EXPECT_TRUE(ReadFile(kind.name) == kOld);
            const std::string temporary = std::string(kind.name) + ".";
            EXPECT_THAT(FilesStartingWith(".", temporary), SizeIs(Unnamed() ? 0 : 1));
            Save(kind);
            EXPECT_THAT(FilesStartingWith(".", temporary), IsEmpty());
            EXPECT_GT(ReadFile(kind.name).size(), static_cast<size_t>(kSaveSizeLimit));
        }
    });
}

// A link to a file not there yet, given as any kind of file: the file is
// made where the link leads, and the link stays.
TEST_P(FailedSaves, ALinkToAFileNotThereYetIsFollowed) {
    Run([&] {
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
    });
}

TEST_P(FailedSaves, AFullDiskKeepsTheOldFileAndIsReported) {
    FullFolder full("full");
    if (!full.mounted) GTEST_SKIP() << "mounting a small file system needs root";
    for (const Kind& kind : kKinds) WriteFile(std::string("full/") + kind.name, kOld);
    full.Fill();
    Run([&] {
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE(kind.what);
            const std::string path = std::string("full/") + kind.name;
            SaveEnd end = RunFailingSave(SaveFailure::kFullDisk, [&] { kind.save(path.c_str()); });
            ExpectKeptAndReported(kind, path, end);
        }
    });
}
}  // namespace
