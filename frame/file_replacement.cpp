#include "frame/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame/file_open.h"

namespace {
// A temporary file's name is its target's, the mark and six characters that
// mkostemp picks. The mark keeps a person's own "scores.lvl.backup" from ever
// looking like one.
constexpr char kMark[] = ".~";
constexpr char kRandomPart[] = "XXXXXX";
constexpr char kRandomCharacters[] =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kRandomLength = sizeof(kRandomPart) - 1;
constexpr size_t kSuffixLength = sizeof(kMark) - 1 + kRandomLength;
constexpr size_t kLongestName = 255;  // of one path component
// Each try is lost only to another save of the same target at that moment.
constexpr int kCreateTries = 8;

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

int OpenFolder(const std::string& folderPart) {
    const char* name = folderPart.empty() ? "." : folderPart.c_str();
    int fd = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that may be written but not listed still takes the rename.
    return fd >= 0 ? fd : open(name, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// Where a link that leads to no file yet would put it, followed link by
// link (a relative one from its own folder); path itself when it is no link,
// "" for links that go round in a circle.
std::string LinkDestination(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link;
        if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
        std::vector<char> to(static_cast<size_t>(link.st_size) + 1);
        ssize_t length = readlink(path.c_str(), to.data(), to.size());
        if (length <= 0 || static_cast<size_t>(length) >= to.size()) return "";
        std::string next(to.data(), static_cast<size_t>(length));
        path = next[0] == '/' ? next : FolderPart(path) + next;
    }
    return "";
}

// Which file path names for writing, and its state when it exists.
bool FindTarget(const char* path, std::string& target, struct stat& info) {
    target = FindPresent(path, &info);
    if (target.empty()) {
        target = LinkDestination(path);
        return false;
    }
    struct stat link;
    if (lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    return true;
}

// The name of target's temporary files up to their random part: its name,
// cut so that the suffix still fits, and the mark. "" when target names no
// file.
std::string TemporaryStart(const std::string& target) {
    std::string name = BaseName(target);
    if (name.empty()) return "";
    name.resize(std::min(name.size(), kLongestName - kSuffixLength));
    return name + kMark;
}

// Whether name is one that mkostemp gives for start: start and six of its
// characters, no more.
bool IsTemporaryName(const char* name, const std::string& start) {
    if (std::strncmp(name, start.c_str(), start.size()) != 0) return false;
    const char* random = name + start.size();
    return std::strlen(random) == kRandomLength &&
           std::strspn(random, kRandomCharacters) == kRandomLength;
}

// Every writer holds a lock on its temporary file from its creation until
// the file is renamed or removed, so a temporary file of the same target
// whose lock can be taken was left by a writer that died. Only regular files
// are taken, never through a link, and only while still under the name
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
        if (!IsTemporaryName(entry->d_name, start)) continue;
        // Not waiting on a pipe of that name; a writer's file may have no
        // read permission, as its target may not.
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        int fd = openat(folder, entry->d_name, O_RDONLY | kFlags);
        if (fd < 0) fd = openat(folder, entry->d_name, O_WRONLY | kFlags);
        if (fd < 0) continue;
        struct stat opened, named;
        if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            fstatat(folder, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
            unlinkat(folder, entry->d_name, 0);
        close(fd);
    }
    closedir(dir);
}

// Creates a temporary file under start and six random characters, locked;
// -1 when none can be created. Another save of the target may find a file
// just made, before its lock, take it for a dead writer's and remove it:
// then this one is made again.
int CreateTemporary(std::string& path, const std::string& start) {
    for (int tries = 0; tries < kCreateTries; ++tries) {
        path = start + kRandomPart;
        int fd = mkostemp(&path[0], O_CLOEXEC);
        if (fd < 0) return -1;
        // A file system without locks leaves every temporary file alone.
        struct stat info;
        if ((flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK) &&
            fstat(fd, &info) == 0 && info.st_nlink > 0)
            return fd;
        close(fd);
    }
    return -1;
}

// Removes the temporary file when asked, and only then lets go of its lock
// and of the folder.
void Finish(FileReplacement& replacement, bool remove) {
    if (remove) unlinkat(replacement.folder, BaseName(replacement.temporary), 0);
    if (replacement.lock >= 0) close(replacement.lock);
    close(replacement.folder);
    replacement.lock = -1;
    replacement.folder = -1;
}
}  // namespace

bool BeginReplacement(FileReplacement& replacement, const char* path) {
    replacement.file = nullptr;
    replacement.folder = -1;
    replacement.lock = -1;
    struct stat info;
    const bool exists = FindTarget(path, replacement.target, info);
    // Not a file to replace: renaming over a directory would remove it when
    // empty, over a device would take its node. A read-only file stays as
    // its owner marked it, whoever runs the program.
    if (exists && (!S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0 ||
                   faccessat(AT_FDCWD, replacement.target.c_str(), W_OK, AT_EACCESS) != 0))
        return false;

    const std::string start = TemporaryStart(replacement.target);
    if (start.empty()) return false;  // "" or a folder's path names no file
    replacement.folder = OpenFolder(FolderPart(replacement.target));
    if (replacement.folder < 0) return false;
    RemoveDeadLeftovers(replacement.folder, start);
    int fd = CreateTemporary(replacement.temporary, FolderPart(replacement.target) + start);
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
    written = written && renameat(replacement.folder, BaseName(replacement.temporary),
                                  replacement.folder, BaseName(replacement.target)) == 0;
    if (written) fsync(replacement.folder);  // the rename itself; a folder may refuse
    Finish(replacement, !written);
    return written;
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
