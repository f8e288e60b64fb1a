#include "frame/gp2x/host_input.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "frame/gp2x/host_clock.h"
#include "frame/gp2x/host_settings.h"
#include "frame/gp2x/presenter.h"

namespace {
struct ScriptLine {
    double ms;
    uint32_t buttons;
    bool touched;
    int x, y;
};

std::vector<ScriptLine> script;
std::string scriptPath;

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

bool ParseButtons(const std::string& text, uint32_t* word) {
    *word = 0;
    if (text == "-") return true;
    if (text.compare(0, 2, "0x") == 0) {
        char* end = nullptr;
        *word = static_cast<uint32_t>(std::strtoul(text.c_str() + 2, &end, 16));
        return end != text.c_str() + 2 && *end == 0;
    }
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
    NoteInputPoll();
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
    NoteInputPoll();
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

// The default calibration maps raw x to (6203 x - 1501397) >> 16 and raw y to
// (16132680 - 4200 y) >> 16; these are the smallest raw x and the largest raw
// y that land on the pixel, clamped to the panel's 12 bits.
TouchSample TouchAtPixel(int x, int y) {
    long rawX = (static_cast<long>(x) * 65536 + 1501397 + 6202) / 6203;
    long rawY = (16132680 - static_cast<long>(y) * 65536) / 4200;
    return TouchSample{1, static_cast<uint16_t>(std::clamp(rawX, 0L, 4095L)),
                       static_cast<uint16_t>(std::clamp(rawY, 0L, 4095L))};
}

bool LoadInputScript(const std::string& path) {
    Settings().input = path;
    scriptPath = path;
    script.clear();
    std::ifstream file(path);
    if (!file) {
        std::fprintf(stderr, "can't read the input script %s\n", path.c_str());
        return false;
    }
    bool good = true;
    std::string text;
    for (int number = 1; std::getline(file, text); ++number) {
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
