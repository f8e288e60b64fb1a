/*
 * Lays out a centred gold message box from the message lines and button captions. It then redraws
 * over the grabbed screen every frame until B chooses the focused button or a pointer tap hits
 * one. Button edges are stored in listEntries, so drawing and tap tests use the same positions.
 * Key states are settled before and after the loop, so a button held on entry or exit does not
 * act.
 */
#include "toolkit/list_dialog.h"

#include <algorithm>

#include "frame/frame_command.h"
#include "frame/input_commands.h"
#include "graphics2d/draw_commands.h"
#include "runtime/math_commands.h"
#include "toolkit/key_states.h"
#include "toolkit/pixel_font.h"
#include "toolkit/toolkit.h"
#include "toolkit/widgets.h"

RuntimeArray<ListDialogEntry> listEntries;
double pointerButton1 = 0;
double pointerButton2 = 0;

namespace {
constexpr double kScreenWidth = 320;
constexpr double kScreenHeight = 240;
constexpr double kButtonGap = 5;

double ButtonWidth(const RuntimeString& caption) {
    return 10 + 6.0 * caption.GetLength();
}

ListDialogEntry& Entry(int i) {
    return *listEntries.At(i, 0, 0, 0);
}
}  // namespace

double RunListDialog(RuntimeArray<RuntimeString>& lines, RuntimeArray<RuntimeString>& buttons,
                     const RuntimeString& title, double fill) {
    WaitAllKeysUp();
    int n = buttons.dim0;
    int last = n - 1;
    listEntries.Redimension(n, 0, 0, 0);

    // The row of buttons, 5 pixels apart, centred on x = 160.
    double total = 0;
    for (int i = 0; i < n; ++i) total += ButtonWidth(*buttons.At(i, 0, 0, 0));
    // With buttons "OK" and "Cancel", widths are 22 and 46, or 73 with one gap, so left = (320 -
    // 73) / 2 = 123.5 and the second button starts at 150.5.
    double left = (kScreenWidth - (kButtonGap * last + total)) / 2;
    for (int i = 0; i < n; ++i) {
        ListDialogEntry& entry = Entry(i);
        entry.caption = *buttons.At(i, 0, 0, 0);
        entry.left = left;
        entry.right = left + ButtonWidth(entry.caption);
        left = entry.right + kButtonGap;
    }

    int lineCount = lines.dim0;
    double longest = 0;
    for (int j = 0; j < lineCount; ++j)
        longest = std::max(longest, static_cast<double>(lines.At(j, 0, 0, 0)->GetLength()));
    // A box too wide for the screen is clipped to 319 at x = 0 instead of being centred.
    double width = 6 * longest + 10;
    double x1 = 0;
    if (width > kScreenWidth)
        width = kScreenWidth - 1;
    else
        x1 = (kScreenWidth - width) / 2;
    double x2 = x1 + width;
    // Three lines give height 90, y1 = 75, y2 = 165 and buttons at y = 140.
    double height = 10.0 * lineCount + 60;
    double y1 = (kScreenHeight - height) / 2;
    double y2 = y1 + height;
    double buttonY = y2 - 25;

    ClearKeyStates();
    double result = 0;
    double focus = 0;
    bool running = true;
    while (running) {
        UpdateKeyStates();
        double pointerX = 0, pointerY = 0;
        if (pointerEnabled == 1) {
            // Reset every frame so that a press read in an earlier frame does not count as a tap.
            pointerButton1 = 0;
            POINTERSTATE(pointerX, pointerY, pointerButton1, pointerButton2);
        }
        BLITSPRITE(grabSpriteId, 0, 0);
        DrawWindowGold(x1, y1, x2, y2, title, fill);
        for (int i = 0; i < n; ++i)
            DrawButtonGold(Entry(i).left, buttonY, i == focus ? kButtonFocused : kButtonNormal,
                           Entry(i).caption);
        for (int j = 0; j < lineCount; ++j)
            DrawPixelText(*lines.At(j, 0, 0, 0), x1 + 5, y1 + 20 + 10.0 * j, 6, 8, 0, 0, 0, 0);
        FINISHFRAME();

        if (pointerEnabled == 1 && pointerButton1 == 1) {
            for (int i = 0; i < n; ++i) {
                // Tests a 2 by 2 box at the pointer against each button's 18-high box; the first
                // button hit wins.
                if (BOXESOVERLAP(pointerX, pointerY, 2, 2, Entry(i).left, buttonY,
                                 ButtonWidth(Entry(i).caption), 18) != 0) {
                    result = i;
                    running = false;
                    break;
                }
            }
        }
        // Only Pressed counts here, so each press moves the focus once, however long it is held.
        if (GetKeyState(kPadLeft) == kKeyStatePressed) focus = focus - 1 < 0 ? last : focus - 1;
        if (GetKeyState(kPadRight) == kKeyStatePressed) focus = focus + 1 >= n ? 0 : focus + 1;
        if (GetKeyState(kPadB) == kKeyStatePressed) {
            result = focus;
            break;
        }
    }

    // The button that closed the dialog must not act on the screen behind it.
    WaitAllKeysUp();
    ClearKeyStates();
    if (pointerEnabled == 1) WaitPointerRelease();
    return result;
}
