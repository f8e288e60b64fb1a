#include "toolkit/pixel_font.h"

#include "frame/file_channels.h"
#include "frame/truncate.h"
#include "graphics2d/draw_commands.h"

PixelFont pixelFont;

namespace {
constexpr int kGlyphColumns = 6;
constexpr int kGlyphRows = 8;

// Plots one font pixel as a bw x bh block; positions stay real numbers until
// PLOTPIXEL converts them.
void PlotBlock(double x, double y, int bw, int bh, double colour) {
    for (int i = 0; i < bw; ++i)
        for (int j = 0; j < bh; ++j) PLOTPIXEL(x + i, y + j, colour);
}

void DrawGlyphCode(int code, double x, double y, double cellWidth, double cellHeight, double italic,
                   double underline, double colour) {
    int bw = TruncateToInt(cellWidth / 6);
    int bh = TruncateToInt(cellHeight * 0.125);
    for (int c = 0; c < kGlyphColumns; ++c) {
        // Every element is read even when the blocks are empty, so a code
        // outside the table fails its index check at any size.
        for (int r = 0; r < kGlyphRows; ++r) {
            if (*pixelFont.At(code, c, r, 0) != 1) continue;
            double slant = italic == 1 ? bw * (4 - r / 2.0) : 0;
            PlotBlock(x + c * bw + slant, y + r * bh, bw, bh, colour);
        }
        // Under every column, blank or not, and without the slant.
        if (underline == 1) PlotBlock(x + c * bw, y + 7 * bh + 2, bw, bh, colour);
    }
}
}  // namespace

void LoadPixelFont() {
    OPENCHANNEL(1, "PFont.bpa", 1);
    for (int g = 0; g < 128; ++g)
        for (int c = 0; c < kGlyphColumns; ++c)
            for (int r = 0; r < kGlyphRows; ++r) GETBYTE(1, *pixelFont.At(g, c, r, 0));
    CLOSECHANNEL(1);
}

void DrawPixelGlyph(const RuntimeString& character, double x, double y, double cellWidth,
                    double cellHeight, double italic, double underline, double colour) {
    DrawGlyphCode(static_cast<int>(character.GetCharAt(0)), x, y, cellWidth, cellHeight, italic,
                  underline, colour);
}

void DrawPixelText(const RuntimeString& text, double x, double y, double cellWidth,
                   double cellHeight, double shadow, double italic, double underline,
                   double colour) {
    int advance = kGlyphColumns * TruncateToInt(cellWidth / 6);
    for (uint32_t i = 0; i < text.GetLength(); ++i) {
        int code = static_cast<int>(text.GetCharAt(i));
        double gx = x + static_cast<double>(i) * advance;
        // Each shadow goes down just before its own character.
        if (shadow != 0)
            DrawGlyphCode(code, gx + 1, y + 1, cellWidth, cellHeight, italic, underline, 0);
        DrawGlyphCode(code, gx, y, cellWidth, cellHeight, italic, underline, colour);
    }
}
