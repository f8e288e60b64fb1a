// The toolkit's start-up, its settings and key-code constants, and the small
// screen, waiting and number routines the dialogs and the game share.
#pragma once

// Set by the program's static initialisers.
extern double grabSpriteId;    // 100: the sprite that holds the grabbed screen
extern double keyRepeatDelay;  // 175 ms: the on-screen keyboard's repeat wait
// 1 when InitToolkit was asked for pointer support, else 0.
extern double pointerEnabled;

// Key codes of the handheld's buttons, as KEYHELD and GetKeyState take them;
// InitToolkit sets them.
extern double kPadUp, kPadDown, kPadLeft, kPadRight;
extern double kPadA, kPadB, kPadX, kPadY, kPadL, kPadR;
extern double kPadStart, kPadSelect, kPadVolUp, kPadVolDown, kPadStick;

// Called once after the program has dimensioned the toolkit's arrays: pointer
// support, the screen mode off the handheld, the pixel font, the key codes and
// the on-screen keyboard's layout.
void InitToolkit(double pointerFlag);
void SetKeyConstants();

// The whole 320 x 240 screen into grabSpriteId, and back.
void GrabScreen();
void DrawGrabbedScreen();

// Busy waits: no frame is presented and nothing sleeps.
void WaitPointerRelease();
void WaitMilliseconds(double ms);

// 1 when a 2 x 2 box at (px, py) overlaps the box, else 0.
double IsPointInBox(double px, double py, double x, double y, double w, double h);
double ReturnOne();
// The 0x00BBGGRR colour's three channels.
void SplitColour(double colour, double& red, double& green, double& blue);
