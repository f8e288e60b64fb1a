// The level files and the high-score table: loading a map, reading, showing,
// updating and writing the ten best results.
#include <algorithm>

#include "frame/file_channels.h"
#include "frame/frame_command.h"
#include "game/game.h"
#include "graphics2d/bitmap_font.h"
#include "graphics2d/draw_commands.h"
#include "runtime/string_operators.h"
#include "runtime/text_commands.h"
#include "toolkit/keyboard_dialog.h"
#include "toolkit/text_utilities.h"
#include "toolkit/toolkit.h"

namespace {

const char* const kHighScoreFile = "MVQ_ls.lvl";
constexpr double kHighScoreFileSize = kHighScoreCount * 14;
// The file keeps levels and scores in 16 bits.
constexpr double kLargestStored = 65535;

const HighScoreEntry kDefaultHighScores[kHighScoreCount] = {
    {"Verak.....", 6, 7500}, {"Tibo......", 5, 6350}, {"Orvea.....", 5, 6125},
    {"Demp......", 5, 6005}, {"Nirp......", 5, 6000}, {"Galdrin...", 5, 5825},
    {"Vastoni...", 5, 5700}, {"Ostrapi...", 5, 5550}, {"Fesk......", 4, 5425},
    {"Quadren...", 4, 5125},
};

// Exactly the ten characters of a stored name: cut, or filled with dots.
RuntimeString TenCharacterName(const RuntimeString& text) {
    return TEXTSLICE(text + RepeatText(".", 11), 0, 10);
}

}  // namespace

RuntimeString LevelFileName(double level) {
    static const char* const kFiles[] = {"MVQ_la.lvl", "MVQ_lb.lvl", "MVQ_lc.lvl", "MVQ_ld.lvl",
                                         "MVQ_le.lvl"};
    if (level >= 1 && level <= 9 && level == TruncateToInt(level))
        return kFiles[(TruncateToInt(level) - 1) % 5];
    return kFiles[0];
}

void LoadLevelMap(double level) {
    OPENCHANNEL(1, LevelFileName(level), 1);
    for (int y = 0; y < kMapSize; ++y) {
        for (int x = 0; x < kMapSize; ++x) {
            double b;
            GETBYTE(1, b);
            Cell(levelMap, x, y) = b == 255 ? kTileSpriteBase : kTileSpriteBase + b;
        }
    }
    CLOSECHANNEL(1);
}

void FillDefaultHighScores() {
    for (int k = 0; k < kHighScoreCount; ++k) Cell(highScores, k) = kDefaultHighScores[k];
}

void LoadHighScores() {
    // A missing or cut-short table would end the program at the end of a
    // game and lose its result; the default table stands in, and the next
    // save writes a whole file again.
    if (SIZEOFFILE(kHighScoreFile) < kHighScoreFileSize) {
        FillDefaultHighScores();
        return;
    }
    OPENCHANNEL(1, kHighScoreFile, 1);
    for (int k = 0; k < kHighScoreCount; ++k) {
        HighScoreEntry& entry = Cell(highScores, k);
        GETSHORT(1, entry.level);
        GETTEXT(1, entry.name, 10);
        GETSHORT(1, entry.score);
    }
    CLOSECHANNEL(1);
}

void SaveHighScores() {
    OPENCHANNEL(1, kHighScoreFile, 0);
    for (int k = 0; k < kHighScoreCount; ++k) {
        HighScoreEntry& entry = Cell(highScores, k);
        PUTSHORT(1, entry.level);
        // A name cut short by a damaged file would shift every later
        // record; each is written at its full width.
        PUTTEXT(1, TenCharacterName(entry.name));
        PUTSHORT(1, entry.score);
    }
    CLOSECHANNEL(1);
}

void WriteDefaultHighScores() {
    FillDefaultHighScores();
    SaveHighScores();
}

void ShowHighScores() {
    WaitKeyReleased(kPadB);
    LoadHighScores();
    CLEARBACKGROUND();
    SELECTFONT(2);
    WRITETEXT("High Scores", 115, 10);
    SELECTFONT(1);
    for (int k = 0; k < kHighScoreCount; ++k) {
        HighScoreEntry& entry = Cell(highScores, k);
        RuntimeString line = FormatNumberPadded(k + 1, 2, 1) + " " + entry.name + " - " +
                             FormatNumberPadded(entry.score, 5, 1) + " - " +
                             FormatNumberPadded(entry.level, 2, 1);
        WRITETEXT(line, 56, 30 + 20 * k);
    }
    FINISHFRAME();
    WaitKeyPressed(kPadB);
    WaitKeyReleased(kPadB);
}

void EnterHighScore() {
    LoadHighScores();
    int place = 0;
    while (place < kHighScoreCount && !(score >= Cell(highScores, place).score)) ++place;
    if (place < kHighScoreCount) {
        for (int k = kHighScoreCount - 2; k >= place; --k)
            Cell(highScores, k + 1) = Cell(highScores, k);
        CLEARBACKGROUND();
        RuntimeString text = RunKeyboardDialog(1, 10, 0, 0);
        HighScoreEntry& entry = Cell(highScores, place);
        // Kept at the largest the file holds, so that a great result is not
        // stored as a small one.
        entry.score = std::min(score, kLargestStored);
        entry.level = std::min(level, kLargestStored);
        entry.name = TenCharacterName(text);
    }
    SaveHighScores();
}
