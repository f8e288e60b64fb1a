// The program entry, its settings and the game's globals.
#include "frame/runtime_error.h"
#include "frame/startup.h"
#include "game/game.h"
#include "graphics2d/draw_commands.h"
#include "runtime/text_commands.h"
#include "toolkit/toolkit.h"

// Both sizes are set as static data, so they hold 25 before any code runs.
double tileWidth = 25.0;
double tileHeight = 25.0;

// levelMap is indexed by (x, y) and holds sprite numbers: LoadLevelMap fills it and DrawMapPreview
// draws from it.
RuntimeArray<double> levelMap;
RuntimeArray<ItemCell> itemCells;
RuntimeArray<PlayerSprite> players;
RuntimeArray<ItemType> itemTypes;
// Game state is kept as doubles throughout; any value InitProgramGlobals does not set starts at 0
// as static data.
double score, level, timeLeft, coinsLeft, energy, direction;
double stepX, stepY, playerX, playerY, playerCellX, playerCellY;
double playerAngle, playerCount;
double gameRunning, levelRunning, menuRunning, programRunning;
double menuSelection, menuKeyLatch, menuX, menuScroll, menuScrollSpeed, titleFrame;
double sheetDebugFlag;
RuntimeArray<HighScoreEntry> highScores;
RuntimeArray<double> intervalTimers;

// The arrays above are constructed (and registered for destruction) by the
// language in the order they are defined; the numbers get their first
// values here, as the process entry starts.
void InitProgramGlobals() {
    // The starting values are one player, an angle of 0, direction 1 and full energy of 100.
    grabSpriteId = 100;
    keyRepeatDelay = 175;
    playerAngle = 0;
    playerCount = 1;
    direction = 1;
    energy = 100;
}

void ApplyProjectSettings() {
    screenWidthSetting = 320;
    screenHeightSetting = 240;
    frameRateSetting = 60;
    hidePointerSetting = 1;
    fullScreenSetting = 1;
    screenOptionSetting = 0;
    debugOutputSetting = 0;
}

// The settings are applied before the runtime starts. The error state is then cleared, so a game
// that returns from RunGame reaches TerminateProgram with the normal-end code.
int StartProgram(int hostWindow, int secondWord, const char* commandLineText, int fourthWord) {
    commandLine = commandLineText;
    ApplyProjectSettings();
    StartRuntime(hostWindow, secondWord, commandLine.GetBuffer(256), fourthWord,
                 "GP2X_Zembrolith ");
    currentLine = 0;
    errorLine = 0;
    errorCode = kErrorNormalEnd;
    RunGame();
    TerminateProgram();
}

double ReturnZero() {
    return 0;
}

double ReturnZeroToo() {
    return 0;
}

void ResetPlayerStartX() {
    Cell(players, 0).screenX = 200;
}

// Each player is drawn at its own screen position, and all of them are turned by the one shared
// playerAngle.
void DrawAllPlayers() {
    for (int i = 0; i < players.dim0; ++i)
        BLITROTATED(kPlayerSprite, Cell(players, i).screenX, Cell(players, i).screenY, playerAngle);
}

void DrawMapPreview() {
    for (int y = 0; y <= 6; ++y)
        for (int x = 0; x <= 9; ++x) BLITSPRITE(Cell(levelMap, x, y), 32 * x, 32 * y);
}
