#include "frame/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "frame/file_open.h"

namespace {
constexpr char kSuffix[] = ".XXXXXX";
constexpr size_t kSuffixLength = sizeof(kSuffix) - 1;
constexpr size_t kLongestName = 255;  // of one path component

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
}  // namespace

bool BeginReplacement(FileReplacement& replacement, const char* path) {
    replacement.file = nullptr;
    replacement.folder = -1;
    struct stat info;
    const bool exists = FindTarget(path, replacement.target, info);
    // Not a file to replace: renaming over a directory would remove it when
    // empty, over a device would take its node. A read-only file stays as
    // its owner marked it, whoever runs the program.
    if (exists && (!S_ISREG(info.st_mode) || (info.st_mode & 0222) == 0 ||
                   faccessat(AT_FDCWD, replacement.target.c_str(), W_OK, AT_EACCESS) != 0))
        return false;

    // Beside the target, under its name cut so that the suffix still fits.
    std::string name = BaseName(replacement.target);
    if (name.empty()) return false;  // "" or a folder's path names no file
    name.resize(std::min(name.size(), kLongestName - kSuffixLength));
    replacement.temporary = FolderPart(replacement.target) + name + kSuffix;
    int fd = mkostemp(&replacement.temporary[0], O_CLOEXEC);
    if (fd < 0) return false;
    fchmod(fd, exists ? info.st_mode & 07777 : NewFileMode());
    replacement.folder = OpenFolder(FolderPart(replacement.target));
    replacement.file = replacement.folder >= 0 ? fdopen(fd, "wb") : nullptr;
    if (replacement.file == nullptr) {
        close(fd);
        unlink(replacement.temporary.c_str());
        if (replacement.folder >= 0) close(replacement.folder);
        replacement.folder = -1;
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
    const char* temporary = BaseName(replacement.temporary);
    if (written && renameat(replacement.folder, temporary, replacement.folder,
                            BaseName(replacement.target)) == 0) {
        fsync(replacement.folder);  // the rename itself; a folder may refuse
    } else {
        unlinkat(replacement.folder, temporary, 0);
        written = false;
    }
    close(replacement.folder);
    replacement.folder = -1;
    return written;
}

void AbandonReplacement(FileReplacement& replacement) {
    if (replacement.file != nullptr) std::fclose(replacement.file);
    replacement.file = nullptr;
    if (replacement.folder < 0) return;
    unlinkat(replacement.folder, BaseName(replacement.temporary), 0);
    close(replacement.folder);
    replacement.folder = -1;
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
