#include "frame/gp2x/host_input.h"

#include <SDL.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "frame/gp2x/host_clock.h"
#include "frame/gp2x/host_settings.h"
#include "frame/gp2x/presenter.h"
#include "frame/gp2x/regular_file.h"
#include "frame/gp2x/system.h"

namespace {
struct ScriptLine {
    double ms;
    uint32_t buttons;
    bool touched;
    int x, y;
};

std::vector<ScriptLine> script;
std::string scriptPath;       // the file script was read from
bool scriptReadable = false;  // whether that file could be read at all

struct NamedButton {
    const char* name;
    uint32_t bits;
};
const NamedButton kButtonNames[] = {
    {"UP", kButtonUp},
    {"DOWN", kButtonDown},
    {"LEFT", kButtonLeft},
    {"RIGHT", kButtonRight},
    {"UPLEFT", kButtonUpLeft},
    {"UPRIGHT", kButtonUpRight},
    {"DOWNLEFT", kButtonDownLeft},
    {"DOWNRIGHT", kButtonDownRight},
    {"PUSH", kButtonPush},
    {"START", kButtonStart},
    {"SELECT", kButtonSelect},
    {"L", kButtonL},
    {"R", kButtonR},
    {"A", kButtonA},
    {"B", kButtonB},
    {"X", kButtonX},
    {"Y", kButtonY},
    {"VOLUP", kButtonVolUp},
    {"VOLDOWN", kButtonVolDown},
};

// The hex digits after "0x": at least one, and no more than 32 bits' worth
// besides leading zeros. A sign or a longer number is no button word.
bool ParseButtonWord(const std::string& digits, uint32_t* word) {
    if (digits.empty() || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    size_t first = digits.find_first_not_of('0');
    if (first != std::string::npos && digits.size() - first > 8) return false;
    *word = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 16));
    return true;
}

bool ParseButtons(const std::string& text, uint32_t* word) {
    *word = 0;
    if (text == "-") return true;
    if (text.compare(0, 2, "0x") == 0) return ParseButtonWord(text.substr(2), word);
    std::stringstream names(text);
    std::string name;
    while (std::getline(names, name, '+')) {
        auto found = std::find_if(std::begin(kButtonNames), std::end(kButtonNames),
                                  [&](const NamedButton& b) { return name == b.name; });
        if (found == std::end(kButtonNames)) return false;
        *word |= found->bits;
    }
    return !text.empty() && text.back() != '+';
}

// One script line into entry; an empty or comment line gives false with an
// empty fault, a bad one false with the fault.
bool ParseLine(std::string text, ScriptLine* entry, const char** fault) {
    *fault = "";
    text = text.substr(0, text.find('#'));
    std::istringstream words(text);
    std::string buttons, touch, extra;
    if (!(words >> entry->ms)) {
        words.clear();
        std::string any;
        if (words >> any) *fault = "no time in milliseconds";
        return false;
    }
    if (!(words >> buttons) || !ParseButtons(buttons, &entry->buttons)) {
        *fault = "bad buttons";
        return false;
    }
    entry->touched = false;
    if (words >> touch) {
        if (touch != "touch" || !(words >> entry->x >> entry->y)) {
            *fault = "expected touch <x> <y>";
            return false;
        }
        entry->touched = true;
    }
    if (words >> extra) {
        *fault = "text after the line's end";
        return false;
    }
    return true;
}

const ScriptLine* ScriptNow() {
    double now = HostClockMilliseconds();
    auto after = std::upper_bound(script.begin(), script.end(), now,
                                  [](double t, const ScriptLine& line) { return t < line.ms; });
    return after == script.begin() ? nullptr : &*(after - 1);
}

// The touch panel's calibration as the engine reads it from
// "/etc/pointercal" when it opens the panel.
constexpr int32_t kDefaultCalibration[7] = {6203, 0, -1501397, 0, -4200, 16132680, 65536};
int32_t calibration[7] = {6203, 0, -1501397, 0, -4200, 16132680, 65536};

// The engine's view of a raw value on one axis: (offset + scale x raw) /
// divisor, the sum wrapping in 32 bits and a divisor of 65536 a shift. No
// divisor places nothing; any raw value will do then.
int64_t CalibratedPixel(int32_t offset, int32_t scale, int raw) {
    int32_t scaled = offset + scale * raw;
    int32_t divisor = calibration[6];
    if (divisor == 65536) return scaled >> 16;
    return divisor == 0 ? 0 : int64_t{scaled} / divisor;
}

uint16_t RawForPixel(int pixel, int32_t offset, int32_t scale) {
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int raw = 0; raw < 4096 && bestDistance != 0; ++raw) {
        int64_t distance = std::llabs(CalibratedPixel(offset, scale, raw) - pixel);
        if (distance < bestDistance) {
            best = raw;
            bestDistance = distance;
        }
    }
    return static_cast<uint16_t>(best);
}

// The last pixel asked for: a held touch is read many times a frame.
struct TouchMemo {
    bool valid;
    int x, y;
    TouchSample sample;
};
TouchMemo touchMemo = {false, 0, 0, TouchSample{0, 0, 0}};

// A script larger than this is no script a person wrote or recorded (a
// state for every frame of an hour is a few MB), and reading it whole would
// fill the memory and hold start-up, where stop requests are not polled.
constexpr size_t kScriptMaximumBytes = size_t{16} << 20;

// The whole of a script file. Only a regular file is read: a FIFO nobody
// writes would hold the program in open() where not even a stop request
// reaches it, and a folder or a device is no script. The read counts what
// it got rather than trusting the file's size, so that a file that grows
// while it is read is refused too.
bool ReadScriptText(const std::string& path, std::string* text) {
    const char* why = nullptr;
    if (std::FILE* file = OpenRegularFile(path.c_str())) {
        char buffer[4096];
        size_t count;
        while (text->size() <= kScriptMaximumBytes &&
               (count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text->append(buffer, count);
        if (std::ferror(file) != 0)
            why = std::strerror(errno);
        else if (text->size() > kScriptMaximumBytes)
            why = "larger than 16 MiB";
        std::fclose(file);
    } else {
        const int error = errno;
        struct stat info;
        why = stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode) ? "not a regular file"
                                                                       : std::strerror(error);
    }
    if (why != nullptr)
        std::fprintf(stderr, "can't read the input script %s: %s\n", path.c_str(), why);
    return why == nullptr;
}

enum class Source { kNone, kKeyboard, kScript };

Source CurrentSource() {
    const std::string& input = Settings().input;
    if (input == "none") return Source::kNone;
    if (input == "keyboard") return WindowOpen() ? Source::kKeyboard : Source::kNone;
    if (input != scriptPath) LoadInputScript(input);
    return Source::kScript;
}

// Two arrows together make the diagonal contact, as a tilted stick does.
uint32_t StickFromArrows(bool up, bool down, bool left, bool right) {
    if (up && left) return kButtonUpLeft;
    if (up && right) return kButtonUpRight;
    if (down && left) return kButtonDownLeft;
    if (down && right) return kButtonDownRight;
    return (up ? kButtonUp : 0) | (down ? kButtonDown : 0) | (left ? kButtonLeft : 0) |
           (right ? kButtonRight : 0);
}

uint32_t KeyboardWord() {
    PumpWindowEvents();
    const Uint8* keys = SDL_GetKeyState(nullptr);
    static const struct {
        SDLKey key;
        uint32_t bits;
    } kKeyMap[] = {
        {SDLK_a, kButtonA},           {SDLK_b, kButtonB},
        {SDLK_x, kButtonX},           {SDLK_y, kButtonY},
        {SDLK_l, kButtonL},           {SDLK_r, kButtonR},
        {SDLK_RETURN, kButtonStart},  {SDLK_TAB, kButtonSelect},
        {SDLK_SPACE, kButtonPush},    {SDLK_PLUS, kButtonVolUp},
        {SDLK_EQUALS, kButtonVolUp},  {SDLK_KP_PLUS, kButtonVolUp},
        {SDLK_MINUS, kButtonVolDown}, {SDLK_KP_MINUS, kButtonVolDown},
    };
    uint32_t word = StickFromArrows(keys[SDLK_UP] != 0, keys[SDLK_DOWN] != 0, keys[SDLK_LEFT] != 0,
                                    keys[SDLK_RIGHT] != 0);
    for (const auto& entry : kKeyMap)
        if (keys[entry.key] != 0) word |= entry.bits;
    return word;
}
}  // namespace

uint32_t ReadButtonWord() {
    NoteDeviceRead();
    switch (CurrentSource()) {
        case Source::kKeyboard:
            return KeyboardWord();
        case Source::kScript: {
            const ScriptLine* line = ScriptNow();
            return line != nullptr ? line->buttons : 0;
        }
        case Source::kNone:
            break;
    }
    return 0;
}

TouchSample ReadTouchSample() {
    NoteDeviceRead();
    switch (CurrentSource()) {
        case Source::kKeyboard: {
            PumpWindowEvents();
            int x = 0, y = 0;
            if ((SDL_GetMouseState(&x, &y) & SDL_BUTTON(1)) == 0) break;
            int scale = Settings().scale;
            return TouchAtPixel(x / scale, y / scale);
        }
        case Source::kScript: {
            const ScriptLine* line = ScriptNow();
            if (line == nullptr || !line->touched) break;
            return TouchAtPixel(line->x, line->y);
        }
        case Source::kNone:
            break;
    }
    return TouchSample{0, 0, 0};
}

bool TouchscreenPresent() {
    return Settings().touchscreen;
}

void LoadTouchCalibration() {
    std::copy(std::begin(kDefaultCalibration), std::end(kDefaultCalibration), calibration);
    std::FILE* file = OpenRegularFile(HandheldPath("/etc/pointercal").c_str());
    if (file == nullptr) return;
    char text[201];
    size_t count = std::fread(text, 1, 200, file);
    text[count] = 0;
    std::fclose(file);
    char* rest = nullptr;
    int n = 0;
    for (char* token = strtok_r(text, " ", &rest); token != nullptr && n < 7;
         token = strtok_r(nullptr, " ", &rest))
        calibration[n++] = static_cast<int32_t>(
            std::clamp<long>(std::strtol(token, nullptr, 10), INT32_MIN, INT32_MAX));
    touchMemo.valid = false;
}

// For each axis the raw value whose calibrated pixel is the asked one, or
// the nearest to it where the calibration reaches no raw value for it, from
// the panel's 12 bits.
TouchSample TouchAtPixel(int x, int y) {
    if (!touchMemo.valid || touchMemo.x != x || touchMemo.y != y) {
        touchMemo = {true, x, y,
                     TouchSample{1, RawForPixel(x, calibration[2], calibration[0]),
                                 RawForPixel(y, calibration[5], calibration[4])}};
    }
    return touchMemo.sample;
}

bool LoadInputScript(const std::string& path) {
    Settings().input = path;
    scriptPath = path;
    script.clear();
    std::string whole;
    scriptReadable = ReadScriptText(path, &whole);
    if (!scriptReadable) return false;
    std::istringstream lines(whole);
    bool good = true;
    std::string text;
    for (int number = 1; std::getline(lines, text); ++number) {
        ScriptLine entry;
        const char* fault = "";
        if (ParseLine(text, &entry, &fault)) {
            if (script.empty() || entry.ms >= script.back().ms) {
                script.push_back(entry);
                continue;
            }
            fault = "time goes down";
        }
        if (fault[0] == 0) continue;
        std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), number, fault);
        good = false;
    }
    return good;
}

bool OpenInputSource() {
    return CurrentSource() != Source::kScript || scriptReadable;
}
