// How the handheld meets the PC: the host settings of the platform layer.
//
// Read once from GP2X_-prefixed environment variables (see the README's
// "Host settings" table). The fields are read again at every use, so a test
// may change them before the device that uses them starts.
#pragma once

#include <string>
#include <vector>

enum class DisplayMode { kNone, kWindow, kCapture };
enum class ClockMode { kReal, kVirtual };

struct HostSettings {
    DisplayMode display;                  // GP2X_DISPLAY: window, none or capture
    int scale;                            // GP2X_SCALE: whole window scale, 1..8
    std::string captureFolder;            // GP2X_CAPTURE_DIR: where capture mode writes
    std::vector<unsigned> captureFrames;  // GP2X_CAPTURE_FRAMES: frames saved as PNG
    std::string frameLog;                 // GP2X_FRAME_LOG: hash of every shown frame
    ClockMode clock;                      // GP2X_CLOCK: real or virtual
    std::string input;                    // GP2X_INPUT: "keyboard", "none" or a script file
    bool touchscreen;                     // GP2X_MODEL: F200 (touchscreen) or F100
};

// The settings of this process, read from the environment on first use.
HostSettings& Settings();

// The settings the environment gives now. Relative paths are taken from the
// current folder now: the engine changes into its own folder at start-up,
// after the screen has read the settings.
HostSettings SettingsFromEnvironment();

// path when it is absolute or empty, else the current folder's path to it.
std::string PathFromHere(const std::string& path);

// The platform folder in which the handheld's own paths lie (GP2X_ROOT, by
// default $HOME/.local/share/gp2x, with the password database's home where
// HOME is unset or empty and the program's own folder without either),
// without a trailing slash. Decided at the first use.
const std::string& PlatformFolder();
