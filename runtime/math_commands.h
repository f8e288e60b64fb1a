// The program's math commands: trigonometry in degrees, powers, integer
// remainder, absolute value, rectangle overlap and random integers. All take
// and return doubles.
//
// A NaN that a command makes from numbers (SQUAREROOT(-1), POWER(-8, 0.5),
// the sine of an infinity) is the handheld's positive one on every CPU, so
// its text is "nan". The trigonometry and POWER are the C library's: a PC
// whose library uses fused multiply-add may land 1 or 2 ulp away from the
// handheld in rare cases (docs/building.md, "The ARM build").
#pragma once

constexpr double kDegreesToRadians = 0.017453292519943295;  // pi / 180
constexpr double kRadiansToDegrees = 57.29577951308232;     // 180 / pi

double SINEDEG(double x);
double COSINEDEG(double x);
double TANGENTDEG(double x);
// Arguments outside [-1, 1] give the nearest end of the range, not NaN.
double ARCSINEDEG(double x);
double ARCCOSINEDEG(double x);
double ARCTANDEG(double y, double x);
double POWER(double x, double y);
double SQUAREROOT(double x);
double ABSOLUTE(double x);
// Truncated a modulo truncated b with the sign of a; 0 when b truncates to 0.
double INTREMAINDER(double a, double b);
// A whole number from 0 to truncate(n); 0 for n <= 0. Each call with n > 0
// advances the generator by one pass.
double RANDOMINT(double n);
// Whether two rectangles given by corner and (possibly negative) size overlap;
// touching edges count.
double BOXESOVERLAP(double x1, double y1, double w1, double h1, double x2, double y2, double w2,
                    double h2);
