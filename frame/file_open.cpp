#include "frame/file_open.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "frame/gp2x/regular_file.h"

namespace {
// The directory fopen_case lists for path ("." when path names no folder) and
// the name it looks for there.
struct SplitPath {
    std::string directory;
    std::string name;
    bool hasSlash;
};

SplitPath Split(const char* path) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return {".", path, false};
    return {std::string(path, slash), slash + 1, true};
}

// Returns "" when the directory cannot be read, and sets readable accordingly.
std::string FindEntry(const SplitPath& split, bool* readable) {
    DIR* dir = opendir(split.directory.c_str());
    *readable = dir != nullptr;
    if (dir == nullptr) return "";
    std::string found;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, split.name.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    if (found.empty() || !split.hasSlash) return found;
    return split.directory + "/" + found;
}

// A name that names something opens only when that is a regular file, which
// is read first, without waiting; another mode opens it anew.
FILE* OpenFound(const char* path, const char* mode) {
    FILE* file = OpenRegularFile(path);
    if (file == nullptr || std::strcmp(mode, "rb") == 0) return file;
    std::fclose(file);
    return std::fopen(path, mode);
}
}  // namespace

std::string FindCaseVariant(const char* path) {
    bool readable;
    return FindEntry(Split(path), &readable);
}

std::string FindPresent(const char* path, struct stat* info) {
    if (stat(path, info) == 0) return path;
    std::string variant = FindCaseVariant(path);
    return !variant.empty() && stat(variant.c_str(), info) == 0 ? variant : "";
}

bool PathPresent(const char* path) {
    struct stat info;
    return !FindPresent(path, &info).empty();
}

FILE* fopen_case(const char* path, const char* mode) {
    if (FILE* file = OpenFound(path, mode)) return file;
    std::printf("fopen(\"%s\", \"rb\") failed. Mode is %s\n", path, mode);

    SplitPath split = Split(path);
    if (split.hasSlash)
        std::puts("internal error: relative pathname and non-matching case sensitivity");
    bool readable;
    std::string variant = FindEntry(split, &readable);
    if (!readable)
        std::printf("cannot read directory %s - watch case sensitivity for directory names!\n",
                    split.directory.c_str());
    if (!variant.empty()) {
        // A variant that is no file to open (a FIFO, a folder) is no luck.
        FILE* file = OpenFound(variant.c_str(), mode);
        if (file != nullptr)
            std::printf("can open(\"%s\", \"%s\") luckily\n", variant.c_str(), mode);
        return file;
    }

    std::puts("fopen_case - bailing out");
    if (std::strchr(mode, 'w') == nullptr && std::strchr(mode, 'a') == nullptr) return nullptr;
    FILE* file = std::fopen(path, mode);
    std::printf("ok, write mode - simply fopen now (%d)\n", file != nullptr ? 1 : 0);
    return file;
}
