// The play loop's rules on hand-made maps: blocking tiles and bounces, the
// end of a level, item placement and collection, the score table's places.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/game.h"
#include "graphics2d/device_fixture.h"
#include "graphics2d/draw_commands.h"

namespace {

constexpr double kRock = 500;   // byte 0: blocks
constexpr double kGrass = 540;  // byte 40: open

// A closed map: a border of rocks around open ground, with rocks at the
// given cells.
void BuildMap(const std::vector<std::pair<int, int>>& rocks = {}) {
    levelMap.Dimension(kMapSize, kMapSize, 0, 0);
    itemCells.Dimension(kMapSize, kMapSize, 0, 0);
    for (int y = 0; y < kMapSize; ++y)
        for (int x = 0; x < kMapSize; ++x)
            Cell(levelMap, x, y) = x == 0 || y == 0 || x == 49 || y == 49 ? kRock : kGrass;
    for (auto [x, y] : rocks) Cell(levelMap, x, y) = kRock;
}

void PlaceFigure(double x, double y, double heading) {
    playerX = x;
    playerY = y;
    direction = heading;
    energy = 100;
}

TEST(PlayRules, TheBoxBlocksOnEveryCellItCovers) {
    BuildMap({{10, 10}});
    struct Case {
        double x, y, blocked;
    } cases[] = {
        {250, 250, 1},  // on the rock
        {226, 250, 1},  // one pixel into it from the left
        {225, 250, 0},  // aligned: ends one pixel before it
        {250, 226, 1},  // one pixel into it from above
        {226, 226, 1},  // only the lower-right cell is the rock
        {225, 226, 0},  // aligned on x: the right column is not looked at
        {274, 250, 1},  // its last column
        {275, 250, 0},  // right of it
        {1, 100, 1},    // the border
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPositionBlocked(c.x, c.y), c.blocked) << c.x << "," << c.y;
}

TEST(PlayRules, ABlockedStepBouncesAndCostsEnergy) {
    BuildMap({{10, 10}});
    // Heading right, one step short of the rock.
    PlaceFigure(225, 250, 1);
    SetStepFromDirection();
    MovePlayerStep(stepX, stepY);
    EXPECT_EQ(playerX, 225);
    EXPECT_EQ(direction, 3);
    EXPECT_EQ(stepX, -1);
    EXPECT_EQ(energy, 95);
    // The second step of the frame moves one pixel back.
    MovePlayerStep(stepX, stepY);
    EXPECT_EQ(playerX, 224);
    EXPECT_EQ(playerCellX, 8);
    EXPECT_EQ(playerCellY, 10);
}

TEST(PlayRules, BothStepsBlockedInACorridorCostTenAndStay) {
    // A corridor one cell wide running up and down at column 10, the figure
    // turned towards its wall.
    std::vector<std::pair<int, int>> walls;
    for (int y = 1; y < 49; ++y) walls.push_back({9, y}), walls.push_back({11, y});
    BuildMap(walls);
    PlaceFigure(250, 250, 1);
    for (int step = 0; step < 2; ++step) {
        SetStepFromDirection();
        MovePlayerStep(stepX, stepY);
    }
    EXPECT_EQ(playerX, 250);
    EXPECT_EQ(energy, 90);
    EXPECT_EQ(direction, 1);
}

TEST(PlayRules, TheLevelEndsByTimeEnergyAndCoins) {
    struct Case {
        double time, energy, coins;
        double levelRunningAfter, levelAfter;
    } cases[] = {
        {10, 50, 3, 1, 1},  // goes on
        {10, 50, 0, 0, 2},  // all coins: next level
        {0, 50, 0, 0, 2},   // last coin taken as the time ran out
        {10, -5, 0, 0, 2},  // ... or as the energy ran out
    };
    for (const Case& c : cases) {
        timeLeft = c.time;
        energy = c.energy;
        coinsLeft = c.coins;
        level = 1;
        levelRunning = gameRunning = 1;
        CheckLevelEnd();
        EXPECT_EQ(levelRunning, c.levelRunningAfter) << c.time << " " << c.energy;
        EXPECT_EQ(level, c.levelAfter);
        EXPECT_EQ(gameRunning, 1);
    }
}

TEST(PlayRules, ItemsLieOnOpenInnerCellsOnePerCell) {
    // Rocks on every cell of the inner map's first rows.
    std::vector<std::pair<int, int>> rocks;
    for (int y = 1; y < 25; ++y)
        for (int x = 1; x < 49; ++x) rocks.push_back({x, y});
    BuildMap(rocks);
    itemTypes.Dimension(10, 0, 0, 0);
    coinsLeft = 60;
    PlaceLevelItems(1);
    int coins = 0, others[4] = {};
    for (int y = 0; y < kMapSize; ++y) {
        for (int x = 0; x < kMapSize; ++x) {
            const ItemCell& cell = Cell(itemCells, x, y);
            if (cell.kind == kNoItem) continue;
            EXPECT_EQ(cell.present, 1);
            EXPECT_GE(Cell(levelMap, x, y), kFirstOpenTile) << x << "," << y;
            EXPECT_TRUE(x >= 1 && x <= 48 && y >= 1 && y <= 48);
            if (cell.kind >= 4)
                ++coins;
            else
                ++others[static_cast<int>(cell.kind)];
        }
    }
    EXPECT_EQ(coins, 60);
    for (int n : others) EXPECT_EQ(n, 4);
}

TEST(PlayRules, AMapWithTooFewOpenCellsPlacesWhatFits) {
    // Open ground only on five inner cells: the draw would never end.
    std::vector<std::pair<int, int>> rocks;
    for (int y = 1; y < 49; ++y)
        for (int x = 1; x < 49; ++x)
            if (!(y == 20 && x >= 20 && x < 25)) rocks.push_back({x, y});
    BuildMap(rocks);
    coinsLeft = 60;
    PlaceLevelItems(1);
    EXPECT_EQ(coinsLeft, 5);
    for (int x = 20; x < 25; ++x) EXPECT_GE(Cell(itemCells, x, 20).kind, 4);
}

TEST(PlayRules, AnimationWrapsPastTheFrameCount) {
    itemTypes.Dimension(10, 0, 0, 0);
    FillItemTypes();
    for (int i = 0; i < 20; ++i) AnimateItems();
    // Twenty steps of 0.2 sum to just above 4 in doubles, so a four-frame
    // cycle wraps at the twentieth; the coins count to 8.
    EXPECT_EQ(Cell(itemTypes, 0).frame, 0);
    EXPECT_NEAR(Cell(itemTypes, 4).frame, 4, 1e-9);
    EXPECT_NEAR(Cell(itemTypes, 5).frame, 6, 1e-9);
    EXPECT_EQ(Cell(itemTypes, 6).frameCount, 0);
}

TEST(PlayRules, LevelFilesByLevel) {
    struct Case {
        double level;
        const char* file;
    } cases[] = {{1, "MVQ_la.lvl"}, {2, "MVQ_lb.lvl"},  {5, "MVQ_le.lvl"}, {6, "MVQ_la.lvl"},
                 {9, "MVQ_ld.lvl"}, {10, "MVQ_la.lvl"}, {22, "MVQ_la.lvl"}};
    for (const Case& c : cases)
        EXPECT_STREQ(LevelFileName(c.level).GetCString(), c.file) << c.level;
}

// Collection on a headless screen, with plain boxes for sprites.
class ItemCollection : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // The figure a 25 x 25 box, every item frame a 16 x 16 box.
        FILLBOX(0, 0, 25, 25, 0xFFFFFF);
        CAPTURESPRITE(kPlayerSprite, 0, 0, 25, 25);
        for (double s = 600; s < 660; ++s) CAPTURESPRITE(s, 0, 0, 16, 16);
        BuildMap();
        itemTypes.Dimension(10, 0, 0, 0);
        FillItemTypes();
        players.Dimension(1, 0, 0, 0);
        Cell(players, 0) = {144, 104};
        playerX = 250;
        playerY = 250;
        timeLeft = 50;
        energy = 100;
        score = 0;
        coinsLeft = 3;
    }

    ItemCell& Put(int x, int y, double kind, double screenX, double screenY) {
        ItemCell& cell = Cell(itemCells, x, y);
        cell = {screenX, screenY, kind, 1};
        return cell;
    }
};

TEST_F(ItemCollection, TouchedItemsAddTheirBonusesOnce) {
    ItemCell& heart = Put(11, 10, 1, 150, 110);
    ItemCell& coin = Put(10, 11, 5, 160, 120);
    ItemCell& away = Put(12, 12, 4, 200, 200);  // in range, not touching
    CollectTouchedItems(0, 0);
    EXPECT_EQ(heart.present, 0);
    EXPECT_EQ(coin.present, 0);
    EXPECT_EQ(away.present, 1);
    EXPECT_EQ(timeLeft, 55);
    EXPECT_EQ(energy, 110);
    EXPECT_EQ(score, 40);
    EXPECT_EQ(coinsLeft, 2);
    CollectTouchedItems(0, 0);
    EXPECT_EQ(score, 40);
}

TEST_F(ItemCollection, OnlyCellsWithinTwoOfTheFigureAreTested) {
    // Drawn where the figure is, but four cells away on the map.
    ItemCell& far = Put(14, 10, 3, 150, 110);
    CollectTouchedItems(0, 0);
    EXPECT_EQ(far.present, 1);
    EXPECT_EQ(timeLeft, 50);
}

}  // namespace
