#include "frame/file_replacement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "frame/file_open.h"

namespace {
// What fopen would give a new file: 0666 less the process's umask.
mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}
}  // namespace

bool BeginReplacement(FileReplacement& replacement, const char* path) {
    replacement.target = path;
    struct stat info;
    if (stat(path, &info) != 0) {
        std::string variant = FindCaseVariant(path);
        if (!variant.empty()) replacement.target = variant;
    }
    replacement.temporary = replacement.target + ".XXXXXX";
    int fd = mkstemp(&replacement.temporary[0]);
    if (fd < 0) return false;
    fchmod(fd, NewFileMode());
    replacement.file = fdopen(fd, "wb");
    if (replacement.file == nullptr) {
        close(fd);
        unlink(replacement.temporary.c_str());
        return false;
    }
    return true;
}

bool CommitReplacement(FileReplacement& replacement) {
    bool written = std::fflush(replacement.file) == 0 && std::ferror(replacement.file) == 0;
    written = std::fclose(replacement.file) == 0 && written;
    replacement.file = nullptr;
    if (written && std::rename(replacement.temporary.c_str(), replacement.target.c_str()) == 0)
        return true;
    unlink(replacement.temporary.c_str());
    return false;
}

void AbandonReplacement(FileReplacement& replacement) {
    if (replacement.file != nullptr) std::fclose(replacement.file);
    replacement.file = nullptr;
    unlink(replacement.temporary.c_str());
}
