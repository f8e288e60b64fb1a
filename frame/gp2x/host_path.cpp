#include <cstdlib>
#include <cstring>

#include "frame/gp2x/host_settings.h"
#include "frame/gp2x/system.h"

namespace {
const char* const kHandheldFolders[] = {"/mnt/", "/usr/gp2x", "/etc/", "/dev/"};

// Filled on first use. A namespace-scope object is destroyed after every
// exit handler that the program registers, so termination, which runs as
// one, can still reach it.
std::string platformFolder;

std::string FolderFromEnvironment() {
    const char* root = std::getenv("GP2X_ROOT");
    std::string folder;
    if (root != nullptr && root[0] != 0) {
        folder = PathFromHere(root);
    } else {
        const char* home = std::getenv("HOME");
        folder = std::string(home != nullptr ? home : ".") + "/.local/share/gp2x";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}
}  // namespace

const std::string& PlatformFolder() {
    if (platformFolder.empty()) platformFolder = FolderFromEnvironment();
    return platformFolder;
}

std::string HandheldPath(const char* handheldPath) {
    for (const char* prefix : kHandheldFolders)
        if (std::strncmp(handheldPath, prefix, std::strlen(prefix)) == 0)
            return PlatformFolder() + handheldPath;
    return handheldPath;
}
