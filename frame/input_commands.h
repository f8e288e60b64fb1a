// The input commands of compiled programs: joystick queries, key codes, the
// typed character, the touchscreen pointer and a one-line text entry. They
// work on inputDevice; the joystick queries decode the button word of the
// frame's last poll, KEYHELD polls first. Joystick indices are accepted and
// ignored: the handheld has one.
#pragma once

#include "runtime/runtime_string.h"

double KEYHELD(double code);
RuntimeString READKEYCHAR();
double JOYBUTTONHELD(double joystick, double button);
double HATDIRX(double joystick);
double HATDIRY(double joystick);
double JOYAXISX(double joystick);
double JOYAXISY(double joystick);
double JOYAXISZ(double joystick);
double JOYAXISRX(double joystick);
double JOYAXISRY(double joystick);
double JOYAXISRZ(double joystick);
void JOYPOINTER(double& x, double& y, double& button1, double& button2);
RuntimeString JOYSTICKNAME(double index);
double JOYSTICKCOUNT();
void JOYRUMBLE(double joystick, double effect, double strength, double length);
void POINTERSTATE(double& x, double& y, double& button1, double& button2);
double POINTERAXIS(double n);
void SETPOINTERFLAG(double flag);
void MOVEPOINTER(double x, double y);

// Lets the player edit text on one line at (x, y), a frame per step, until
// START; the text holds the line afterwards.
void ENTERTEXT(RuntimeString& text, double x, double y);
RuntimeString ASKFILENAME();
double ENTERNUMBER(double x, double y);
