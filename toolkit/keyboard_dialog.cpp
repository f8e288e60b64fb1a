/*
 * Builds the on-screen keyboard from a fixed table into keyboardKeys and runs it as a modal loop.
 * FillKeyboardLayout must run first, since every draw, move and choice reads the key records
 * through Key. Each frame, RunKeyboardDialog updates the key states and KeyboardRun::Draw paints
 * the background, window, text field and keys. After the frame is shown, Move steps the cursor,
 * and Choose acts on the focused key while B is held. Cursor, shift state and typed text live in
 * KeyboardRun for one run.
 */
#include "toolkit/keyboard_dialog.h"

#include "frame/frame_command.h"
#include "graphics2d/draw_commands.h"
#include "runtime/string_operators.h"
#include "runtime/text_commands.h"
#include "toolkit/key_states.h"
#include "toolkit/pixel_font.h"
#include "toolkit/shapes.h"
#include "toolkit/text_utilities.h"
#include "toolkit/toolkit.h"
#include "toolkit/widgets.h"

RuntimeArray<KeyboardKey> keyboardKeys;

namespace {
constexpr int kKeyCount = 58;
constexpr double kOriginX = 22;
constexpr double kOriginY = 134;
constexpr double kSpaceLimit = 40;

enum SpecialKey {
    // Indices into kLayout of the keys that have their own actions; they must match the table
    // order.
    kDelete = 13,
    kEscape = 14,
    kCapsLockKey = 28,
    kEnter = 39,
    kLeftShift = 40,
    kRightShift = 50,
    kSpace = 53,
};

struct KeyRow {
    const char* caption;
    const char* shiftCaption;  // nullptr: the same as caption
    double x, y, enabledPlain, enabledShifted, upKey, downKey;
};

const char kBackslash[] = {92, 0};
const char kDoubleQuote[] = {34, 0};
const char kLeftShiftCaption[] = "Shift ";
const char kTabCaption[] = "Tab   ";

// One row per key, in cursor order: left and right step through this order with wrap, while upKey
// and downKey are indices of the keys above and below. x and y are offsets from (kOriginX,
// kOriginY), with rows 20 apart.
const KeyRow kLayout[kKeyCount] = {
    {kBackslash, "|", 0, 0, 0, 0, 51, 14},
    {"1", "!", 19, 0, 1, 0, 52, 15},
    {"2", kDoubleQuote, 38, 0, 1, 0, 53, 16},
    {"3", "#", 57, 0, 1, 0, 53, 17},
    {"4", "$", 76, 0, 1, 0, 53, 18},
    {"5", "%", 95, 0, 1, 0, 53, 19},
    {"6", "&", 114, 0, 1, 0, 53, 20},
    {"7", "@", 133, 0, 1, 0, 53, 21},
    {"8", "(", 152, 0, 1, 0, 53, 22},
    {"9", ")", 171, 0, 1, 0, 53, 23},
    {"0", "=", 190, 0, 1, 0, 54, 24},
    {"?", "'", 209, 0, 0, 0, 55, 25},
    {"[", "^", 228, 0, 0, 0, 56, 26},
    {"del", nullptr, 247, 0, 1, 1, 57, 27},
    {"Esc", nullptr, 0, 20, 1, 1, 0, 28},
    {"a", "A", 31, 20, 1, 1, 1, 29},
    {"b", "B", 50, 20, 1, 1, 2, 30},
    {"c", "C", 69, 20, 1, 1, 3, 31},
    {"d", "D", 88, 20, 1, 1, 4, 32},
    {"e", "E", 107, 20, 1, 1, 5, 33},
    {"f", "F", 126, 20, 1, 1, 6, 34},
    {"g", "G", 145, 20, 1, 1, 7, 35},
    {"h", "H", 164, 20, 1, 1, 8, 36},
    {"i", "I", 183, 20, 1, 1, 9, 37},
    {"j", "J", 202, 20, 1, 1, 10, 38},
    {"]", nullptr, 221, 20, 0, 0, 11, 39},
    {"{", nullptr, 240, 20, 0, 0, 12, 39},
    {"}", nullptr, 259, 20, 0, 0, 13, 39},
    {"CapsL", nullptr, 0, 40, 1, 1, 14, 40},
    {"k", "K", 43, 40, 1, 1, 15, 41},
    {"l", "L", 62, 40, 1, 1, 16, 42},
    {"m", "M", 81, 40, 1, 1, 17, 43},
    {"n", "N", 100, 40, 1, 1, 18, 44},
    {"o", "O", 119, 40, 1, 1, 19, 45},
    {"p", "P", 138, 40, 1, 1, 20, 46},
    {"q", "Q", 157, 40, 1, 1, 21, 47},
    {"r", "R", 176, 40, 1, 1, 22, 48},
    {"s", "S", 195, 40, 1, 1, 23, 49},
    {"-", "_", 214, 40, 0, 1, 24, 50},
    {"Enter", nullptr, 235, 40, 1, 1, 26, 50},
    {kLeftShiftCaption, nullptr, 0, 60, 1, 1, 28, 52},
    {"t", "T", 49, 60, 1, 1, 29, 53},
    {"u", "U", 68, 60, 1, 1, 30, 53},
    {"v", "V", 87, 60, 1, 1, 31, 53},
    {"w", "W", 106, 60, 1, 1, 32, 53},
    {"x", "X", 125, 60, 1, 1, 33, 53},
    {"y", "Y", 144, 60, 1, 1, 34, 53},
    {"z", "Z", 163, 60, 1, 1, 35, 53},
    {",", ";", 182, 60, 0, 0, 36, 54},
    {".", ":", 201, 60, 0, 0, 37, 55},
    {"Shift  ", nullptr, 223, 60, 1, 1, 39, 56},
    {"<", nullptr, 0, 80, 0, 0, 40, 0},
    {">", nullptr, 19, 80, 0, 0, 40, 1},
    {"          space          ", nullptr, 38, 80, 1, 1, 43, 6},
    {"+", nullptr, 202, 80, 0, 0, 48, 10},
    {"-", nullptr, 221, 80, 0, 0, 49, 11},
    {"/", nullptr, 240, 80, 0, 0, 50, 12},
    {"*", nullptr, 259, 80, 0, 0, 50, 13},
};

// Keys not listed here append their caption in Choose; the listed ones only run their case in the
// switch.
bool IsCharacterKey(int k) {
    return k != kDelete && k != kEscape && k != kCapsLockKey && k != kEnter && k != kLeftShift &&
           k != kRightShift && k != kSpace;
}

// Truncates a double cursor or index toward zero before the lookup.
KeyboardKey& Key(double k) {
    return *keyboardKeys.At(TruncateToInt(k), 0, 0, 0);
}

// Both captions are set, so the key shows the same text in every shift state.
void SetLeftShiftCaption(const char* caption) {
    Key(kLeftShift).caption = caption;
    Key(kLeftShift).shiftCaption = caption;
}

// Paces repeats: an action taken while a button stays held waits keyRepeatDelay before the next
// frame.
void RepeatWait() {
    WaitMilliseconds(keyRepeatDelay);
}

// Only Held counts, not Pressed, so a press acts from its second update onward and again after
// each repeat wait.
bool Held(double code) {
    return GetKeyState(code) == kKeyStateHeld;
}

// One run's state.
struct KeyboardRun {
    KeyboardRun(double restricted, double maximumLength, double tabKey, double classicTheme)
        : restricted(restricted),
          maximumLength(maximumLength),
          tabKey(tabKey),
          classicTheme(classicTheme) {}

    double restricted, maximumLength, tabKey, classicTheme;
    RuntimeString text;
    RuntimeString result;
    // The cursor starts on key 15, the "a" key.
    double cursor = 15;
    double length = 0;
    // Starting at shift once makes the first typed character use its shifted caption.
    double shift = kShiftOnce;
    bool running = true;

    bool Enabled(const KeyboardKey& key) const {
        return (shift == 0 && key.enabledPlain != 0) || (shift != 0 && key.enabledShifted != 0);
    }
    // Only restricted mode, exactly 1, greys out keys; in any other mode every key is drawn
    // normally and types.
    bool Disabled(const KeyboardKey& key) const { return restricted == 1 && !Enabled(key); }

    void Draw() const {
        bool classic = classicTheme != 0;
        auto drawButton = classic ? DrawButtonClassic : DrawButtonGold;
        // The grabbed screen is blitted first, so each frame repaints the dialog over a clean
        // background.
        BLITSPRITE(grabSpriteId, 0, 0);
        (classic ? DrawWindowClassic : DrawWindowGold)(15, 100, 304, 239, "",
                                                       classic ? 16777215 : 255);
        DrawBevelBox(22, 108, 297, 128, 9868950, 16448250, 0);
        DrawPixelText(text, 25, 114, 6, 8, 0, 0, 0, classic ? 16777215 : 65280);
        // The cursor bar under the text moves 6 pixels per character; at length 3 it starts at x =
        // 43.
        FILLBOX(25 + 6 * length, 120, 6, 3, 16777215);
        auto drawKey = [&](int k, double state, double disabledState) {
            const KeyboardKey& key = Key(k);
            drawButton(kOriginX + key.x, kOriginY + key.y, Disabled(key) ? disabledState : state,
                       ChooseText(key.caption, key.shiftCaption, shift));
        };
        for (int k = 0; k < kKeyCount; ++k) drawKey(k, kButtonNormal, kButtonDisabled);
        // The focused key is drawn a second time, on top, in its focused look.
        drawKey(TruncateToInt(cursor), kButtonFocused, kButtonDisabledFocused);
    }

    void Move() {
        if (Held(kPadLeft)) {
            // Left from key 0 wraps to key 57, and right from key 57 wraps to 0.
            cursor = cursor - 1 < 0 ? kKeyCount - 1 : cursor - 1;
            RepeatWait();
        }
        if (Held(kPadRight)) {
            cursor = cursor + 1 > kKeyCount - 1 ? 0 : cursor + 1;
            RepeatWait();
        }
        // More than one direction can act in the same frame, each with its own wait.
        if (Held(kPadUp)) {
            cursor = Key(cursor).upKey;
            RepeatWait();
        }
        if (Held(kPadDown)) {
            cursor = Key(cursor).downKey;
            RepeatWait();
        }
    }

    void Choose() {
        int k = TruncateToInt(cursor);
        const KeyboardKey& key = Key(k);
        // In restricted mode a disabled key types nothing and skips this wait, but its case in the
        // switch below still runs.
        if (restricted != 1 || Enabled(key)) {
            if (IsCharacterKey(k) && length < maximumLength) {
                text.Append(ChooseText(key.caption, key.shiftCaption, shift));
                // Shift once falls back to off after one character; caps lock stays on.
                if (shift == kShiftOnce) shift = kShiftOff;
                length += 1;
            }
            RepeatWait();
        }
        switch (k) {
            case kDelete:
                if (length > 0) {
                    length -= 1;
                    // length drops first, so the slice uses the count after removal: with 3
                    // characters typed it becomes TEXTSLICE(text, 0, 2).
                    text = TEXTSLICE(text, 0, length);
                }
                break;
            // result is never set on this path, so Escape returns an empty string.
            case kEscape:
                running = false;
                break;
            case kCapsLockKey:
                // Caps lock is switched on only from off; from shift once or caps lock this turns
                // shift off.
                shift = shift == kShiftOff ? kCapsLock : kShiftOff;
                break;
            case kEnter:
                result = text;
                running = false;
                break;
            case kLeftShift:
                // While the key carries the tab caption it does nothing.
                if (tabKey != 1) shift = kShiftOnce;
                break;
            case kRightShift:
                shift = kShiftOnce;
                break;
            case kSpace:
                // The fixed limit, not the maximum length.
                if (length < kSpaceLimit) {
                    text.Append(" ");
                    // Spaces count toward length, so they can take it past maximumLength; after
                    // that no character key types.
                    length += 1;
                }
                break;
            default:
                break;
        }
        // This wait follows every choice, so a key that types waits twice.
        RepeatWait();
    }
};

// No button still held from before may act, in the dialog or after it.
void SettleKeys() {
    WaitAllKeysUp();
    ClearKeyStates();
}
}  // namespace

// keyboardKeys must already hold at least 58 records, since Key indexes it directly.
void FillKeyboardLayout() {
    for (int k = 0; k < kKeyCount; ++k) {
        const KeyRow& row = kLayout[k];
        KeyboardKey& key = Key(k);
        key.caption = row.caption;
        // A missing shift caption is replaced by the plain one, so both fields are always set.
        key.shiftCaption = row.shiftCaption != nullptr ? row.shiftCaption : row.caption;
        key.x = row.x;
        key.y = row.y;
        key.enabledPlain = row.enabledPlain;
        key.enabledShifted = row.enabledShifted;
        key.upKey = row.upKey;
        key.downKey = row.downKey;
    }
}

RuntimeString RunKeyboardDialog(double restricted, double maximumLength, double tabKey,
                                double classicTheme) {
    KeyboardRun run(restricted, maximumLength, tabKey, classicTheme);
    // The tab caption is set only for this run and restored after it, so the shared key record
    // holds the plain Shift caption outside the dialog.
    if (tabKey == 1) SetLeftShiftCaption(kTabCaption);
    // Settling before the loop stops the B press that opened the dialog from choosing a key.
    SettleKeys();
    while (run.running) {
        UpdateKeyStates();
        run.Draw();
        FINISHFRAME();
        run.Move();
        // Choose runs after Move, so it acts on the key the cursor reached in this frame.
        if (Held(kPadB)) run.Choose();
    }
    if (tabKey == 1) SetLeftShiftCaption(kLeftShiftCaption);
    SettleKeys();
    return run.result;
}
