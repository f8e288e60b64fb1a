// One level: start, the frame loop, movement with map collision, items, the
// one-second timer, the play field with its camera and the status bar.
#include <algorithm>

#include "frame/frame_command.h"
#include "game/game.h"
#include "graphics2d/bitmap_font.h"
#include "graphics2d/draw_commands.h"
#include "runtime/math_commands.h"
#include "runtime/number_text.h"
#include "runtime/string_operators.h"
#include "toolkit/key_states.h"
#include "toolkit/toolkit.h"

namespace {

// Steps of directions 0 up, 1 right, 2 down, 3 left.
const double kStepX[] = {0, 1, 0, -1};
// Negative y means up, because screen y grows downward.
const double kStepY[] = {-1, 0, 1, 0};

// Indexed by item kind. The fields are frame, frameCount, firstSprite, timeBonus, energyBonus,
// shieldBonus and points. Kinds 4 and 5 are the coins that count down coinsLeft, and kind 5 starts
// at frame 2.
const ItemType kItemTable[] = {
    {0, 4, 600, 0, 10, 0, 10},  // chicken leg
    {0, 4, 604, 5, 5, 5, 20},   // heart
    {0, 4, 608, 0, 0, 10, 10},  // shield
    {0, 4, 612, 30, 0, 0, 10},  // hourglass
    {0, 8, 620, 0, 0, 0, 10},   // coin
    {2, 8, 640, 0, 0, 0, 20},   // coin
};

// Map cells hold tile sprite numbers. Tiles start at 500 with 10 per row, so 500..519, the first
// two rows of the tile sheet, block movement.
double IsBlockingTile(double x, double y) {
    return Cell(levelMap, x, y) < kFirstOpenTile;
}

// The free open cells of the inner map (columns and rows 1..48), where items
// may go.
int CountFreeCells() {
    // The test matches PlaceItem's own (an open tile with no item), so the count tells how many
    // placements can succeed.
    int count = 0;
    for (int y = 1; y <= 48; ++y)
        for (int x = 1; x <= 48; ++x)
            if (!IsBlockingTile(x, y) && Cell(itemCells, x, y).kind == kNoItem) ++count;
    return count;
}

// Draws random inner cells until one is open and empty. The caller makes
// sure such a cell is left, so the draw always ends.
void PlaceItem(double kind) {
    for (;;) {
        double x = RANDOMINT(47) + 1;
        double y = RANDOMINT(47) + 1;
        if (IsBlockingTile(x, y) || Cell(itemCells, x, y).kind != kNoItem) continue;
        ItemCell& cell = Cell(itemCells, x, y);
        // Kinds below 4 are placed as given; a coin request becomes kind 4 or kind 4 plus
        // RANDOMINT(1).
        cell.kind = kind < 4 ? kind : 4 + RANDOMINT(1);
        cell.present = 1;
        return;
    }
}

// The visible range along one axis around the player's cell.
void VisibleRange(double playerCell, double& first, double& last) {
    // The range spans 26 cells, 12 before the player's cell, and is clamped to the map. For
    // example, cell 5 gives -7..18, clamped to 0..25; cell 45 gives 33..58, clamped to 24..49;
    // cell 20 gives 8..33.
    first = playerCell - 12;
    last = first + 25;
    if (first < 0) {
        first = 0;
        last = 25;
    }
    if (last > 49) {
        first = 24;
        last = 49;
    }
}

// The figure's screen coordinate along one axis: centred, except near the
// map's edges, where the map stops scrolling.
double CameraPosition(double position, double tile, double centre, double screenEdge) {
    // With tile 32, centre 144 and edge 288, position 100 gives 100 and position 800 gives 144.
    // Position 1500 is past 1568 - 144 = 1424, so it gives 288 - (1568 - 1500) = 220.
    if (position < centre) return position;
    if (position > 49 * tile - centre) return screenEdge - (49 * tile - position);
    return centre;
}

}  // namespace

void SetStepFromDirection() {
    // direction must be 0..3; the tables are indexed without a check.
    int d = TruncateToInt(direction);
    stepX = kStepX[d];
    stepY = kStepY[d];
}

void StartLevel() {
    // The player starts at cell (5, 45), with the pixel position taken from the cell times the
    // tile size. Level 1 gives 105 seconds and 60 coins; level 3 gives 95 and 80.
    playerCellX = 5;
    playerCellY = 45;
    playerX = tileWidth * 5;
    playerY = tileHeight * 45;
    levelRunning = 1;
    timeLeft = 110 - 5 * level;
    energy = 100;
    coinsLeft = 50 + 10 * level;
    Cell(players, 0) = {200, 100};
    direction = 1;
    // The item animation is reset, and the map is loaded before PlaceLevelItems, which reads its
    // tiles to find open cells.
    FillItemTypes();
    LoadLevelMap(level);
    PlaceLevelItems(level);
    ShowLevelScreen(level);
}

void PlayLevel() {
    StartLevel();
    while (levelRunning != 0) RunLevelFrame();
}

void RunLevelFrame() {
    // Key states are refreshed first so that this frame's presses are seen. Drawing precedes
    // collection, because DrawPlayfield stores the screen positions that the overlap test reads.
    // Movement comes after FINISHFRAME, so the new position shows next frame.
    UpdateKeyStates();
    DrawPlayfield();
    DrawStatusBar();
    BLITROTATED(kPlayerSprite, Cell(players, 0).screenX, Cell(players, 0).screenY, playerAngle);
    CollectTouchedItems(stepX, stepY);
    AnimateItems();
    if (GetKeyState(kPadA) == kKeyStatePressed) {
        GrabScreen();
        RunPauseMenu();
    }
    FINISHFRAME();
    SteerAndMove();
    // TickIntervalTimer gives 1 about once a second on slot 0.
    if (TickIntervalTimer(0, 1) == 1) timeLeft -= 1;
    CheckLevelEnd();
}

void SteerAndMove() {
    const double keys[] = {kPadUp, kPadRight, kPadDown, kPadLeft};
    // If several directions are pressed in one frame, the last in this order wins, so left beats
    // up.
    for (int d = 0; d < 4; ++d)
        if (GetKeyState(keys[d]) == kKeyStatePressed) direction = d;
    for (int step = 0; step < 2; ++step) {
        // The step is taken again before each of the two moves, because a blocked move reverses
        // direction.
        SetStepFromDirection();
        MovePlayerStep(stepX, stepY);
    }
}

void CheckLevelEnd() {
    bool timeOver = timeLeft <= 0;
    // A loss needs coins still left, so collecting the last coin wins even when time or energy ran
    // out on the same frame. A loss clears gameRunning and ends the game; a win only ends the
    // level and raises level for the next PlayLevel.
    if ((timeOver || energy <= 0) && coinsLeft > 0) {
        gameRunning = 0;
        levelRunning = 0;
        if (timeOver)
            ShowTimeOverScreen(level);
        else
            ShowEnergyOverScreen(level);
        return;
    }
    if (coinsLeft > 0) return;
    levelRunning = 0;
    level += 1;
}

void FillItemTypes() {
    for (int kind = 0; kind < 6; ++kind) Cell(itemTypes, kind) = kItemTable[kind];
}

void PlaceLevelItems(double) {
    // The level argument is unused. Every one of the 50 by 50 cells is emptied before placement.
    for (int y = 0; y < kMapSize; ++y) {
        for (int x = 0; x < kMapSize; ++x) {
            Cell(itemCells, x, y).kind = kNoItem;
            Cell(itemCells, x, y).present = 0;
        }
    }
    // A map with fewer free cells than items would draw for ever; the items
    // that find no cell are left out, and the coins to collect are those
    // that were placed.
    int freeCells = CountFreeCells();
    double coinsPlaced = 0;
    for (; coinsPlaced < coinsLeft && freeCells > 0; ++coinsPlaced, --freeCells) PlaceItem(4);
    if (coinsLeft >= 1) coinsLeft = coinsPlaced;
    // After the coins, up to four of each of kinds 0..3 are placed while free cells remain.
    for (int kind = 0; kind < 4; ++kind)
        for (int n = 0; n < 4 && freeCells > 0; ++n, --freeCells) PlaceItem(kind);
}

void DrawPlayfield() {
    double x0, x1, y0, y1;
    VisibleRange(playerCellX, x0, x1);
    VisibleRange(playerCellY, y0, y1);
    // Each tile is drawn at sx - playerX + x * tileWidth, which puts the player's own pixel
    // position at sx.
    double sx = CameraPosition(playerX, tileWidth, 144, 288);
    double sy = CameraPosition(playerY, tileHeight, 104, 208);
    for (double y = y0; y <= y1; ++y) {
        for (double x = x0; x <= x1; ++x) {
            double px = sx - playerX + x * tileWidth;
            double py = sy - playerY + y * tileHeight;
            BLITSPRITE(Cell(levelMap, x, y), px, py);
            ItemCell& cell = Cell(itemCells, x, y);
            if (cell.kind != kNoItem && cell.present == 1) {
                ItemType& type = Cell(itemTypes, cell.kind);
                BLITSPRITE(type.firstSprite + type.frame, px + 5, py + 5);
                // Items are drawn 5 pixels into their tile, and that spot is kept for the overlap
                // test in CollectTouchedItems.
                cell.screenX = px + 5;
                cell.screenY = py + 5;
            }
        }
    }
    Cell(players, 0) = {sx, sy};
    // playerAngle grows by 4 each frame, which spins the figure that BLITROTATED draws.
    playerAngle += 4;
}

void DrawStatusBar() {
    BLITSPRITE(101, 0, 0);
    SELECTFONT(3);
    WRITENUMBER(timeLeft, 28, 8);
    WRITENUMBER(coinsLeft, 92, 8);
    WRITENUMBER(energy, 142, 8);
    WRITETEXT(Concatenate("Score ", NumberToText(score)), 176, 8);
    // Font 1 is restored because the rest of the frame draws with it.
    SELECTFONT(1);
}

void CollectTouchedItems(double dx, double dy) {
    // The 3 by 3 block of cells from the cell of the next position is scanned, clamped at 49. The
    // screen positions used come from the last DrawPlayfield.
    double x0 = TruncateToInt((playerX + dx) / tileWidth);
    double y0 = TruncateToInt((playerY + dy) / tileHeight);
    double x1 = std::min(x0 + 2, 49.0);
    double y1 = std::min(y0 + 2, 49.0);
    const PlayerSprite& player = Cell(players, 0);
    for (double y = y0; y <= y1; ++y) {
        for (double x = x0; x <= x1; ++x) {
            ItemCell& cell = Cell(itemCells, x, y);
            if (cell.kind == kNoItem || cell.present != 1) continue;
            const ItemType& type = Cell(itemTypes, cell.kind);
            if (TESTSPRITEOVERLAP(kPlayerSprite, player.screenX, player.screenY,
                                  type.firstSprite + type.frame, cell.screenX, cell.screenY) == 0)
                continue;
            cell.present = 0;
            timeLeft += type.timeBonus;
            energy += type.energyBonus;
            // shieldBonus also goes to energy, so a heart gives 5 time, 10 energy and 20 points.
            energy += type.shieldBonus;
            score += type.points;
            if (cell.kind == 4 || cell.kind == 5) coinsLeft -= 1;
        }
    }
}

void AnimateItems() {
    for (int kind = 0; kind < 6; ++kind) {
        ItemType& type = Cell(itemTypes, kind);
        type.frame += 0.2;
        // Frames advance 0.2 per frame and return to 0 once past frameCount.
        if (type.frame > type.frameCount) type.frame = 0;
    }
}

void MovePlayerStep(double dx, double dy) {
    // On a block the position stays, the direction is reversed ((d + 2) % 4, so right 1 becomes
    // left 3) and 5 energy is lost. The second step of the same frame then moves the other way,
    // and it can bounce and cost energy again.
    if (IsPositionBlocked(playerX + dx, playerY + dy) == 0) {
        playerX += dx;
        playerY += dy;
        playerCellX = TruncateToInt(playerX / tileWidth);
        playerCellY = TruncateToInt(playerY / tileHeight);
        return;
    }
    direction = TruncateToInt(direction + 2) % 4;
    SetStepFromDirection();
    energy -= 5;
}

double IsPositionBlocked(double x, double y) {
    // The figure counts as one tile in size: the cell holding x, y is checked, plus the next
    // column or row when INTREMAINDER shows the coordinate is off a cell boundary. For example, x
    // = 65 with tile 32 gives cx 2.
    double cx = TruncateToInt(x / tileWidth);
    double cy = TruncateToInt(y / tileHeight);
    bool acrossX = INTREMAINDER(x, tileWidth) > 0;
    bool acrossY = INTREMAINDER(y, tileHeight) > 0;
    bool blocked = IsBlockingTile(cx, cy);
    if (acrossX) blocked = blocked || IsBlockingTile(cx + 1, cy);
    if (acrossY) {
        blocked = blocked || IsBlockingTile(cx, cy + 1);
        if (acrossX) blocked = blocked || IsBlockingTile(cx + 1, cy + 1);
    }
    return blocked ? 1.0 : 0.0;
}

double TickIntervalTimer(double slot, double seconds) {
    // The timer array is dimensioned on first use; slot must be 0..99.
    static bool dimensioned = false;
    if (!dimensioned) {
        intervalTimers.Dimension(100, 3, 0, 0);
        dimensioned = true;
    }
    double& elapsed = Cell(intervalTimers, slot, 0);
    double& now = Cell(intervalTimers, slot, 1);
    double& last = Cell(intervalTimers, slot, 2);
    // Time is summed in seconds between calls, and the call that returns 1 leaves last unchanged.
    // The next call therefore still counts the time since the last measurement.
    if (elapsed < seconds) {
        now = ELAPSEDMS();
        elapsed += (now - last) / 1000;
        last = now;
        return 0;
    }
    elapsed = 0;
    return 1;
}
