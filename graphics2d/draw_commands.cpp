/*
 * Turns the drawing commands of compiled programs into calls on the shared device2D and the screen
 * driver. Each command converts its double arguments through Slot, TruncateToInt, Float and Color.
 * It drops the command when a sprite number names no slot, then passes the converted values on.
 * ApplyBlending is the only writer of blending state, and it sets the driver's plot alpha and the
 * device's vertexAlpha together. Polygons need BEGINPOLYGON, then ADDPOLYVERTEX calls, then
 * FINISHPOLYGON.
 */
#include "graphics2d/draw_commands.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "frame/gp2x/screen_driver.h"
#include "frame/truncate.h"
#include "graphics2d/bitmap_font.h"
#include "graphics2d/device2d.h"

namespace {
// The slot a program's number names in a table of count slots, or -1.
int Slot(double n, int count) {
    // Truncation comes before the range test, so 3.9 names slot 3 and -0.5 names slot 0, while
    // -1.2 becomes -1 and is refused.
    int i = TruncateToInt(n);
    return i >= 0 && i < count ? i : -1;
}

float Float(double v) {
    return static_cast<float>(v);
}

uint32_t Color(double c) {
    return TruncateToUnsigned(c);
}
}  // namespace

int SpriteSlot(double n) {
    return Slot(n, kSpriteSlotCount);
}

// Two values that must agree are set here: the driver's signed plot alpha, whose sign picks the
// mode, and vertexAlpha, its magnitude kept on the device.
void ApplyBlending(float alpha) {
    // NaN names no mode: it is taken as 0.
    if (alpha == 0 || alpha != alpha) {
        screenDriver.SetPlotAlpha(0);
        device2D->vertexAlpha = 1.0f;
        return;
    }
    // Limited before it becomes a 16-bit plot alpha, which would wrap; the
    // driver keeps to -255..255 in any case.
    int scaled = TruncateToInt(std::clamp(alpha * 255.0f, -255.0f, 255.0f));
    // A nonzero alpha never becomes plot alpha 0, which would mean opaque: 0.001 scales to 0.255,
    // truncates to 0 and is raised to 1, and -0.001 is lowered to -1, while 0.5 gives 127.
    screenDriver.SetPlotAlpha(
        static_cast<int16_t>(alpha < 0 ? std::min(scaled, -1) : std::max(scaled, 1)));
    // Only the size counts here, capped at 1: -0.5 and 0.5 both give 0.5, and 3 gives 1.
    device2D->vertexAlpha = std::min(std::fabs(alpha), 1.0f);
}

void CLEARBACKGROUND() {
    // Slot 0 is freed before the page is cleared, so no captured background is laid under later
    // frames.
    device2D->FreeScreenSlot(0);
    screenDriver.ClearBackPage();
}

void CAPTUREBACKGROUND() {
    device2D->CaptureScreenSlot(0);
}

void SETBLENDING(double alpha) {
    ApplyBlending(Float(alpha));
}

void SETKEYCOLOR(double color) {
    device2D->SetKeyColor(Color(color));
}

void SELECTFONT(double n) {
    // Out-of-range numbers are pinned, not ignored: -3 selects font 0 and 40 selects font 31.
    currentFont = std::clamp(TruncateToInt(n), 0, kFontSlotCount - 1);
}

void SETFRAMERATE(double fps) {
    device2D->SetFrameRateLimit(TruncateToInt(fps));
}

void SETDRAWAREA(double x, double y, double w, double h) {
    device2D->SetDrawArea(TruncateToInt(x), TruncateToInt(y), TruncateToInt(w), TruncateToInt(h));
}

void SETRENDERHINT(double flag) {
    device2D->SetRenderHint(flag != 0);
}

double QUERYFULLSCREEN() {
    return device2D->fullScreen != 0 ? 1.0 : 0.0;
}

void MEASURESCREEN(double& w, double& h) {
    w = device2D->screenWidth;
    h = device2D->screenHeight;
}

void MEASURESPRITE(double sprite, double& w, double& h) {
    // A number outside the table reports 0 x 0 without asking the device, as an empty slot would.
    int s = SpriteSlot(sprite);
    OpenGLLumiveil::SpriteSize size =
        s < 0 ? OpenGLLumiveil::SpriteSize{0, 0} : device2D->MeasureSprite(s);
    w = size.width;
    h = size.height;
}

void MEASUREFONT(double& w, double& h) {
    OpenGLLumiveil::FontSize size = device2D->MeasureFont(currentFont);
    w = size.glyphWidth;
    h = size.glyphHeight;
}

void BLITSPRITE(double sprite, double x, double y) {
    int s = SpriteSlot(sprite);
    if (s >= 0) device2D->BlitSprite(s, Float(x), Float(y));
}

void BLITSTRETCHED(double sprite, double x, double y, double w, double h) {
    int s = SpriteSlot(sprite);
    if (s >= 0) device2D->BlitStretchedSprite(s, Float(x), Float(y), Float(w), Float(h));
}

void BLITSCALED(double sprite, double x, double y, double scaleX, double scaleY) {
    int s = SpriteSlot(sprite);
    if (s < 0) return;
    const SpriteInfo& info = device2D->spriteInfo[s];
    // Worked through, a 32 x 16 sprite at (100, 50) scaled by 2 becomes 64 x 32 at (84, 42), so
    // its centre stays at (116, 58). The sizes are the slot's width and height in spriteInfo, not
    // the texture's.
    double w = info.width * scaleX, h = info.height * scaleY;
    double left = (w - info.width) * -0.5 + x, top = (h - info.height) * -0.5 + y;
    device2D->BlitStretchedSprite(s, Float(left), Float(top), Float(w), Float(h));
}

void BLITROTATED(double sprite, double x, double y, double angle) {
    BLITROTATEDSCALED(sprite, x, y, angle, 1.0);
}

void BLITROTATEDSCALED(double sprite, double x, double y, double angle, double zoom) {
    int s = SpriteSlot(sprite);
    if (s >= 0) device2D->BlitRotatedSprite(s, Float(x), Float(y), Float(angle), Float(zoom));
}

void BLITFRAME(double sprite, double frame, double x, double y) {
    int s = SpriteSlot(sprite);
    if (s >= 0) device2D->DrawFrame(s, TruncateToInt(frame), Float(x), Float(y));
}

void BLITFRAMEROTATED(double sprite, double frame, double x, double y, double angle, double zoom) {
    int s = SpriteSlot(sprite);
    if (s >= 0)
        device2D->DrawFrameRotated(s, TruncateToInt(frame), Float(x), Float(y), Float(angle),
                                   Float(zoom));
}

void BLITFRAMESTRETCHED(double sprite, double frame, double x, double y, double w, double h) {
    int s = SpriteSlot(sprite);
    if (s >= 0)
        device2D->DrawFrameStretched(s, TruncateToInt(frame), Float(x), Float(y), Float(w),
                                     Float(h));
}

void BEGINPOLYGON(double sprite) {
    // A number past the table binds no sprite, as a negative one does: the
    // vertices must not look up a slot that is not there.
    device2D->BeginPolygon(SpriteSlot(sprite));
}

void ADDPOLYVERTEX(double x, double y, double u, double v, double color) {
    device2D->AddPolyVertex(TruncateToInt(x), TruncateToInt(y), Float(u), Float(v), Color(color));
}

void FINISHPOLYGON() {
    device2D->EndPolygon();
}

double TESTSPRITEOVERLAP(double sprite1, double x1, double y1, double sprite2, double x2,
                         double y2) {
    int s1 = SpriteSlot(sprite1), s2 = SpriteSlot(sprite2);
    // An out-of-range sprite counts as no overlap and the device is not asked; any nonzero answer
    // becomes exactly 1.
    if (s1 < 0 || s2 < 0) return 0.0;
    return device2D->SpritesOverlap(s1, s2, TruncateToInt(x1), TruncateToInt(y1), TruncateToInt(x2),
                                    TruncateToInt(y2)) != 0
               ? 1.0
               : 0.0;
}

double TESTFRAMEOVERLAP(double sprite1, double frame1, double x1, double y1, double sprite2,
                        double frame2, double x2, double y2) {
    int s1 = SpriteSlot(sprite1), s2 = SpriteSlot(sprite2);
    if (s1 < 0 || s2 < 0) return 0.0;
    return device2D->FramesOverlap(s1, TruncateToInt(frame1), TruncateToInt(x1), TruncateToInt(y1),
                                   s2, TruncateToInt(frame2), TruncateToInt(x2),
                                   TruncateToInt(y2)) != 0
               ? 1.0
               : 0.0;
}

void CAPTURESPRITE(double sprite, double x, double y, double w, double h) {
    int s = SpriteSlot(sprite);
    if (s >= 0)
        device2D->CaptureSprite(s, TruncateToInt(x), TruncateToInt(y), TruncateToInt(w),
                                TruncateToInt(h));
}

void PLOTPIXEL(double x, double y, double color) {
    device2D->PlotPixel(Float(x), Float(y), Color(color));
}

void PLOTLINE(double x1, double y1, double x2, double y2, double color) {
    device2D->PlotLine(Float(x1), Float(y1), Float(x2), Float(y2), Color(color));
}

void FILLBOX(double x, double y, double w, double h, double color) {
    device2D->FillBox(Float(x), Float(y), Float(w), Float(h), Color(color));
}

double READPIXEL(double x, double y) {
    // The unsigned colour widens to double exactly, so every 32-bit value survives.
    return device2D->ReadPixel(TruncateToInt(x), TruncateToInt(y));
}

void MAKEOFFSCREEN(double n, double sprite, double w, double h) {
    int s = SpriteSlot(sprite);
    if (s >= 0)
        device2D->CreateOffscreenTarget(TruncateToInt(n), s, TruncateToInt(w), TruncateToInt(h));
}

void SELECTOFFSCREEN(double n) {
    // The sign is tested on the double before truncation, so -0.5 ends the target even though it
    // would truncate to target 0.
    if (n < 0)
        device2D->RestoreMainScreen();
    else
        device2D->SelectOffscreenTarget(TruncateToInt(n));
}
