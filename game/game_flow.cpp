// The game's main routine: preparation, logo and title, the main menu and
// the cycle menu -> game -> high-score entry.
#include "frame/archive.h"
#include "frame/frame_command.h"
#include "frame/input_commands.h"
#include "frame/startup.h"
#include "frame/truncate.h"
#include "game/game.h"
#include "graphics2d/bitmap_font.h"
#include "graphics2d/draw_commands.h"
#include "graphics2d/image_loading.h"
#include "toolkit/key_states.h"
#include "toolkit/keyboard_dialog.h"
#include "toolkit/pixel_font.h"
#include "toolkit/shapes.h"
#include "toolkit/toolkit.h"

namespace {

// Each sheet is cut row by row into consecutive sprite numbers starting at firstId. For example,
// MVQ_tiles2 has 10 columns and 7 rows, so it fills sprites 500..569, and the item sheet's 20 by
// 15 cells fill 600..899.
struct SpriteSheet {
    const char* file;
    double columns, rows, cellWidth, cellHeight, firstId;
};

// In the order they are cut: title animation, map tiles, items and icons.
const SpriteSheet kSheets[] = {
    {"grafica/MVQ_titolo_anim.png", 2, 4, 160, 44, 150},
    {"grafica/MVQ_tiles2.png", 10, 7, 32, 32, kTileSpriteBase},
    {"grafica/MVQ_alltiles.png", 20, 15, 16, 16, kItemSpriteBase},
};
// Every sheet is loaded into this one sprite in turn and cut from there, so each load replaces the
// sheet before it.
constexpr double kSheetSlot = 1000;

// Indexed by menuSelection, and ActOnMenuSelection gives the same four positions their meaning.
const char* const kMenuLabels[] = {"PLAY", "INFO ", "SCORES", "QUIT "};

void Load(const char* file, double sprite) {
    RuntimeString name = file;
    LOADSPRITE(name, sprite);
}

void ReadFont(const char* file, double n) {
    RuntimeString name = file;
    READFONT(name, n);
}

void LoadBackground(const char* file) {
    RuntimeString name = file;
    LOADBACKGROUND(name);
}

// A still screen shown until B is pressed and released.
void ShowUntilConfirmed() {
    // The waits below present nothing, so the drawn screen must be presented first. Waiting for
    // the release as well keeps one press of B from also passing the next wait for a press.
    FINISHFRAME();
    WaitKeyPressed(kPadB);
    menuRunning = 0;
    WaitKeyReleased(kPadB);
}

// Only 0 leads into play, by ending the menu loop and setting the flag RunGame's level loop tests.
// Choice 3 clears every loop flag and never returns, because ENDPROGRAM ends the process.
void ActOnMenuSelection() {
    switch (TruncateToInt(menuSelection)) {
        case 0:
            menuRunning = 0;
            gameRunning = 1;
            break;
        case 1:
            ShowInstructions();
            break;
        case 2:
            ShowHighScores();
            break;
        case 3:
            levelRunning = programRunning = menuRunning = gameRunning = 0;
            ENDPROGRAM();
    }
}

}  // namespace

// Spins on KEYHELD without drawing or presenting; the loop ends only when the button reads as
// something other than 1.
void WaitKeyReleased(double code) {
    while (KEYHELD(code) == 1) {
    }
}

void WaitKeyPressed(double code) {
    while (KEYHELD(code) != 1) {
    }
}

// The arrays are sized before anything uses them. players takes playerCount, so that value must be
// set before this call.
void PrepareGame() {
    keyHeld.Dimension(256, 0, 0, 0);
    keyState.Dimension(256, 0, 0, 0);
    pixelFont.Dimension(128, 6, 8, 0);
    keyboardKeys.Dimension(128, 0, 0, 0);
    highScores.Dimension(kHighScoreCount, 0, 0, 0);
    players.Dimension(playerCount, 0, 0, 0);
    levelMap.Dimension(kMapSize, kMapSize, 0, 0);
    itemCells.Dimension(kMapSize, kMapSize, 0, 0);
    itemTypes.Dimension(10, 0, 0, 0);

    sheetDebugFlag = 0;
    InitToolkit(1);
    SETQUITCOMBO(0);
    USEARCHIVE("GP2X_MVQ.sbx", "");

    Load("grafica/MVQ_guscio.png", kPlayerSprite);
    Load("grafica/MVQ_status.png", 101);
    Load("grafica/MVQ_sfondo2.png", 102);
    Load("grafica/MVQ_pausa.png", kPanelSprite);
    // CutSpriteSheet draws on the screen and captures from it, so cutting happens here, before
    // anything else is shown.
    for (const SpriteSheet& sheet : kSheets) {
        Load(sheet.file, kSheetSlot);
        CutSpriteSheet(kSheetSlot, sheet.columns, sheet.rows, sheet.cellWidth, sheet.cellHeight,
                       sheet.firstId, 0);
    }
    ReadFont("grafica/MVQ_font_bianco_blu.png", 1);
    ReadFont("grafica/MVQ_font_bianco_rosso.png", 2);
    ReadFont("grafica/MVQ_font_giallo_blu.png", 3);
}

// This never returns normally; both ways out (QUIT in the menu and the end of this function) go
// through ENDPROGRAM.
double RunGame() {
    PrepareGame();

    menuRunning = 1;
    LoadBackground("grafica/gp2x-f200-quorvin-compo.png");
    ShowUntilConfirmed();

    menuRunning = 1;
    LoadBackground("grafica/MVQ_1scr.png");
    SELECTFONT(1);
    WRITETEXT(" By Verak 'Kelvad' Vostrak 2008", 32, 190);
    WRITETEXT(" Game for Quorvin competition !", 32, 200);
    SELECTFONT(1);
    ShowUntilConfirmed();

    // Each pass resets the menu and runs it until PLAY sets gameRunning. Levels then repeat until
    // CheckLevelEnd clears gameRunning on a loss, and the pass ends with high-score entry.
    programRunning = 1;
    while (programRunning != 0) {
        titleFrame = 0;
        menuRunning = 1;
        menuSelection = 0;
        menuKeyLatch = 0;
        menuScroll = 0;
        menuX = 33;
        menuScrollSpeed = 1.4;
        SELECTFONT(1);
        while (menuRunning != 0) RunMainMenuFrame();
        // The B press that chose PLAY is waited out before the game starts.
        WaitKeyReleased(kPadB);
        CLEARBACKGROUND();
        score = 0;
        level = 1;
        while (gameRunning != 0) PlayLevel();
        EnterHighScore();
    }
    ENDPROGRAM();
}

void RunMainMenuFrame() {
    for (int column = 0; column <= 11; ++column)
        for (int row = 0; row <= 9; ++row)
            BLITSPRITE(102, menuScroll - 32 + 32 * column, menuScroll - 32 + 32 * row);
    menuScroll += menuScrollSpeed;
    if (menuScroll > 32) menuScroll = 0;

    // titleFrame climbs by 0.2 a frame and returns to 0 once past 7, selecting among the title
    // sprites cut from 150 upward.
    BLITSPRITE(150 + titleFrame, 80, 5);
    titleFrame += 0.2;
    if (titleFrame > 7) titleFrame = 0;

    for (int k = 0; k < 4; ++k) {
        double y1 = 76 + 20 * k;
        double y2 = 90 + 20 * k;
        // The selected entry gets a wider box (72..180 instead of 72..128), swapped box colours
        // and font 3, and font 1 is restored for the others.
        if (k == menuSelection) {
            DrawBevelBox(menuX + 72, y1, menuX + 180, y2, 25700, 65535, 7026731);
            SELECTFONT(3);
            WRITETEXT(kMenuLabels[k], menuX + 130, 80 + 20 * k);
            SELECTFONT(1);
        } else {
            DrawBevelBox(menuX + 72, y1, menuX + 128, y2, 65535, 25700, 7026731);
            WRITETEXT(kMenuLabels[k], menuX + 80, 80 + 20 * k);
        }
    }

    // B acts on every frame it is held, with no latch. Up and down move only while menuKeyLatch is
    // 0, and it clears only when both are released, so each press moves one step, wrapping 0 to 3
    // and 3 to 0.
    if (KEYHELD(kPadB) == 1) ActOnMenuSelection();
    if (KEYHELD(kPadUp) == 1 && menuKeyLatch == 0) {
        menuSelection -= 1;
        if (menuSelection < 0) menuSelection = 3;
        menuKeyLatch = 1;
    }
    if (KEYHELD(kPadDown) == 1 && menuKeyLatch == 0) {
        menuSelection += 1;
        if (menuSelection > 3) menuSelection = 0;
        menuKeyLatch = 1;
    }
    if (KEYHELD(kPadDown) != 1 && KEYHELD(kPadUp) != 1) menuKeyLatch = 0;
    FINISHFRAME();
}

// Fills the screen with the key colour so that uncovered pixels of a cell are captured as that
// colour. It then blits sheets sheet..sheet+lastSheetOffset at 0,0 in turn, refilling before each
// so the previous sheet does not show through. The ids continue across sheets, and the screen is
// cleared afterwards.
void CutSpriteSheet(double sheet, double columns, double rows, double cellWidth, double cellHeight,
                    double firstId, double lastSheetOffset) {
    SETKEYCOLOR(16711935);
    FILLBOX(0, 0, 320, 240, 16711935);
    double id = firstId;
    for (double s = 0; s <= lastSheetOffset; ++s) {
        FILLBOX(0, 0, 320, 240, 16711935);
        BLITSPRITE(sheet + s, 0, 0);
        for (double r = 0; r <= rows - 1; ++r) {
            for (double c = 0; c <= columns - 1; ++c) {
                CAPTURESPRITE(id, c * cellWidth, r * cellHeight, cellWidth, cellHeight);
                if (sheetDebugFlag == 1) WRITENUMBER(id, c * cellWidth, r * cellHeight);
                id += 1;
            }
        }
        // In the debug mode each numbered sheet is shown and the cutting waits for a key.
        if (sheetDebugFlag == 1) {
            FINISHFRAME();
            AWAITKEY();
        }
    }
    CLEARBACKGROUND();
}
