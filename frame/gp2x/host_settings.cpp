/*
 * Fills HostSettings from the GP2X_ environment variables, one reader per field. Each reader
 * treats an unset or empty variable as absent and takes a default. A value it does not know is
 * reported once on standard error, and the default is used. Relative paths are made absolute
 * against the current folder at the moment of reading. Settings() reads once and keeps the result,
 * and callers may change fields in it afterwards.
 */
#include "frame/gp2x/host_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {
// Unset and empty are treated alike: both give null, so callers need only one check before taking
// their default.
const char* Variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != 0 ? value : nullptr;
}

void Complain(const char* name, const char* value) {
    std::fprintf(stderr, "%s=%s is not understood; using the default\n", name, value);
}

// The fallback is also used for unknown values. With DISPLAY set and non-empty it is a window;
// otherwise it is none.
DisplayMode ReadDisplay() {
    const char* display = std::getenv("DISPLAY");
    DisplayMode fallback =
        display != nullptr && display[0] != 0 ? DisplayMode::kWindow : DisplayMode::kNone;
    const char* value = Variable("GP2X_DISPLAY");
    if (value == nullptr) return fallback;
    if (std::strcmp(value, "window") == 0) return DisplayMode::kWindow;
    if (std::strcmp(value, "none") == 0) return DisplayMode::kNone;
    if (std::strcmp(value, "capture") == 0) return DisplayMode::kCapture;
    Complain("GP2X_DISPLAY", value);
    return fallback;
}

int ReadScale() {
    const char* value = Variable("GP2X_SCALE");
    if (value == nullptr) return 2;
    char* end = nullptr;
    long scale = std::strtol(value, &end, 10);
    // A non-zero *end rejects trailing text, so "3x" gives the default of 2, as do "0" and "9".
    if (*end != 0 || scale < 1 || scale > 8) {
        Complain("GP2X_SCALE", value);
        return 2;
    }
    return static_cast<int>(scale);
}

std::vector<unsigned> ReadFrameList() {
    std::vector<unsigned> frames;
    const char* value = Variable("GP2X_CAPTURE_FRAMES");
    if (value == nullptr) return frames;
    const char* at = value;
    // Walks comma-separated decimals, so "1,30,60" gives {1, 30, 60}. A trailing comma ends the
    // loop, while "1,,2" fails at the empty piece and drops the whole list.
    while (*at != 0) {
        char* end = nullptr;
        unsigned long frame = std::strtoul(at, &end, 10);
        if (end == at || (*end != 0 && *end != ',')) {
            Complain("GP2X_CAPTURE_FRAMES", value);
            return {};
        }
        frames.push_back(static_cast<unsigned>(frame));
        at = *end == ',' ? end + 1 : end;
    }
    return frames;
}

ClockMode ReadClock() {
    const char* value = Variable("GP2X_CLOCK");
    if (value == nullptr || std::strcmp(value, "real") == 0) return ClockMode::kReal;
    if (std::strcmp(value, "virtual") == 0) return ClockMode::kVirtual;
    Complain("GP2X_CLOCK", value);
    return ClockMode::kReal;
}

bool ReadTouchscreen() {
    const char* value = Variable("GP2X_MODEL");
    // Unset means F200, so the touchscreen is on by default.
    if (value == nullptr || std::strcmp(value, "F200") == 0) return true;
    if (std::strcmp(value, "F100") == 0) return false;
    Complain("GP2X_MODEL", value);
    return true;
}

std::string ReadInput() {
    const char* value = Variable("GP2X_INPUT");
    if (value == nullptr) return "keyboard";
    // The two keywords are kept as words. Anything else is a script path, fixed now before
    // start-up changes folder.
    if (std::strcmp(value, "keyboard") == 0 || std::strcmp(value, "none") == 0) return value;
    return PathFromHere(value);
}
}  // namespace

HostSettings SettingsFromEnvironment() {
    HostSettings settings;
    settings.display = ReadDisplay();
    settings.scale = ReadScale();
    const char* capture = Variable("GP2X_CAPTURE_DIR");
    settings.captureFolder =
        capture != nullptr ? PathFromHere(capture) : PlatformFolder() + "/capture";
    settings.captureFrames = ReadFrameList();
    const char* log = Variable("GP2X_FRAME_LOG");
    settings.frameLog = log != nullptr ? PathFromHere(log) : "";
    settings.clock = ReadClock();
    settings.input = ReadInput();
    settings.touchscreen = ReadTouchscreen();
    return settings;
}

std::string PathFromHere(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::error_code error;
    std::filesystem::path here = std::filesystem::current_path(error);
    return error ? path : (here / path).string();
}

namespace {
// Read on first use. A namespace-scope object is destroyed after every exit
// handler that the program registers, so termination, which runs as one, can
// still read it.
HostSettings settings;
bool settingsRead = false;
}  // namespace

// Later calls return the same object, so edits persist and later environment changes are not seen.
HostSettings& Settings() {
    if (!settingsRead) {
        settings = SettingsFromEnvironment();
        settingsRead = true;
    }
    return settings;
}
