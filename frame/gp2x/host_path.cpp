#include "frame/gp2x/host_path.h"

#include <cstdlib>
#include <cstring>

namespace {
const char* const kHandheldFolders[] = {"/mnt/", "/usr/gp2x", "/etc/", "/dev/"};

std::string FolderFromEnvironment() {
    const char* root = std::getenv("GP2X_ROOT");
    std::string folder;
    if (root != nullptr && root[0] != 0) {
        folder = root;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home != nullptr ? home : ".") + "/.local/share/gp2x";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}
}  // namespace

const std::string& PlatformFolder() {
    // Never destroyed: termination runs as an exit handler and still needs it.
    static const std::string& folder = *new std::string(FolderFromEnvironment());
    return folder;
}

std::string HostPath(const char* handheldPath) {
    for (const char* prefix : kHandheldFolders)
        if (std::strncmp(handheldPath, prefix, std::strlen(prefix)) == 0)
            return PlatformFolder() + handheldPath;
    return handheldPath;
}
