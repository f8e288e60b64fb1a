// The smaller screens: instructions, pause menu, level announcement and the
// two game-over screens.
#include "frame/frame_command.h"
#include "frame/input_commands.h"
#include "game/game.h"
#include "graphics2d/bitmap_font.h"
#include "graphics2d/draw_commands.h"
#include "runtime/number_text.h"
#include "runtime/string_operators.h"
#include "toolkit/pixel_font.h"
#include "toolkit/toolkit.h"

namespace {

constexpr double kRed = 255;
constexpr double kPale = 52479;  // red 255, green 204

// Holds one line of panel text and the top-left position where it is drawn.
struct PanelText {
    RuntimeString text;
    double x, y;
};

// The cleared screen with the panel and red texts, shown until B is pressed.
void ShowPanelScreen(const PanelText* texts, int count) {
    // Waiting for B to be released first stops the press that opened the screen from closing it at
    // once. The final wait stops the closing press from reaching the caller.
    WaitKeyReleased(kPadB);
    // The screen is redrawn every frame until B is held, so the text stays up for as long as
    // needed.
    do {
        CLEARBACKGROUND();
        BLITSPRITE(kPanelSprite, 60, 85);
        for (int i = 0; i < count; ++i)
            DrawPixelText(texts[i].text, texts[i].x, texts[i].y, 12, 18, 0, 0, 0, kRed);
        FINISHFRAME();
    } while (KEYHELD(kPadB) != 1);
    WaitKeyReleased(kPadB);
}

}  // namespace

// Draws one still frame that is held until B is pressed and released. The five lines start at y 35
// and are 10 pixels apart, and each item's text is drawn 20 pixels right of its icon and 4 pixels
// lower.
void ShowInstructions() {
    static const char* const kLines[] = {
        "The goal of the game is to collect all", "coins in 120 seconds. Pay attention to",
        "not touch the border,rocks or trees.  ", "Collect other items for extra point,  ",
        "extra time and extra energy defense!  "};
    static const struct {
        double icon, y;
        const char* text;
    } kItems[] = {{616, 90, "Chicken leg: Point and energy"},
                  {617, 120, "Heart      : Point, time and energy"},
                  {618, 150, "Shield     : Point and energy"},
                  {619, 180, "Hourglass  : Point and time"}};

    WaitKeyReleased(kPadB);
    CLEARBACKGROUND();
    SELECTFONT(2);
    WRITETEXT("Instructions", 112, 10);
    SELECTFONT(1);
    for (int i = 0; i < 5; ++i) WRITETEXT(kLines[i], 10, 35 + 10 * i);
    for (const auto& item : kItems) {
        BLITSPRITE(item.icon, 10, item.y);
        WRITETEXT(item.text, 30, item.y + 4);
    }
    FINISHFRAME();
    WaitKeyPressed(kPadB);
    WaitKeyReleased(kPadB);
}

// Each frame, the grabbed screen is drawn with the panel on top of it. B confirms the highlighted
// choice, and quitting clears both levelRunning and gameRunning, so the level loop and the game
// loop both end.
void RunPauseMenu() {
    WaitKeyReleased(kPadA);
    bool running = true;
    int choice = 0;  // 0 resume, 1 quit
    // The latch makes one press of Up or Down move the choice only once. It is released only when
    // neither key is held.
    bool latch = false;
    while (running) {
        DrawGrabbedScreen();
        BLITSPRITE(kPanelSprite, 70, 85);
        DrawPixelText(choice == 0 ? "> RESUME GAME <" : "  Resume game  ", 80, 105, 12, 18, 0, 0, 0,
                      choice == 0 ? kRed : kPale);
        DrawPixelText(choice == 0 ? "   Quit game   " : ">  QUIT GAME  <", 80, 125, 12, 18, 0, 0, 0,
                      choice == 0 ? kPale : kRed);
        FINISHFRAME();
        if (KEYHELD(kPadB) == 1) {
            if (choice == 1) levelRunning = gameRunning = 0;
            running = false;
        }
        bool up = KEYHELD(kPadUp) == 1;
        if (up && !latch) {
            // With two choices, Up and Down both toggle between 0 and 1.
            choice = choice == 0 ? 1 : 0;
            latch = true;
        }
        bool down = KEYHELD(kPadDown) == 1;
        if (down && !latch) {
            choice = choice == 1 ? 0 : 1;
            latch = true;
        }
        if (!up && !down) latch = false;
    }
    // B is still held after confirming, and this wait stops that press from acting in the game.
    WaitKeyReleased(kPadB);
}

void ShowLevelScreen(double level) {
    const PanelText texts[] = {{Concatenate("LEVEL ", NumberToText(level)), 112, 115}};
    ShowPanelScreen(texts, 1);
}

// The number argument is unused; both game-over screens show fixed text.
void ShowTimeOverScreen(double) {
    const PanelText texts[] = {{"End of Time", 100, 105}, {" GAME OVER ", 100, 125}};
    ShowPanelScreen(texts, 2);
}

void ShowEnergyOverScreen(double) {
    const PanelText texts[] = {{"End of Energy", 85, 105}, {"  GAME OVER  ", 85, 125}};
    ShowPanelScreen(texts, 2);
}
