/*
 * Each theme is a table of five ButtonLook entries indexed by button state. DrawButton paints the
 * face, then three nested bevel rings from the outside in, an optional dotted focus ring, the
 * rounded frame and the caption, so later layers cover earlier ones. The two window styles share
 * DrawWindow and differ only in bevel colours and title bar colour.
 */
#include "toolkit/widgets.h"

#include "graphics2d/draw_commands.h"
#include "toolkit/pixel_font.h"
#include "toolkit/shapes.h"

namespace {
// The colours are in 0x00BBGGRR format, and each grey repeats its level in all three bytes, e.g.
// 150 × 65793 = 9868950.
constexpr double kWhite = 16777215;
constexpr double kBlack = 0;
constexpr double kGrey150 = 9868950;
constexpr double kGrey153 = 10066329;
constexpr double kGrey178 = 11711154;
constexpr double kGrey200 = 13158600;
constexpr double kGrey204 = 13421772;
constexpr double kGrey229 = 15066597;
constexpr double kDisabledText = 9609633;    // (161, 161, 146)
constexpr double kDisabledFrame = 12240841;  // (201, 199, 186)
constexpr double kFocusDots = 2636880;       // (80, 60, 40)
constexpr double kGold = 51967;              // (255, 202, 0)
constexpr double kDarkGold = 177895;         // (231, 182, 2)
// No 0x00BBGGRR colour is negative, so −1 can mark "no dots".
constexpr double kNoDots = -1;

struct Bevel {
    double light, dark;
};

// The look of one theme's button in one state.
struct ButtonLook {
    double face;
    Bevel rings[3];
    double ringFill;
    double dots;  // kNoDots for none
    double frame;
    double captionOffset;  // from x and, plus one, from y
    double captionColour;
};

constexpr Bevel kRaised = {kWhite, kGrey150};
constexpr Bevel kSunken = {kGrey150, kWhite};
constexpr Bevel kSoft[3] = {{kWhite, kGrey153}, {kGrey229, kGrey178}, {kGrey204, kGrey204}};
constexpr Bevel kGoldRing = {kGold, kDarkGold};

// The soft relief that the gold theme and the disabled focus share.
constexpr ButtonLook kSoftLook = {
    kGrey204, {kSoft[0], kSoft[1], kSoft[2]}, kGrey204, kNoDots, kBlack, 5, kBlack};
constexpr ButtonLook kSoftDisabledLook = {
    kDisabledText, {kSoft[0], kSoft[1], kSoft[2]}, kGrey204, kNoDots, kDisabledFrame, 5,
    kDisabledText};
constexpr ButtonLook kSoftDisabledFocusedLook = {
    kDisabledText, {kSoft[0], kSoft[1], kSoft[2]}, kGrey204, kFocusDots, kDisabledFrame, 5,
    kDisabledText};

// This table is indexed by state. The focused look sinks its rings, adds black dots and moves the
// caption one pixel right and down.
constexpr ButtonLook kClassicLooks[5] = {
    {kGrey200, {kRaised, kRaised, kRaised}, kGrey200, kNoDots, kBlack, 5, kBlack},
    {kGrey200, {kSunken, kSunken, kSunken}, kGrey200, kBlack, kBlack, 6, kBlack},
    {kGrey204, {kRaised, kRaised, kRaised}, kGrey204, kNoDots, kBlack, 5, kBlack},
    {kDisabledText,
     {kRaised, {kGrey229, kGrey150}, {kGrey204, kGrey150}},
     kGrey204,
     kNoDots,
     kDisabledFrame,
     5,
     kDisabledText},
    kSoftDisabledFocusedLook,
};

// States 0 and 2 look alike here, and only focus adds gold rings.
constexpr ButtonLook kGoldLooks[5] = {
    kSoftLook,
    {kGrey204, {kGoldRing, kGoldRing, kSoft[2]}, kGrey204, kFocusDots, kBlack, 6, kBlack},
    kSoftLook,
    kSoftDisabledLook,
    kSoftDisabledFocusedLook,
};

void DrawDottedRect(double x, double y, double x2, double y2, double colour) {
    // The dots sit every third pixel, two pixels inside the box. For x = 0 and x2 = 22 they fall
    // at 2, 5, … 20, so the last dot lands on x2 − 2 only when the span is a multiple of 3.
    for (double i = x + 2; i <= x2 - 2; i += 3) {
        PLOTPIXEL(i, y + 2, colour);
        PLOTPIXEL(i, y2 - 2, colour);
    }
    for (double j = y + 2; j <= y2 - 2; j += 3) {
        PLOTPIXEL(x + 2, j, colour);
        PLOTPIXEL(x2 - 2, j, colour);
    }
}

void DrawButton(const ButtonLook (&looks)[5], double x, double y, double state,
                const RuntimeString& caption) {
    // Only the five whole states have a look.
    if (!(state == 0 || state == 1 || state == 2 || state == 3 || state == 4)) return;
    const ButtonLook& look = looks[static_cast<int>(state)];
    // A caption of "OK" gives a button 22 pixels wide and 18 high.
    double x2 = x + 10 + 6.0 * caption.GetLength();
    double y2 = y + 18;
    FILLBOX(x + 3, y + 3, x2 - x - 4, y2 - y - 4, look.face);
    for (int k = 1; k <= 3; ++k) {
        const Bevel& ring = look.rings[k - 1];
        // Ring k is inset k pixels, so rings[0] is the outermost.
        DrawBevelBox(x + k, y + k, x2 - k, y2 - k, ring.light, ring.dark, look.ringFill);
    }
    // The focused look rings the button inside its frame, the disabled focus
    // over its frame.
    if (look.dots != kNoDots && state == 1) DrawDottedRect(x, y, x2, y2, look.dots);
    DrawRoundedFrame(x, y, x2, y2, look.frame, look.frame);
    if (look.dots != kNoDots && state == 4) DrawDottedRect(x, y, x2, y2, look.dots);
    // With offset 5 the caption starts at (x + 5, y + 6) and is drawn without a shadow.
    DrawPixelText(caption, x + look.captionOffset, y + look.captionOffset + 1, 6, 8, 0, 0, 0,
                  look.captionColour);
}

void DrawWindow(double x1, double y1, double x2, double y2, const RuntimeString& title, double fill,
                Bevel bevel, double bar) {
    // The layers run outward in: a black outline, bevels at insets 1 and 2, then either a ten-row
    // title bar (rows 3 to 12) with the inner outline below it at y1 + 13, or the inner outline at
    // inset 3. The title is drawn shadowed in 16711680, blue in this colour format.
    FILLBOX(x1, y1, x2 - x1, y2 - y1, fill);
    DrawRectOutline(x1, y1, x2, y2, kBlack);
    DrawBevelBox(x1 + 1, y1 + 1, x2 - 1, y2 - 1, bevel.light, bevel.dark, fill);
    DrawBevelBox(x1 + 2, y1 + 2, x2 - 2, y2 - 2, bevel.light, bevel.dark, fill);
    if (title.GetLength() != 0) {
        for (int k = 3; k <= 12; ++k) PLOTLINE(x1 + 1, y1 + k, x2 - 3, y1 + k, bar);
        DrawRectOutline(x1 + 3, y1 + 13, x2 - 3, y2 - 3, kBlack);
    } else {
        DrawRectOutline(x1 + 3, y1 + 3, x2 - 3, y2 - 3, kBlack);
    }
    DrawPixelText(title, x1 + 3, y1 + 3, 6, 8, 1, 0, 0, 16711680);
}
}  // namespace

void DrawButtonClassic(double x, double y, double state, const RuntimeString& caption) {
    DrawButton(kClassicLooks, x, y, state, caption);
}

void DrawButtonGold(double x, double y, double state, const RuntimeString& caption) {
    DrawButton(kGoldLooks, x, y, state, caption);
}

void DrawWindowClassic(double x1, double y1, double x2, double y2, const RuntimeString& title,
                       double fill) {
    // The classic window pairs a white-and-black bevel with a white title bar.
    DrawWindow(x1, y1, x2, y2, title, fill, {kWhite, kBlack}, kWhite);
}

void DrawWindowGold(double x1, double y1, double x2, double y2, const RuntimeString& title,
                    double fill) {
    DrawWindow(x1, y1, x2, y2, title, fill, kGoldRing, kGold);
}
