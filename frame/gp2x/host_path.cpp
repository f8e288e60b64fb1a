#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "frame/gp2x/host_settings.h"
#include "frame/gp2x/system.h"

namespace {
const char* const kHandheldFolders[] = {"/mnt/", "/usr/gp2x", "/etc/", "/dev/"};

// Filled on first use. A namespace-scope object is destroyed after every
// exit handler that the program registers, so termination, which runs as
// one, can still reach it.
std::string platformFolder;

// The folder of the program's own file; where the system does not say
// which file that is, the current folder, which before start-up is the one
// the program starts in.
std::string ProgramFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? PathFromHere(".") : program.parent_path().string();
}

// HOME, else the home the password database gives the user, as most
// programs take it (a service or a cron job may run without HOME); else the
// program's own folder: a whole path, which start-up's change of the
// current folder does not move.
std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != 0) return home;
    const passwd* user = getpwuid(getuid());
    if (user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] != 0) return user->pw_dir;
    return ProgramFolder();
}

std::string FolderFromEnvironment() {
    const char* root = std::getenv("GP2X_ROOT");
    std::string folder;
    if (root != nullptr && root[0] != 0) {
        folder = PathFromHere(root);
    } else {
        folder = HomeFolder() + "/.local/share/gp2x";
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
