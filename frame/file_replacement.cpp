#include "frame/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "frame/file_open.h"

namespace {
// A temporary file that has a name is named after its target, followed by
// this mark and six random letters or digits: a name no person gives a file,
// so that a person's own "scores.lvl.~backup" never looks like one.
constexpr char kMark[] = ".~gp2x-save-";
constexpr char kRandomCharacters[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kRandomLength = 6;
constexpr size_t kSuffixLength = sizeof(kMark) - 1 + kRandomLength;
constexpr size_t kLongestName = 255;  // of one path component
// Each try is lost only to another save of the same target at that moment.
constexpr int kNameTries = 8;

// What fopen would give a new file: 0666 less the process's umask.
mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The last component of path.
const char* BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

// The folder part of path, ending in '/', or "" for a bare name.
std::string FolderPart(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Whether a link or file of owner, in the folder held by folder, may be
// followed or replaced. In a folder where anyone may make files but only
// their owners remove them (sticky and world-writable, like /tmp), another
// user's link would choose which of the saving user's files is replaced and
// another user's file would be taken over: there only the saving user's own
// and the folder owner's are, whatever the kernel's own protection of such
// folders is set to.
bool MayTake(int folder, uid_t owner) {
    struct stat info;
    if (fstat(folder, &info) != 0) return false;
    const bool shared = (info.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
    return !shared || owner == geteuid() || owner == info.st_uid;
}

// What the link held by node says; "" when it cannot be read.
std::string LinkText(int node) {
    char text[PATH_MAX];
    ssize_t length = readlinkat(node, "", text, sizeof text);
    return length > 0 && static_cast<size_t>(length) < sizeof text
               ? std::string(text, static_cast<size_t>(length))
               : "";
}

// The folder a save of path writes in, held for its path only, and target:
// a path of the file from the current folder (its last component the
// file's name there). path is walked one component at a time through
// descriptors, and a link, also one among the folders, is followed by its
// own text (a relative one from its own folder), even to a file not there
// yet; each is judged in the folder that holds it (MayTake) and read through
// the descriptor that was judged, so no other link is followed in its
// place. -1 when path names no file ("", a folder's path) or is longer than
// the kernel takes whole, when a link is refused or links go round in a
// circle, or when something on the way is no folder or cannot be reached.
int FindPlace(const char* path, std::string& target) {
    constexpr int kMostLinks = 40;  // as many as the kernel follows in one path
    // The walk never hands the whole path to the kernel, which refuses one
    // this long: a file saved under it could never be read by that name.
    if (std::strlen(path) >= PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::string rest = path;  // what is left to walk
    std::string walked = path[0] == '/' ? "/" : "";
    int at = open(walked.empty() ? "." : "/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    int links = 0;
    while (at >= 0) {
        const size_t begin = rest.find_first_not_of('/');
        if (begin == std::string::npos) break;  // it ends in a folder
        const size_t end = rest.find('/', begin);
        const std::string name = rest.substr(begin, end - begin);
        const bool last = end == std::string::npos;
        rest = last ? "" : rest.substr(end);
        int node = openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (node < 0 && last && errno == ENOENT) {
            target = walked + name;
            return at;
        }
        struct stat info;
        if (node < 0 || fstat(node, &info) != 0) {
            if (node >= 0) close(node);
            break;
        }
        if (S_ISLNK(info.st_mode)) {
            const std::string text =
                ++links <= kMostLinks && MayTake(at, info.st_uid) ? LinkText(node) : "";
            close(node);
            if (text.empty()) break;
            rest = text + rest;
            if (text[0] == '/') {
                close(at);
                at = open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
                walked = "/";
            }
            continue;
        }
        if (last) {
            close(node);
            target = walked + name;
            return at;
        }
        close(at);
        at = node;
        if (!S_ISDIR(info.st_mode)) break;
        walked += name + "/";
    }
    if (at >= 0) close(at);
    return -1;
}

// The folder at held for reading where it may be listed, to sweep what dead
// writers left and to sync the rename; else for its path only: a folder
// that may be written but not listed still takes the rename.
int HoldFolder(int at) {
    int fd = openat(at, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return at;
    close(at);
    return fd;
}

// The name of target's temporary files up to their random part: its name,
// cut so that the suffix still fits, and the mark.
std::string TemporaryStart(const std::string& target) {
    std::string name = BaseName(target);
    name.resize(std::min(name.size(), kLongestName - kSuffixLength));
    return name + kMark;
}

// start and six random characters: from the kernel's random bytes where it
// has them, else from the clock, the process and a count (a clash with
// another save's name only costs a try).
std::string RandomName(const std::string& start) {
    unsigned char bytes[kRandomLength];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        static uint64_t count = 0;
        timespec now = {};
        clock_gettime(CLOCK_REALTIME, &now);
        uint64_t mixed = static_cast<uint64_t>(now.tv_nsec) ^
                         static_cast<uint64_t>(getpid()) << 30 ^ ++count << 50;
        for (unsigned char& byte : bytes) {
            mixed *= 0x9E3779B97F4A7C15u;
            byte = static_cast<unsigned char>(mixed >> 56);
        }
    }
    std::string name = start;
    for (unsigned char byte : bytes)
        name += kRandomCharacters[byte % (sizeof kRandomCharacters - 1)];
    return name;
}

// Whether name is one that RandomName gives for start.
bool IsTemporaryName(const char* name, const std::string& start) {
    if (std::strncmp(name, start.c_str(), start.size()) != 0) return false;
    const char* random = name + start.size();
    return std::strlen(random) == kRandomLength &&
           std::strspn(random, kRandomCharacters) == kRandomLength;
}

// What a writer of this engine leaves when it dies: a regular file of the
// user who saves, under no other name. A file that someone linked elsewhere
// or that belongs to another user is never taken for one, whatever its name.
bool LooksLeftBehind(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_nlink == 1;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Every writer holds a lock on its temporary file from before it has a name
// until it is renamed or removed, and a copy holds one on its source, so a
// temporary file of the same target whose lock can be taken was left by a
// writer that died. The file is looked at before it is opened (nothing that
// is not such a file is ever opened), then again through the descriptor
// that takes the lock, and it is removed only while still under the name
// listed: a writer that has just renamed its file over the target and let
// go of it has left nothing behind.
void RemoveDeadLeftovers(int folder, const std::string& start) {
    int listing = openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listing >= 0 ? fdopendir(listing) : nullptr;
    if (dir == nullptr) {
        if (listing >= 0) close(listing);
        return;
    }
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        struct stat named, opened;
        if (!IsTemporaryName(name, start) ||
            fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !LooksLeftBehind(named))
            continue;
        // A writer's file may have no read permission, as its target may not.
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int fd = openat(folder, name, O_RDONLY | kFlags);
        if (fd < 0) fd = openat(folder, name, O_WRONLY | kFlags);
        if (fd < 0) continue;
        if (fstat(fd, &opened) == 0 && SameFile(opened, named) && LooksLeftBehind(opened) &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named))
            unlinkat(folder, name, 0);
        close(fd);
    }
    closedir(dir);
}

// The path through which an open file without a name can be linked into a
// folder.
std::string DescriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// A temporary file without a name, locked: a writer killed before its
// commit leaves nothing at all. -1 where there is none to be had: a file
// system or kernel without such files (EOPNOTSUPP, EISDIR, EINVAL), or no
// /proc through which it could get a name at the commit.
int CreateUnnamed(int folder) {
    int fd = openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat opened, linkable;
    if (fstat(fd, &opened) != 0 || stat(DescriptorPath(fd).c_str(), &linkable) != 0 ||
        !SameFile(opened, linkable)) {
        close(fd);
        return -1;
    }
    flock(fd, LOCK_EX | LOCK_NB);  // nobody else can reach it yet
    return fd;
}

// A temporary file under start and six random characters, locked; -1 when
// none can be created. Another save of the target may find a file just made,
// before its lock, take it for a dead writer's and remove it: then this one
// is made again.
int CreateNamed(int folder, const std::string& start, std::string& name) {
    for (int tries = 0; tries < kNameTries; ++tries) {
        name = RandomName(start);
        int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0600);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return -1;
        // A file system without locks leaves every temporary file alone.
        struct stat info;
        if ((flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) && fstat(fd, &info) == 0 &&
            info.st_nlink > 0)
            return fd;
        close(fd);
    }
    return -1;
}

// Links the unnamed temporary file, flushed and closed but still locked
// through replacement.lock, under a name of its own beside the target: a
// link cannot take an existing target's place, a rename can.
bool GiveName(FileReplacement& replacement) {
    const std::string start = TemporaryStart(replacement.target);
    const std::string from = DescriptorPath(replacement.lock);
    for (int tries = 0; tries < kNameTries; ++tries) {
        std::string name = RandomName(start);
        if (linkat(AT_FDCWD, from.c_str(), replacement.folder, name.c_str(), AT_SYMLINK_FOLLOW) ==
            0) {
            replacement.temporary = FolderPart(replacement.target) + name;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

// Puts the rename itself on the disk: a crash just after it must not bring
// the old file back while the save said it was done. A folder held for its
// path only (one that may be written but not listed) cannot be synced; the
// whole file system it is on can, through the file's own descriptor. A file
// system that cannot sync folders at all says so with EINVAL.
bool RenameOnDisk(const FileReplacement& replacement) {
    if (fsync(replacement.folder) == 0 || errno == EINVAL) return true;
    return errno == EBADF && syncfs(replacement.lock) == 0;
}

// Renames the temporary file over the target. A target that was not there
// when the save began and has been made since is replaced only when it may
// be taken (MayTake): in a sticky, world-writable folder another user's file
// made meanwhile stays theirs, and the save fails. A file system that cannot
// rename without replacing (EINVAL) has what is there judged just before.
bool MoveOver(const FileReplacement& replacement) {
    const int folder = replacement.folder;
    const char* from = BaseName(replacement.temporary);
    const char* to = BaseName(replacement.target);
    if (!replacement.existed) {
        if (renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return true;
        if (errno != EEXIST && errno != EINVAL) return false;
        struct stat info;
        if (fstatat(folder, to, &info, AT_SYMLINK_NOFOLLOW) == 0 && !MayTake(folder, info.st_uid))
            return false;
    }
    return renameat(folder, from, folder, to) == 0;
}

// Removes the temporary file when asked and it has a name, and only then
// lets go of its lock and of the folder.
void Finish(FileReplacement& replacement, bool remove) {
    if (remove && !replacement.temporary.empty())
        unlinkat(replacement.folder, BaseName(replacement.temporary), 0);
    if (replacement.lock >= 0) close(replacement.lock);
    close(replacement.folder);
    replacement.lock = -1;
    replacement.folder = -1;
}
}  // namespace

bool BeginReplacement(FileReplacement& replacement, const char* path) {
    replacement.file = nullptr;
    replacement.temporary.clear();
    replacement.folder = -1;
    replacement.lock = -1;
    replacement.existed = false;
    struct stat info;
    const std::string present = FindPresent(path, &info);
    const int at = FindPlace(present.empty() ? path : present.c_str(), replacement.target);
    if (at < 0) return false;
    const char* targetName = BaseName(replacement.target);
    const bool exists = fstatat(at, targetName, &info, AT_SYMLINK_NOFOLLOW) == 0;
    // Not a file to replace: renaming over a directory would remove it when
    // empty, over a device would take its node. A read-only file stays as
    // its owner marked it, whoever runs the program, and another user's file
    // in a sticky, world-writable folder stays theirs (MayTake). The file
    // judged here is the one the rename replaces: in such a folder nobody
    // else removes the saving user's or the folder owner's file. One made
    // where none was is judged at the rename (MoveOver), and lends the save
    // nothing, not even its permissions.
    if (exists && (!S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0 ||
                   faccessat(at, targetName, W_OK, AT_EACCESS) != 0 || !MayTake(at, info.st_uid))) {
        close(at);
        return false;
    }

    const std::string start = TemporaryStart(replacement.target);
    replacement.existed = exists;
    replacement.folder = HoldFolder(at);
    // Also where unnamed files are made: a writer killed between naming its
    // file and the rename leaves it too.
    RemoveDeadLeftovers(replacement.folder, start);
    int fd = CreateUnnamed(replacement.folder);
    std::string name;
    if (fd < 0 && (fd = CreateNamed(replacement.folder, start, name)) >= 0)
        replacement.temporary = FolderPart(replacement.target) + name;
    if (fd >= 0) {
        fchmod(fd, exists ? info.st_mode & 07777 : NewFileMode());
        replacement.lock = fcntl(fd, F_DUPFD_CLOEXEC, 0);
        replacement.file = replacement.lock >= 0 ? fdopen(fd, "wb") : nullptr;
    }
    if (replacement.file == nullptr) {
        Finish(replacement, fd >= 0);
        if (fd >= 0) close(fd);
        return false;
    }
    return true;
}

bool CommitReplacement(FileReplacement& replacement) {
    if (replacement.file == nullptr) return false;
    bool written = std::fflush(replacement.file) == 0 && std::ferror(replacement.file) == 0;
    // On the disk before the name moves over: a crash just after the rename
    // must not find an empty file under the old name. A file system that
    // cannot sync at all says so with EINVAL.
    written = written && (fsync(fileno(replacement.file)) == 0 || errno == EINVAL);
    written = std::fclose(replacement.file) == 0 && written;
    replacement.file = nullptr;
    if (written && replacement.temporary.empty()) written = GiveName(replacement);
    const bool renamed = written && MoveOver(replacement);
    const bool durable = renamed && RenameOnDisk(replacement);
    Finish(replacement, !renamed);
    return durable;
}

void AbandonReplacement(FileReplacement& replacement) {
    if (replacement.file != nullptr) std::fclose(replacement.file);
    replacement.file = nullptr;
    if (replacement.folder >= 0) Finish(replacement, true);
}

bool ReplaceFileWith(const char* path, const void* bytes, size_t size) {
    FileReplacement replacement;
    if (!BeginReplacement(replacement, path)) return false;
    if (size != 0 && std::fwrite(bytes, 1, size, replacement.file) != size) {
        AbandonReplacement(replacement);
        return false;
    }
    return CommitReplacement(replacement);
}
