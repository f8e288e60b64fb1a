/*
 * Checks SPLITTEXT, REPLACETEXT and LISTDIRECTORY against fixed tables, against a Python oracle
 * over every short text, and against the system's own listing of a fresh folder. Each filled array
 * is read back through Texts, which walks only the first dimension. The ListDirectory fixture
 * makes its own temporary folder current for each test and goes back to the previous folder before
 * deleting it.
 */
#include "runtime/list_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/python_oracle.h"
#include "support/temp_folder.h"

namespace {

// Reads dim0 elements at index 0 of every other level, so it suits the one-dimensional arrays the
// list commands fill; a leftover size would show up as extra texts.
std::vector<std::string> Texts(RuntimeArray<RuntimeString>& array) {
    std::vector<std::string> texts;
    for (int i = 0; i < array.dim0; ++i) texts.emplace_back(array.At(i, 0, 0, 0)->GetCString());
    return texts;
}

// A run of delimiters makes one cut, and empty pieces at either end are dropped. An empty
// delimiter set gives the whole text as one piece, and an empty text gives none.
TEST(SplitText, CutsAtRunsOfDelimiters) {
    struct Case {
        const char* text;
        const char* delimiters;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a,,b,", ",", {"a", "b"}},
        {",,,", ",", {}},
        {"a b", "", {"a b"}},
        {"a;b,c", ";,", {"a", "b", "c"}},
        {"", ",", {}},
        {"  lead and  trail ", " ", {"lead", "and", "trail"}},
        {"one", ",", {"one"}},
    };
    for (const Case& c : cases) {
        RuntimeString text(c.text);
        RuntimeArray<RuntimeString> pieces;
        // The array starts with 100 slots, so the comparison through Texts only passes if
        // SPLITTEXT resizes it to the piece count.
        pieces.Dimension(100, 0, 0, 0);
        EXPECT_EQ(SPLITTEXT(text, pieces, RuntimeString(c.delimiters)), c.pieces.size()) << c.text;
        EXPECT_EQ(Texts(pieces), c.pieces) << c.text;
        // No pieces leaves usedDimensions at 0; any piece makes it 1.
        EXPECT_EQ(pieces.usedDimensions, c.pieces.empty() ? 0 : 1);
        EXPECT_STREQ(text.GetCString(), c.text);
    }
}

// Both the text and the delimiters are elements of the array being refilled, so the split must
// still give x, y, z after the array is resized under its own arguments.
TEST(SplitText, TextsMayBeElementsOfTheArrayFilled) {
    RuntimeArray<RuntimeString> pieces;
    pieces.Dimension(2, 0, 0, 0);
    *pieces.At(0, 0, 0, 0) = "x-y z";
    *pieces.At(1, 0, 0, 0) = "- ";
    EXPECT_EQ(SPLITTEXT(*pieces.At(0, 0, 0, 0), pieces, *pieces.At(1, 0, 0, 0)), 3);
    EXPECT_EQ(Texts(pieces), (std::vector<std::string>{"x", "y", "z"}));
}

// Scanning resumes after each replacement and never rescans inserted text: "aaaa" with "aa"→"a"
// gives "aa", and "aaa" with "a"→"aa" gives six a's. An empty find leaves the text as it is, and
// matching is case-sensitive ("Abab").
TEST(ReplaceText, ReplacesLeftToRightWithoutOverlap) {
    const char* cases[][4] = {
        {"aaaa", "aa", "a", "aa"},
        {"abc", "b", "bb", "abbc"},
        {"xyzz", "xyz", "xyzxy", "xyzxyz"},
        {"abc", "q", "z", "abc"},
        {"abc", "", "z", "abc"},
        {"", "a", "b", ""},
        {"a-b-c", "-", "", "abc"},
        {"a-b-c", "-", "+", "a+b+c"},
        {"Abab", "ab", "AB", "AbAB"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"tail", "tail", "head", "head"},
    };
    for (const auto& c : cases) {
        RuntimeString text(c[0]);
        RuntimeString result = REPLACETEXT(text, RuntimeString(c[1]), RuntimeString(c[2]));
        EXPECT_STREQ(result.GetCString(), c[3]) << c[0] << " / " << c[1] << " / " << c[2];
        EXPECT_EQ(result.GetLength(), std::string(c[3]).size());
        EXPECT_STREQ(text.GetCString(), c[0]);
    }
    // Long results grow past the string's allocation steps.
    std::string expected;
    for (int i = 0; i < 3000; ++i) expected += "yz";
    RuntimeString longText(std::string(3000, 'x').c_str());
    RuntimeString grown = REPLACETEXT(longText, "x", "yz");
    // Taking length + 1 bytes checks the terminating NUL as well as the 6000 bytes of text.
    EXPECT_EQ(std::string(grown.data, grown.length + 1), expected + '\0');
    // Each expected capacity is the smallest multiple of 512 that holds the text and its NUL: 6001
    // → 6144, 1 → 512 for the empty result, 3001 → 3072 for the unchanged copy.
    EXPECT_EQ(grown.capacity, 6144u);
    RuntimeString shrunk = REPLACETEXT(longText, "xxx", "");
    EXPECT_EQ(shrunk.length, 0u);
    EXPECT_EQ(shrunk.capacity, 512u);
    EXPECT_EQ(REPLACETEXT(longText, "", "z").capacity, 3072u);

    // Only the counted bytes are read, up to the first NUL among them.
    RuntimeString inner("abXab");
    // The length stays 5, but reading stops at the NUL, so only "ab" is seen and "b"→"yy" gives
    // "ayy".
    inner.SetCharAt(2, 0);
    EXPECT_STREQ(REPLACETEXT(inner, "b", "yy").data, "ayy");
    RuntimeString uncounted("ab");
    // The buffer now holds "abbb", but the length is still 2, so only "ab" is replaced.
    std::strcpy(uncounted.data + 2, "bb");
    EXPECT_STREQ(REPLACETEXT(uncounted, "b", "y").data, "ay");
}

// Every text of up to five bytes over a small alphabet.
std::vector<std::string> ShortTexts() {
    // Builds the texts by length: each round extends every text of the previous round, which lies
    // between from and to, by each of the four characters. This stops once 5-byte texts exist,
    // giving 1 + 4 + 16 + 64 + 256 + 1024 = 1365 texts.
    std::vector<std::string> texts = {""};
    for (size_t from = 0; texts.back().size() < 5;) {
        size_t to = texts.size();
        for (size_t i = from; i < to; ++i)
            for (char c : std::string("ab,;")) texts.push_back(texts[i] + c);
        from = to;
    }
    return texts;
}

// Each text gets 20 "R|text|find|replacement" lines and 3 "S|text|delimiters" lines. Python
// answers each line with one line of its own. No alphabet, find, replacement or delimiter contains
// '|', so splitting on it is unambiguous.
TEST(ListCommands, AgreeWithPythonOnEveryShortText) {
    const char* finds[] = {"a", "ab", "aa", "aba", ",;"};
    const char* replacements[] = {"", "b", "aab", "a,"};
    const char* delimiterSets[] = {",", ",;", "a"};
    std::vector<std::string> input;
    for (const std::string& text : ShortTexts()) {
        for (const char* find : finds)
            for (const char* replacement : replacements)
                input.push_back("R|" + text + "|" + find + "|" + replacement);
        for (const char* delimiters : delimiterSets)
            input.push_back("S|" + text + "|" + delimiters);
    }
    // str.replace and a regular-expression split, empty pieces dropped.
    std::vector<std::string> expected = RunPython(R"(
import re, sys
for line in sys.stdin:
    kind, *args = line.rstrip("\n").split("|")
    if kind == "R":
        print(args[0].replace(args[1], args[2]))
    else:
        print("/".join(p for p in re.split("[" + re.escape(args[1]) + "]", args[0]) if p))
)",
                                                  input);
    ASSERT_EQ(expected.size(), input.size());
    for (size_t n = 0; n < input.size(); ++n) {
        std::vector<std::string> args;
        // Fields start after "R|" or "S|". Going up to at == size keeps a trailing empty field, so
        // "R|a|a|" yields "a", "a" and "".
        for (size_t at = 2, bar; at <= input[n].size(); at = bar + 1) {
            bar = input[n].find('|', at);
            if (bar == std::string::npos) bar = input[n].size();
            args.push_back(input[n].substr(at, bar - at));
        }
        std::string got;
        if (input[n][0] == 'R') {
            got = REPLACETEXT(args[0].c_str(), args[1].c_str(), args[2].c_str()).GetCString();
        } else {
            RuntimeArray<RuntimeString> pieces;
            SPLITTEXT(args[0].c_str(), pieces, args[1].c_str());
            // Joined with "/" as in the Python program; the pieces are never empty, so the two
            // joins line up.
            for (const std::string& piece : Texts(pieces)) got += (got.empty() ? "" : "/") + piece;
        }
        ASSERT_EQ(got, expected[n]) << input[n];
    }
}

// A folder of the test's own, made current while the test runs.
class ListDirectory : public testing::Test {
  protected:
    // A failed ASSERT here stops the test before it runs in the wrong folder.
    void SetUp() override {
        folder = MakeTempFolder("listdir");
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(folder.c_str()), 0);
    }
    // Leaves the folder before removing it, so it is never removed while it is current.
    void TearDown() override {
        ASSERT_EQ(chdir(previous), 0);
        std::filesystem::remove_all(folder);
    }
    // Creates an empty file, or truncates an existing one.
    static void Touch(const char* name) { std::fclose(std::fopen(name, "w")); }

    // The names as ls lists them, unsorted (the system's order) with "/"
    // after folders.
    static std::vector<std::string> ListedBySystem() {
        std::vector<std::string> names;
        // -f lists in directory order without sorting and includes "." and "..". -p appends "/" to
        // folders.
        FILE* pipe = popen("ls -f -p", "r");
        char line[512];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            std::string name(line);
            // Drops the newline that fgets keeps.
            name.pop_back();
            names.push_back(name);
        }
        pclose(pipe);
        return names;
    }

    std::string folder;
    char previous[4096];
};

// "pics.png" is a folder: it is listed among the folders, not matched as a file. Matching ignores
// case (A.PNG), and the whole name must fit the pattern, so d.png.txt and e.pngx are left out.
TEST_F(ListDirectory, FoldersFirstThenMatchingFilesInTheSystemsOrder) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    ASSERT_EQ(mkdir("pics.png", 0755), 0);
    for (const char* name : {"A.PNG", "b.txt", "c.png", "d.png.txt", "e.pngx", "f.jpg.png"})
        Touch(name);

    std::vector<std::string> folders, files;
    for (const std::string& name : ListedBySystem()) {
        if (name.back() == '/') {
            folders.push_back(name.substr(0, name.size() - 1));
        } else if (name == "A.PNG" || name == "c.png" || name == "f.jpg.png") {
            files.push_back(name);
        }
    }
    // ".", "..", "sub" and "pics.png".
    ASSERT_EQ(folders.size(), 4u);
    std::vector<std::string> expected = folders;
    expected.insert(expected.end(), files.begin(), files.end());

    RuntimeArray<RuntimeString> names;
    // The result packs both counts: files + folders × 65536, here 3 + 4 × 65536 = 262147.
    EXPECT_EQ(LISTDIRECTORY(RuntimeString("*.png"), names), 3 + 4 * 65536);
    EXPECT_EQ(Texts(names), expected);

    // An empty pattern matches no file; the folders stay.
    EXPECT_EQ(LISTDIRECTORY(RuntimeString(), names), 4 * 65536);
    EXPECT_EQ(Texts(names), folders);

    // The pattern may be an element of the array filled.
    *names.At(0, 0, 0, 0) = "*.TXT";
    // "*.TXT" matches b.txt and d.png.txt, giving 2 files and the same 4 folders.
    EXPECT_EQ(LISTDIRECTORY(*names.At(0, 0, 0, 0), names), 2 + 4 * 65536);
}

// Once the current folder has been removed, the count is 0 and the array ends with no elements,
// although it was sized to 5 before the call.
TEST_F(ListDirectory, GoneDirectoryGivesNoNames) {
    ASSERT_EQ(mkdir("gone", 0755), 0);
    ASSERT_EQ(chdir("gone"), 0);
    ASSERT_EQ(rmdir("../gone"), 0);
    RuntimeArray<RuntimeString> names;
    names.Dimension(5, 0, 0, 0);
    EXPECT_EQ(LISTDIRECTORY(RuntimeString("*"), names), 0);
    EXPECT_EQ(names.dim0, 0);
}

}  // namespace
