// The game's data files as the build leaves them in the game's folder: every
// picture comes out of the archive and decodes through our own readers at
// the size the game cuts it by, every level keeps the figure inside a closed
// map with all its ground within reach, the builder repeats itself, and a
// rebuild never touches the player's high-score table.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "frame/archive.h"
#include "support/scratch_folder.h"
#include "graphics2d/image_files.h"
#include "graphics2d/owned_image.h"

namespace {

namespace fs = std::filesystem;

const std::string kGameDir = GAME_DATA_DIR;
constexpr int32_t kMagenta = 0xFF00FF;

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class GameDataTest : public ScratchFolderTest {
  protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        archive = new Archive();
        std::snprintf(archive->path, sizeof(archive->path), "%s/GP2X_MVQ.sbx", kGameDir.c_str());
    }
    void TearDown() override {
        ReleaseArchive(archive);
        ScratchFolderTest::TearDown();
    }

    // Resolves a picture as the loading commands do (from the scratch
    // folder nothing opens loose, so it must come out of the archive) and
    // decodes it with the key given.
    void Load(const char* name, int32_t key, OwnedImage& image) {
        char path[kResolvedPathMinimum + 256];
        ASSERT_EQ(ResolvePackedFile(archive, name, path, sizeof(path)), 1) << name;
        ASSERT_NE(std::string(path), name);
        ASSERT_EQ(ReadImageFile(image, path, key), 1) << name;
    }

    Archive* archive = nullptr;
};

// Counts the opaque pixels of cell (c, r) of a sheet of w x h cells.
int SolidPixels(const RgbaImage& image, int c, int r, int w, int h) {
    int solid = 0;
    for (int y = r * h; y < (r + 1) * h; ++y)
        for (int x = c * w; x < (c + 1) * w; ++x)
            solid += image.data[(y * image.width + x) * 4 + 3] != 0;
    return solid;
}

TEST_F(GameDataTest, EveryPictureUnpacksAndDecodesAtItsSize) {
    struct Case {
        const char* name;
        int width, height;
    } cases[] = {
        {"grafica/MVQ_guscio.png", 25, 25},
        {"grafica/MVQ_status.png", 320, 26},
        {"grafica/MVQ_sfondo2.png", 32, 32},
        {"grafica/MVQ_pausa.png", 200, 80},
        {"grafica/MVQ_titolo_anim.png", 2 * 160, 4 * 44},
        {"grafica/MVQ_tiles2.png", 10 * 32, 7 * 32},
        {"grafica/MVQ_alltiles.png", 20 * 16, 15 * 16},
        // 16 x 8 glyphs of 8 x 11: wider than high, so cut into 128.
        {"grafica/MVQ_font_bianco_blu.png", 128, 88},
        {"grafica/MVQ_font_bianco_rosso.png", 128, 88},
        {"grafica/MVQ_font_giallo_blu.png", 128, 88},
        {"grafica/gp2x-f200-quorvin-compo.png", 320, 240},
        {"grafica/MVQ_1scr.png", 320, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OwnedImage image;
        Load(c.name, kNoKey, image);
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
    }
    OwnedImage font;  // start-up font 0, beside the program, black as key
    ASSERT_EQ(ReadBmpFile(font, (kGameDir + "/smalfont.bmp").c_str(), 0), 1);
    EXPECT_EQ(font.width, 128);
    EXPECT_EQ(font.height, 88);
}

// The play loop and the screens draw fixed sprite numbers out of the sheets:
// each of them must hold a picture once the magenta key is taken out.
TEST_F(GameDataTest, SheetCellsThatTheGameDrawsHoldPictures) {
    OwnedImage items, tiles, title;
    Load("grafica/MVQ_alltiles.png", kMagenta, items);
    Load("grafica/MVQ_tiles2.png", kMagenta, tiles);
    Load("grafica/MVQ_titolo_anim.png", kMagenta, title);
    std::vector<int> used;
    for (int first : {600, 604, 608, 612})  // leg, heart, shield, hourglass
        for (int f = 0; f < 4; ++f) used.push_back(first + f);
    for (int icon = 616; icon <= 619; ++icon) used.push_back(icon);
    for (int f = 0; f < 8; ++f) used.push_back(620 + f), used.push_back(640 + f);  // coins
    for (int sprite : used) {
        SCOPED_TRACE(sprite);
        int cell = sprite - 600;
        EXPECT_GT(SolidPixels(items, cell % 20, cell / 20, 16, 16), 12);
    }
    for (int cell = 0; cell < 70; ++cell)  // map tiles cover their 25 x 25 square
        EXPECT_EQ(SolidPixels(tiles, cell % 10, cell / 10, 32, 32), 32 * 32) << 500 + cell;
    for (int cell = 0; cell < 8; ++cell)
        EXPECT_GT(SolidPixels(title, cell % 2, cell / 2, 160, 44), 500) << 150 + cell;
}

// A level holds tile sprite numbers 500 + byte (255 gives 500): bytes below
// 20 block, 20 and up are open, and the tile sheet ends at 69. The figure
// starts on (5, 45) heading right; a step outside the map is a fatal error,
// and a coin on ground out of reach could never be collected.
TEST_F(GameDataTest, LevelsAreClosedAndAllTheirGroundIsReachable) {
    // Level 22 is the last that starts with time left: 270 coins and 16
    // bonus items must find distinct open cells in columns and rows 1..48.
    constexpr int kMostItems = 50 + 10 * 22 + 16;
    for (const char* name :
         {"MVQ_la.lvl", "MVQ_lb.lvl", "MVQ_lc.lvl", "MVQ_ld.lvl", "MVQ_le.lvl"}) {
        SCOPED_TRACE(name);
        const std::string map = Slurp(kGameDir + "/" + name);
        ASSERT_EQ(map.size(), 2500u);
        auto tile = [&](int x, int y) {
            int b = static_cast<unsigned char>(map[y * 50 + x]);
            return b == 255 ? 0 : b;
        };
        auto open = [&](int x, int y) { return tile(x, y) >= 20; };
        int openCells = 0;
        for (int y = 0; y < 50; ++y)
            for (int x = 0; x < 50; ++x) {
                EXPECT_LT(tile(x, y), 70) << x << "," << y;
                bool border = x == 0 || y == 0 || x == 49 || y == 49;
                if (border) {
                    EXPECT_FALSE(open(x, y)) << x << "," << y;
                }
                openCells += open(x, y);
            }
        EXPECT_TRUE(open(5, 45) && open(6, 45) && open(7, 45));
        std::vector<bool> seen(2500, false);
        std::vector<int> todo = {45 * 50 + 5};
        seen[todo[0]] = true;
        int reached = 1;
        while (!todo.empty()) {
            int x = todo.back() % 50, y = todo.back() / 50;
            todo.pop_back();
            const int next[4][2] = {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}};
            for (const auto& n : next) {
                int k = n[1] * 50 + n[0];
                if (!seen[k] && open(n[0], n[1])) {
                    seen[k] = true;
                    ++reached;
                    todo.push_back(k);
                }
            }
        }
        EXPECT_EQ(reached, openCells);
        EXPECT_GE(openCells, kMostItems);
    }
}

// A second run of the builder writes the very bytes the build left.
TEST_F(GameDataTest, BuilderRepeatsItselfByteForByte) {
    const std::string command =
        std::string("/usr/bin/python3 ") + ASSET_SCRIPT + " again --pack-with " + PACK_ARCHIVE;
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"GP2X_MVQ.sbx", "MVQ_la.lvl", "MVQ_lb.lvl", "MVQ_lc.lvl", "MVQ_ld.lvl",
                             "MVQ_le.lvl", "smalfont.bmp"}) {
        SCOPED_TRACE(name);
        const std::string built = Slurp(kGameDir + "/" + name);
        EXPECT_FALSE(built.empty());
        EXPECT_TRUE(Slurp(std::string("again/") + name) == built);
    }
    EXPECT_FALSE(Exists("again/grafica")) << "pictures belong in the archive only";
}

// The high-score table in the game's folder is the player's: a rebuild after
// a change to the asset tools draws every data file again and leaves the
// table as the player left it. Built here by the build's own rule, over
// copies of the tools, in a project of that rule alone.
TEST_F(GameDataTest, ARebuildKeepsThePlayersScores) {
    fs::create_directories("project/assets");
    for (const char* name : {"make_assets.py", "glyphs.py", "game_data.cmake"})
        fs::copy_file(std::string(ASSET_FOLDER "/") + name, std::string("project/assets/") + name);
    WriteFile("project/CMakeLists.txt",
              "cmake_minimum_required(VERSION 3.25)\n"
              "project(rebuild NONE)\n"
              "add_executable(pack_archive IMPORTED)\n"
              "set_target_properties(pack_archive PROPERTIES IMPORTED_LOCATION " PACK_ARCHIVE ")\n"
              "include(assets/game_data.cmake)\n");
    const std::string cmake = std::string("'") + CMAKE_COMMAND + "' ";
    auto run = [&](const std::string& arguments, const char* log) {
        return std::system((cmake + arguments + " > " + log + " 2>&1").c_str());
    };
    ASSERT_EQ(run("-S project -B build -G '" CMAKE_GENERATOR_NAME "'", "configure.log"), 0)
        << ReadFile("configure.log");
    ASSERT_EQ(run("--build build", "first.log"), 0) << ReadFile("first.log");
    ASSERT_TRUE(Exists("build/game/MVQ_la.lvl"));
    EXPECT_FALSE(Exists("build/game/MVQ_ls.lvl"));

    const std::string scores = "the player's own 140 bytes";
    WriteFile("build/game/MVQ_ls.lvl", scores);
    fs::last_write_time("project/assets/make_assets.py",
                        fs::file_time_type::clock::now() + std::chrono::seconds(5));
    ASSERT_EQ(run("--build build", "second.log"), 0) << ReadFile("second.log");
    EXPECT_NE(ReadFile("second.log").find("Drawing the game's pictures"), std::string::npos)
        << ReadFile("second.log");
    EXPECT_EQ(ReadFile("build/game/MVQ_ls.lvl"), scores);
}

}  // namespace
