/*
 * Checks the text commands on RuntimeString and raw text: case changes, character codes, search,
 * slicing, wildcard matching, set searches, hex output, in-place edits and printing. Numeric
 * arguments arrive as doubles, so most cases probe how fractions, negatives, NaN and huge values
 * are handled. The wildcard matcher is checked against fnmatch on random inputs and against its
 * own fixed rules, where it departs from fnmatch on '?' against '.'. PrintingAndCommandLine
 * changes the globals commandLine and debugOutputSetting, and resets debugOutputSetting when it
 * ends.
 */
#include "runtime/text_commands.h"

#include <fnmatch.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "frame/project_settings.h"

namespace {

TEST(TextCommands, CaseChangesOnlyAsciiLetters) {
    EXPECT_STREQ(TEXTLOWER(RuntimeString("Ab1\xC9")).data, "ab1\xC9");
    EXPECT_STREQ(TEXTUPPER(RuntimeString("xY[z\xE9")).data, "XY[Z\xE9");
    EXPECT_EQ(TEXTLENGTH(RuntimeString("four")), 4.0);
}

// Fractions truncate (65.9 gives "A"), 321 and 65 both give "A", and 256 gives empty text like 0;
// negatives and NaN give empty text, while 1e30 gives byte 255.
TEST(TextCommands, CharacterCodes) {
    struct Case {
        double code;
        const char* text;
    } cases[] = {{0, ""},   {256, ""},   {-5, ""},   {0.5, ""}, {-1, ""},
                 {65, "A"}, {65.9, "A"}, {321, "A"}, {NAN, ""}, {1e30, "\xFF"}};
    for (const Case& c : cases) EXPECT_STREQ(CHARFROMCODE(c.code).data, c.text) << c.code;
    EXPECT_EQ(CODEOFCHAR(RuntimeString()), 0.0);
    EXPECT_EQ(CODEOFCHAR(RuntimeString("\xFFz")), 255.0);
}

// Positions count from 0 and -1 means not found; an empty needle is found at 0, and the search is
// case sensitive, so "b" is not found in "Banana".
TEST(TextCommands, Find) {
    RuntimeString banana("banana"), an("an");
    EXPECT_EQ(TEXTFIND(banana, an), 1.0);
    EXPECT_EQ(TEXTFIND(banana, ""), 0.0);
    EXPECT_EQ(TEXTFIND(RuntimeString(), "a"), -1.0);
    EXPECT_EQ(TEXTFIND("Banana", RuntimeString("b")), -1.0);
    EXPECT_EQ(TEXTFIND("banana", "na"), 2.0);
}

// Start and count truncate (1.7 and 2.9 give start 1 and count 2, "el"); a count past the end
// stops at the end, and a start at or past the length, a negative start or a NaN in either gives
// empty text.
TEST(TextCommands, Slice) {
    RuntimeString hello("Hello");
    struct Case {
        double start, count;
        const char* text;
    } cases[] = {{1, 3, "ell"}, {3, 10, "lo"}, {0, 5, "Hello"},     {5, 1, ""},
                 {6, 1, ""},    {-1, 2, ""},   {0, 0, ""},          {1.7, 2.9, "el"},
                 {NAN, 2, ""},  {1, NAN, ""},  {0, 1e300, "Hello"}, {-1e300, 1e300, ""}};
    for (const Case& c : cases)
        EXPECT_STREQ(TEXTSLICE(hello, c.start, c.count).data, c.text) << c.start << "," << c.count;
}

// glibc's fnmatch with FNM_CASEFOLD is an outside oracle. Backtracking only to
// the last star is enough for '*' patterns, so the two agree everywhere but on
// '?' against '.', the matcher's own rule: the texts here hold no '.'.
TEST(TextCommands, WildcardAgreesWithFnmatch) {
    // The fixed seed makes the 20000 random pairs the same on every run, so a failure repeats.
    std::mt19937 rng(7);
    const char patternBytes[] = "abA*?";
    const char textBytes[] = "abAB";
    for (int i = 0; i < 20000; ++i) {
        std::string pattern, text;
        // Patterns of up to 5 bytes and texts of up to 6 bytes mix both cases of letters, so case
        // folding is exercised on every pair.
        for (int n = rng() % 6; n > 0; --n) pattern += patternBytes[rng() % 5];
        for (int n = rng() % 7; n > 0; --n) text += textBytes[rng() % 4];
        // fnmatch returns 0 on a match; the comparison turns that into 1 or 0, matching
        // WILDCARDMATCH's int result.
        int expected = fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0;
        ASSERT_EQ(WILDCARDMATCH(pattern.c_str(), text.c_str()), expected)
            << "'" << pattern << "' vs '" << text << "'";
    }
}

// Matching ignores case both ways, '?' never matches '.' while '*' does (".png" matches "*.png"
// with an empty star), and the whole text must be used, so "title.pngx" fails.
TEST(TextCommands, WildcardOwnRules) {
    struct Case {
        const char* pattern;
        const char* text;
        int match;
    } cases[] = {{"*.png", "title.png", 1},
                 {"*.png", "TITLE.PNG", 1},
                 {"*.png", ".png", 1},
                 {"*.png", "title.pngx", 0},
                 {"a?c", "abc", 1},
                 {"a?c", "a.c", 0},
                 {"*", "", 1},
                 {"*", "anything", 1},
                 {"", "", 1},
                 {"", "a", 0},
                 {"a*b*c", "axxbyyc", 1},
                 {"**", "x", 1},
                 {"A*", "apple", 1},
                 {"a", "", 0},
                 {"?", ".", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(WILDCARDMATCH(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

// Both searches return a pointer into the text or nullptr; an empty set finds nothing for
// FindFirstOfSet and makes the first byte a hit for FindFirstNotInSet, and empty text gives
// nullptr for both.
TEST(TextCommands, SetSearches) {
    const char* text = "  key=value";
    EXPECT_EQ(FindFirstOfSet(text, "=:"), text + 5);
    EXPECT_EQ(FindFirstOfSet(text, "#"), nullptr);
    EXPECT_EQ(FindFirstNotInSet(text, " \t"), text + 2);
    EXPECT_EQ(FindFirstNotInSet("   ", " "), nullptr);
    EXPECT_EQ(FindFirstOfSet("", "a"), nullptr);
    EXPECT_EQ(FindFirstOfSet("abc", ""), nullptr);
    EXPECT_EQ(FindFirstNotInSet("", "a"), nullptr);
    const char* abc = "abc";
    EXPECT_EQ(FindFirstNotInSet(abc, ""), abc);
}

// Each byte becomes two uppercase hex digits; a count of zero or below gives empty text.
TEST(TextCommands, BytesToHex) {
    const uint8_t bytes[] = {0x0F, 0xA0};
    EXPECT_STREQ(BytesToHex(bytes, 2).data, "0FA0");
    EXPECT_STREQ(BytesToHex(bytes, 0).data, "");
    RuntimeString negative = BytesToHex(bytes, -3);
    EXPECT_EQ(negative.length, 0u);
}

// TrimControlTail drops trailing control bytes and updates the length; "\r\n" and an all-control
// text go entirely, but a space and byte 0x80 stay, so "a \x80" keeps all 3 bytes.
TEST(TextCommands, InPlaceEdits) {
    RuntimeString line("line\r\n");
    line.TrimControlTail();
    EXPECT_STREQ(line.data, "line");
    EXPECT_EQ(line.length, 4u);
    RuntimeString controls("\x01\x02\n");
    controls.TrimControlTail();
    EXPECT_EQ(controls.length, 0u);
    RuntimeString blank("a \x80");
    blank.TrimControlTail();
    EXPECT_EQ(blank.length, 3u);

    RuntimeString cut("abcdef");
    cut.Truncate(2);
    EXPECT_STREQ(cut.data, "ab");
    EXPECT_EQ(cut.length, 2u);

    RuntimeString path("a\\b\\c");
    path.ForwardSlashes();
    EXPECT_STREQ(path.data, "a/b/c");
    // A default string stays on the shared empty buffer, so ForwardSlashes does not allocate for
    // empty text.
    RuntimeString empty;
    empty.ForwardSlashes();
    EXPECT_EQ(empty.data, kEmptyStringBuffer);
}

TEST(TextCommands, PrintingAndCommandLine) {
    commandLine.Assign("game.gpe -x ");
    EXPECT_STREQ(COMMANDLINE().data, "game.gpe -x ");
    for (int debug : {0, 1}) {
        debugOutputSetting = debug;
        testing::internal::CaptureStdout();
        TRACETEXT("trace");
        CONSOLEPRINT(RuntimeString("a%sb"));
        // Flushing before GetCapturedStdout makes sure buffered bytes reach the capture; both
        // debug settings must print alike, with CONSOLEPRINT's %s printed as is.
        fflush(stdout);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "trace\na%sb");
    }
    debugOutputSetting = 0;
}

}  // namespace
