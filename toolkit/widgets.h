// Push buttons and windows in the grey classic theme and the gold theme.
// They only draw: no state, no input. Positions are relative to the draw
// area, colours 0x00BBGGRR.
#pragma once

#include "runtime/runtime_string.h"

// Button states.
constexpr double kButtonNormal = 0;
constexpr double kButtonFocused = 1;
constexpr double kButtonAlternate = 2;
constexpr double kButtonDisabled = 3;
constexpr double kButtonDisabledFocused = 4;

// A button sized to its caption: from (x, y) to (x + 10 + 6 L, y + 18) for a
// caption of L characters. Any state but 0-4 draws nothing.
void DrawButtonClassic(double x, double y, double state, const RuntimeString& caption);
void DrawButtonGold(double x, double y, double state, const RuntimeString& caption);

// A filled window with a title bar when the title is not empty.
void DrawWindowClassic(double x1, double y1, double x2, double y2, const RuntimeString& title,
                       double fill);
void DrawWindowGold(double x1, double y1, double x2, double y2, const RuntimeString& title,
                    double fill);
