// The pixel font: the file's layout, its failures, and the pixels of glyphs
// and texts at several sizes, slanted, underlined and shadowed.
#include "toolkit/pixel_font.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "frame/file_channels.h"
#include "runtime/expect_fatal.h"
#include "toolkit_fixture.h"

namespace {
constexpr uint32_t kColour = 0x3080F0;

// A font file whose glyphs are blank but for the given bytes, keyed by
// (glyph, column, row).
std::string FontBytes(const std::map<std::vector<int>, int>& set) {
    std::string bytes(6144, '\0');
    for (const auto& entry : set)
        bytes[entry.first[0] * 48 + entry.first[1] * 8 + entry.first[2]] =
            static_cast<char>(entry.second);
    return bytes;
}

PixelSet Rect(int x, int y, int w, int h) {
    PixelSet r;
    for (int i = 0; i < w; ++i)
        for (int j = 0; j < h; ++j) r.insert({x + i, y + j});
    return r;
}

class PixelFontTest : public ToolkitTest {
  protected:
    // Glyph 65: column 0 set; column 1 holds 255, which is clear. Glyph 66:
    // column 2, rows 1 and 7. Glyph 67: nothing set.
    void LoadTestFont() {
        std::map<std::vector<int>, int> set;
        for (int r = 0; r < 8; ++r) {
            set[{65, 0, r}] = 1;
            set[{65, 1, r}] = 255;
        }
        set[{66, 2, 1}] = 1;
        set[{66, 2, 7}] = 1;
        set[{66, 3, 3}] = 2;
        WriteBytes("PFont.bpa", FontBytes(set));
        LoadPixelFont();
        ClearPage();
    }
};

TEST_F(PixelFontTest, LoadsEveryByteColumnByColumnAndClosesChannelOne) {
    std::string bytes(6144 + 10, '\0');
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>((k * 37 + 11) % 256);
    WriteBytes("PFont.bpa", bytes);
    WriteBytes("other.bin", "xyz");
    ASSERT_EQ(OPENCHANNEL(1, "other.bin", 1), 1.0);
    LoadPixelFont();
    for (int g = 0; g < 128; ++g)
        for (int c = 0; c < 6; ++c)
            for (int r = 0; r < 8; ++r)
                ASSERT_EQ(*pixelFont.At(g, c, r, 0), (((g * 48 + c * 8 + r) * 37 + 11) % 256))
                    << g << " " << c << " " << r;
    EXPECT_EQ(fileChannels[1].file, nullptr);
}

TEST_F(PixelFontTest, MissingOrShortFileEndsWithError3) {
    EXPECT_FATAL_ERROR(
        {
            std::remove("PFont.bpa");
            LoadPixelFont();
        },
        3);
    for (size_t size : {size_t{0}, size_t{6143}})
        EXPECT_FATAL_ERROR(
            {
                WriteBytes("PFont.bpa", std::string(size, '\1'));
                LoadPixelFont();
            },
            3);
}

TEST_F(PixelFontTest, GlyphSizes) {
    LoadTestFont();
    const struct {
        double cellWidth, cellHeight;
        PixelSet expected;
    } cases[] = {
        {6, 8, Rect(40, 30, 1, 8)},
        {12, 18, Rect(40, 30, 2, 16)},
        {11, 8, Rect(40, 30, 1, 8)},
        {6, 18, Rect(40, 30, 1, 16)},
        {5, 8, {}},
        {6, 7, {}},
        {-6, 8, {}},
    };
    for (const auto& c : cases) {
        ClearPage();
        DrawPixelGlyph("AB", 40, 30, c.cellWidth, c.cellHeight, 0, 0, kColour);
        EXPECT_EQ(PixelsOf(Rgb565(kColour)), c.expected) << c.cellWidth << " x " << c.cellHeight;
    }
}

TEST_F(PixelFontTest, ItalicUnderlineAndShadowFlags) {
    LoadTestFont();
    PixelSet upright = {{42, 31}, {42, 37}};
    PixelSet slanted = {{45, 31}, {42, 37}};  // 3.5 and 0.5 blocks right, truncated
    PixelSet underline = Rect(40, 39, 6, 1);
    const struct {
        double shadow, italic, underline;
        PixelSet expected;
    } cases[] = {
        {0, 0, 0, upright},
        {0, 1, 0, slanted},
        {0, 2, 0, upright},
        {0, 0, -1, upright},
        {0, -1, 1,
         [&] {
             PixelSet s = upright;
             s.insert(underline.begin(), underline.end());
             return s;
         }()},
    };
    for (const auto& c : cases) {
        ClearPage();
        DrawPixelText("B", 40, 30, 6, 8, c.shadow, c.italic, c.underline, kColour);
        EXPECT_EQ(PixelsOf(Rgb565(kColour)), c.expected)
            << c.shadow << " " << c.italic << " " << c.underline;
    }

    // Underlined at 12 x 18 over three characters, blanks too: a band 36 wide.
    ClearPage();
    DrawPixelText("CCC", 40, 30, 12, 18, 0, 0, 1, kColour);
    EXPECT_EQ(PixelsOf(Rgb565(kColour)), Rect(40, 46, 36, 2));

    // The shadow (black, one right and down) goes down just before its own
    // character, so the second shadow lands beside the first character.
    for (int i = 0; i < 320 * 240; ++i) screenDriver.backPage[i] = 0xFFFF;
    DrawPixelText("AA", 40, 30, 6, 8, -1, 0, 0, kColour);
    PixelSet glyphs = Rect(40, 30, 1, 8), shadows = Rect(41, 31, 1, 8);
    for (const auto& p : Rect(46, 30, 1, 8)) glyphs.insert(p);
    for (const auto& p : Rect(47, 31, 1, 8)) shadows.insert(p);
    EXPECT_EQ(PixelsOf(Rgb565(kColour)), glyphs);
    EXPECT_EQ(PixelsOf(0), shadows);

    ClearPage();
    DrawPixelText("", 40, 30, 6, 8, 1, 1, 1, kColour);
    EXPECT_EQ(PixelsOf(0).size(), 320u * 240u);
}

TEST_F(PixelFontTest, CodesPastTheTableEndWithError9) {
    LoadTestFont();
    EXPECT_FATAL_ERROR(DrawPixelText("A\xE9", 0, 0, 6, 8, 0, 0, 0, kColour), 9);
    EXPECT_FATAL_ERROR(DrawPixelGlyph("\x80", 0, 0, 0, 0, 0, 0, kColour), 9);
}

// The font the build makes from our glyph table draws each printable
// character as the table shows it.
TEST_F(PixelFontTest, BuiltFontDrawsTheGlyphTable) {
    LoadPixelFont();
    std::ifstream table(PIXEL_FONT_GLYPHS);
    std::string line;
    int glyphs = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        int code;
        fields >> code;
        PixelSet expected;
        std::string row;
        for (int r = 0; fields >> row; ++r)
            for (int c = 0; c < 5; ++c)
                if (row[c] == '#') expected.insert({100 + c, 50 + r});
        ClearPage();
        DrawPixelGlyph(std::string(1, static_cast<char>(code)).c_str(), 100, 50, 6, 8, 0, 0,
                       kColour);
        EXPECT_EQ(PixelsOf(Rgb565(kColour)), expected) << code;
        ++glyphs;
    }
    EXPECT_EQ(glyphs, 95);
}
}  // namespace
