// Where the handheld's own absolute paths live on the PC.
//
// The engine keeps the handheld's paths ("/mnt/sd/", "/usr/gp2x",
// "/etc/pointercal", "/dev/GPIO", ...). On a PC they resolve inside one
// platform folder, so that nothing needs root and tests never touch the real
// /mnt, /etc or /dev. The folder is GP2X_ROOT, by default
// $HOME/.local/share/gp2x.
#pragma once

#include <string>

// The platform folder, without a trailing slash.
const std::string& PlatformFolder();

// handheldPath itself when it is not one of the handheld's folders, else the
// same path inside the platform folder.
std::string HostPath(const char* handheldPath);
