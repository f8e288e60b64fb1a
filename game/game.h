// Zembrolith: the game's records, arrays, variables and routines. Every
// number is a double, as the compiled program keeps them.
#pragma once

#include "runtime/runtime_array.h"
#include "runtime/runtime_string.h"

struct ItemType {
    double frame;        // current animation frame, fractional
    double frameCount;   // frames in the cycle
    double firstSprite;  // sprite of frame 0
    double timeBonus;
    double energyBonus;
    double shieldBonus;  // energy as well
    double points;
};

struct ItemCell {
    double screenX;  // where the item was last drawn
    double screenY;
    double kind;     // 0..5, or kNoItem
    double present;  // 1 while it can be collected
};

struct PlayerSprite {
    double screenX;
    double screenY;
};

struct HighScoreEntry {
    RuntimeString name;
    double level;
    double score;
};

constexpr double kNoItem = 99;
constexpr double kFirstOpenTile = 520;
constexpr double kTileSpriteBase = 500;
constexpr double kItemSpriteBase = 600;
constexpr double kPlayerSprite = 10;
constexpr double kPanelSprite = 103;
constexpr int kMapSize = 50;
constexpr int kHighScoreCount = 10;

extern double tileWidth;
extern double tileHeight;

extern RuntimeArray<double> levelMap;            // [x][y]: tile sprite numbers
extern RuntimeArray<ItemCell> itemCells;         // [x][y]
extern RuntimeArray<PlayerSprite> players;       // [playerCount]
extern RuntimeArray<ItemType> itemTypes;         // [10], kinds 0..5 used
extern RuntimeArray<HighScoreEntry> highScores;  // [10], best first
extern RuntimeArray<double> intervalTimers;      // [100][3]

extern double score, level, timeLeft, coinsLeft, energy, direction;
extern double stepX, stepY, playerX, playerY, playerCellX, playerCellY;
extern double playerAngle, playerCount;
extern double gameRunning, levelRunning, menuRunning, programRunning;
extern double menuSelection, menuKeyLatch, menuX, menuScroll, menuScrollSpeed, titleFrame;
extern double sheetDebugFlag;

// Checked element access, as every array access of the program is.
template <class T>
T& Cell(RuntimeArray<T>& array, double i, double j = 0) {
    return *array.At(TruncateToInt(i), TruncateToInt(j), 0, 0);
}

// Program entry (the process entry is the program's main).
int StartProgram(int hostWindow, int secondWord, const char* commandLineText, int fourthWord);
void InitProgramGlobals();
void ApplyProjectSettings();
double ReturnZero();
double ReturnZeroToo();
void ResetPlayerStartX();
void DrawAllPlayers();
void DrawMapPreview();

// Game flow.
double RunGame();
void PrepareGame();
void CutSpriteSheet(double sheet, double columns, double rows, double cellWidth, double cellHeight,
                    double firstId, double lastSheetOffset);
void RunMainMenuFrame();

// Play loop.
void PlayLevel();
void StartLevel();
void RunLevelFrame();
void SteerAndMove();
void CheckLevelEnd();
void FillItemTypes();
void PlaceLevelItems(double level);
void DrawPlayfield();
void DrawStatusBar();
void CollectTouchedItems(double dx, double dy);
void AnimateItems();
void MovePlayerStep(double dx, double dy);
double IsPositionBlocked(double x, double y);
double TickIntervalTimer(double slot, double seconds);
void SetStepFromDirection();

// Level and high-score files.
RuntimeString LevelFileName(double level);
void LoadLevelMap(double level);
void LoadHighScores();
void SaveHighScores();
void ShowHighScores();
void EnterHighScore();
void WriteDefaultHighScores();
void FillDefaultHighScores();

// Screens.
void ShowInstructions();
void RunPauseMenu();
void ShowLevelScreen(double level);
void ShowTimeOverScreen(double level);
void ShowEnergyOverScreen(double level);

// Busy waits on a button, presenting nothing.
void WaitKeyReleased(double code);
void WaitKeyPressed(double code);
