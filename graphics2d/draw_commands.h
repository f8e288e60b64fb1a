// The drawing commands of compiled programs: draw area, background and
// screen slots, sprites plain, stretched, scaled, rotated and in animation
// cells, collision tests, captures, pixels, lines, boxes, blending, key
// colour, sizes and off-screen targets.
//
// Every number arrives as a double. Slot, frame and integer coordinate
// arguments are truncated toward zero (saturating), float coordinates
// rounded to single precision, colours (0x00BBGGRR) truncated to unsigned
// 32 bits. A sprite, screen or target number outside its table does nothing;
// a query about one answers as an empty slot would.
#pragma once

void CLEARBACKGROUND();
void CAPTUREBACKGROUND();
// 0 opaque; below 0 translucent, above 0 additive, by |alpha| up to 1.
void SETBLENDING(double alpha);
void SETKEYCOLOR(double color);
// The font of the text commands: n clamped to 0..31.
void SELECTFONT(double n);
void SETFRAMERATE(double fps);
void SETDRAWAREA(double x, double y, double w, double h);
// Accepted; it changes nothing in drawing.
void SETRENDERHINT(double flag);
double QUERYFULLSCREEN();
void MEASURESCREEN(double& w, double& h);
void MEASURESPRITE(double sprite, double& w, double& h);
// The glyph size of the selected font.
void MEASUREFONT(double& w, double& h);

void BLITSPRITE(double sprite, double x, double y);
void BLITSTRETCHED(double sprite, double x, double y, double w, double h);
// Stretched by the factors about the centre the unscaled sprite would have.
void BLITSCALED(double sprite, double x, double y, double scaleX, double scaleY);
void BLITROTATED(double sprite, double x, double y, double angle);
void BLITROTATEDSCALED(double sprite, double x, double y, double angle, double zoom);
void BLITFRAME(double sprite, double frame, double x, double y);
// The animation cell turned by angle degrees (counter-clockwise) and zoomed
// about its centre.
void BLITFRAMEROTATED(double sprite, double frame, double x, double y, double angle, double zoom);
void BLITFRAMESTRETCHED(double sprite, double frame, double x, double y, double w, double h);

// A polygon textured with the sprite (u, v in its pixels), or coloured only
// when the number names no sprite; FINISHPOLYGON draws it as a triangle fan
// and may draw it again.
void BEGINPOLYGON(double sprite);
void ADDPOLYVERTEX(double x, double y, double u, double v, double color);
void FINISHPOLYGON();

double TESTSPRITEOVERLAP(double sprite1, double x1, double y1, double sprite2, double x2,
                         double y2);
double TESTFRAMEOVERLAP(double sprite1, double frame1, double x1, double y1, double sprite2,
                        double frame2, double x2, double y2);
void CAPTURESPRITE(double sprite, double x, double y, double w, double h);

void PLOTPIXEL(double x, double y, double color);
void PLOTLINE(double x1, double y1, double x2, double y2, double color);
void FILLBOX(double x, double y, double w, double h, double color);
double READPIXEL(double x, double y);

void MAKEOFFSCREEN(double n, double sprite, double w, double h);
// A negative n ends the selected target.
void SELECTOFFSCREEN(double n);

// The sprite slot a program's number names, or -1 when it names none.
int SpriteSlot(double n);
// The blending SETBLENDING sets, for the commands that blend on their own.
void ApplyBlending(float alpha);
