// A result entered into the high-score table: its place, the name typed on
// the on-screen keyboard, and the file written back, read by Python's struct.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "default_table.h"
#include "game/game.h"
#include "toolkit/dialog_script.h"
#include "toolkit/toolkit_fixture.h"

namespace {

class HighScoreEntry : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        InitToolkit(0);
        highScores.Dimension(kHighScoreCount, 0, 0, 0);
    }

    static void RunPython(const std::string& program) {
        std::ofstream("table.py") << kDefaultTable << program;
        ASSERT_EQ(std::system("/usr/bin/python3 table.py"), 0) << program;
    }

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(HighScoreEntry, ResultTakesItsPlaceAndTheTableIsWrittenBack) {
    struct Case {
        const char* what;
        double score, level;
        std::vector<std::string> steps;  // on the keyboard, from the key "a"
        const char* expectedRows;        // Python, over rows
    } cases[] = {
        {"a tie goes above the older entry",
         7500,
         3,
         {"B", "LEFT", "LEFT", "UP", "UP", "UP", "B"},
         "rows.insert(0, (3, b'A.........', 7500)); rows.pop()"},
        {"a place further down",
         5600,
         4,
         {"B", "LEFT", "LEFT", "UP", "UP", "UP", "B"},
         "rows.insert(7, (4, b'A.........', 5600)); rows.pop()"},
        // More than 16 bits hold: the result stays the greatest the file
        // can keep instead of wrapping to a small one (70000 would read 4464).
        {"a result past the file's range",
         70000,
         70000,
         {"LEFT", "B"},
         "rows.insert(0, (65535, b'..........', 65535)); rows.pop()"},
        {"below every place", 10, 9, {}, "pass"},
    };
    for (const Case& c : cases) {
        RunPython("write('MVQ_ls.lvl', rows)\n" + std::string(c.expectedRows) +
                  "\nwrite('expected.lvl', rows)\n");
        UseScript(DialogScript(c.steps));
        score = c.score;
        level = c.level;
        EnterHighScore();
        EXPECT_EQ(ReadFile("MVQ_ls.lvl"), ReadFile("expected.lvl")) << c.what;
    }
}

}  // namespace
