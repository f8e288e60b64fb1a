/*
 * Holds the settings and button key codes that the dialogs and the game read, plus small screen,
 * wait and colour helpers. InitToolkit runs the start-up in order: the pointer flag, a 320 x 240
 * screen mode unless the platform name compares equal to "GP2X", the pixel font, the key codes and
 * the keyboard layout.
 */
#include "toolkit/toolkit.h"

#include "frame/frame_command.h"
#include "frame/input_commands.h"
#include "frame/platform_info.h"
#include "frame/truncate.h"
#include "graphics2d/draw_commands.h"
#include "graphics2d/screen_transitions.h"
#include "runtime/math_commands.h"
#include "toolkit/keyboard_dialog.h"
#include "toolkit/pixel_font.h"

double grabSpriteId = 100;
double keyRepeatDelay = 175;
double pointerEnabled = 0;

double kPadUp, kPadDown, kPadLeft, kPadRight;
double kPadA, kPadB, kPadX, kPadY, kPadL, kPadR;
double kPadStart, kPadSelect, kPadVolUp, kPadVolDown, kPadStick;

void InitToolkit(double pointerFlag) {
    if (pointerFlag != 0) {
        pointerEnabled = 1;
        SETPOINTERFLAG(1);
    } else {
        pointerEnabled = 0;
    }
    if (QueryPlatformInfo("").Compare("GP2X") != 0) SETSCREENMODE(320, 240, 0);
    LoadPixelFont();
    SetKeyConstants();
    FillKeyboardLayout();
}

void SetKeyConstants() {
    kPadUp = 200;
    kPadDown = 208;
    kPadLeft = 203;
    kPadRight = 205;
    kPadA = 30;
    kPadB = 32;
    kPadX = 31;
    kPadY = 17;
    kPadL = 42;
    kPadR = 54;
    kPadStart = 28;
    kPadSelect = 15;
    kPadVolUp = 201;
    kPadVolDown = 209;
    kPadStick = 57;
}

void GrabScreen() {
    CAPTURESPRITE(grabSpriteId, 0, 0, 320, 240);
}

void DrawGrabbedScreen() {
    BLITSPRITE(grabSpriteId, 0, 0);
}

void WaitPointerRelease() {
    double x, y, button1, button2;
    // The do-while polls at least once, and it returns at once if the button is already up.
    do {
        POINTERSTATE(x, y, button1, button2);
    } while (button1 != 0);
}

void WaitMilliseconds(double ms) {
    double t0 = ELAPSEDMS();
    // An ms of 0 or below returns after a single clock read.
    while (ms > ELAPSEDMS() - t0) {
    }
}

double IsPointInBox(double px, double py, double x, double y, double w, double h) {
    return BOXESOVERLAP(px, py, 2, 2, x, y, w, h) == 1 ? 1 : 0;
}

double ReturnOne() {
    return 1;
}

void SplitColour(double colour, double& red, double& green, double& blue) {
    // For 0x0080FF40 this gives red 64, green 255 and blue 128. Any bits above the low 24 are
    // ignored.
    uint32_t c = TruncateToUnsigned(colour);
    red = c & 255;
    green = (c & 65280) >> 8;
    blue = (c & 16711680) >> 16;
}
