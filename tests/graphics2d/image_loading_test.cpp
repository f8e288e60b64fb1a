// The image loading commands, on pictures that Pillow writes and archives
// that python3-lzo packs.
#include "graphics2d/image_loading.h"
#include "graphics2d/screen_transitions.h"

#include <gtest/gtest.h>

#include <string>

#include "folder_device_fixture.h"
#include "frame/archive_writer.h"
#include "frame/frame_command.h"
#include "frame/gp2x/presenter.h"
#include "graphics2d/bitmap_font.h"
#include "graphics2d/draw_commands.h"
#include "graphics2d/image_files.h"
#include "support/python_oracle.h"

namespace {
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// picture(path, w, h, format): pixel (x, y) is Colour(x, y) below, except
// that (0, 0) is the default key colour (255, 0, 128).
const char kPictures[] = R"(
from PIL import Image
def colour(x, y):
    return (255, 0, 128) if x == 0 and y == 0 else (x * 40 % 256, y * 50 % 256, (x * y * 7 + 9) % 256)
def picture(path, w, h, format):
    im = Image.new('RGB', (w, h))
    im.putdata([colour(x, y) for y in range(h) for x in range(w)])
    im.save(path, format=format)
)";

uint16_t Colour(int x, int y) {
    if (x == 0 && y == 0) return kDefaultKeyRgb565;
    return RgbaToRgb565(static_cast<uint8_t>(x * 40 % 256), static_cast<uint8_t>(y * 50 % 256),
                        static_cast<uint8_t>((x * y * 7 + 9) % 256));
}

// The lines the loading commands print, without those of the file layers
// beneath them.
std::string CommandLines(const std::string& printed) {
    std::string kept, line;
    for (char c : printed) {
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.rfind("LOADSPRITE:", 0) == 0 || line == "Loadbmp" || line == "Shoeboxing" ||
            line == "failed" || line == "OK?")
            kept += line + "\n";
        line.clear();
    }
    return kept;
}

class ImageLoading : public FolderDeviceTest {
  protected:
    // Runs the fixture program after the picture and archive writers.
    static void Python(const std::string& program) {
        std::vector<std::string> out =
            RunPython(std::string(kPictures) + kArchiveWriter + program + "\nprint('ok')\n", {});
        ASSERT_FALSE(out.empty());
        ASSERT_EQ(out.back(), "ok");
    }

    // Whether sprite s holds the w x h test picture with its key pixel.
    static void ExpectPicture(const SpriteSurface& s, int w, int h) {
        ASSERT_EQ(s.width, w);
        ASSERT_EQ(s.height, h);
        EXPECT_EQ(s.hasKey, 1);
        EXPECT_EQ(s.keyColor, kDefaultKeyRgb565);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) ASSERT_EQ(s.pixels[y * w + x], Colour(x, y)) << x << y;
    }
};

TEST_F(ImageLoading, SpritesFromPngAndBmp) {
    Python(R"(
picture('one.png', 7, 5, 'PNG')
picture('two.bmp', 6, 3, 'BMP')
picture('bmp-named.png', 4, 4, 'BMP')
open('junk.png', 'wb').write(b'not a picture')
)");
    OpenGLLumiveil& d = *device2D;
    struct Case {
        const char* name;
        int w, h;
    } cases[] = {{"one.png", 7, 5}, {"TWO.BMP", 6, 3}, {"bmp-named.png", 4, 4}};
    for (const Case& c : cases) {
        RuntimeString file(c.name);
        LOADSPRITE(file, 12.7);
        ExpectPicture(d.sprites[12], c.w, c.h);
        EXPECT_EQ(d.spriteInfo[12].width, c.w);
        EXPECT_EQ(d.spriteInfo[12].textureHeight, c.h);
    }
    // With another key colour, (255, 0, 128) is an ordinary pixel.
    SETKEYCOLOR(0x123456);
    RuntimeString file("one.png");
    LOADSPRITE(file, 13);
    EXPECT_EQ(d.sprites[13].hasKey, 0);
    EXPECT_EQ(d.sprites[13].pixels[0], kDefaultKeyRgb565);
    // The silent loader keeps to the default key.
    file = "one.png";
    LOADSPRITESILENT(file, 14);
    ExpectPicture(d.sprites[14], 7, 5);

    // A file no reader takes leaves the slot empty without a message.
    CaptureStdout();
    file = "junk.png";
    LOADSPRITE(file, 13);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(d.sprites[13].pixels, nullptr);
    EXPECT_EQ(d.spriteInfo[13].width, 0);
    EXPECT_EQ(d.spriteInfo[13].textureWidth, -1);

    // The surface operation loads a part of a picture with any key.
    SpriteSurface part;
    PixelRect rect{2, 100, 1, 3};
    part.LoadSurfaceFile("one.png", kDefaultKeyColor, &rect);
    EXPECT_EQ(rect.right, 6);
    ASSERT_EQ(part.width, 5);
    ASSERT_EQ(part.height, 3);
    EXPECT_EQ(part.pixels[0], Colour(2, 1));
    EXPECT_EQ(part.keyColor, kNoKeyRgb565);
    part.LoadSurfaceFile("missing.png", kDefaultKeyColor, nullptr);
    EXPECT_EQ(part.pixels, nullptr);
}

TEST_F(ImageLoading, MissingNames) {
    Python("picture('one.png', 7, 5, 'PNG')");
    OpenGLLumiveil& d = *device2D;
    RuntimeString file("one.png");
    LOADSPRITE(file, 3);
    ASSERT_NE(d.sprites[3].pixels, nullptr);
    d.SetFrameSize(3, 2, 2);

    CaptureStdout();
    file = "nowhere/missing.png";
    LOADSPRITE(file, 3);
    RuntimeString empty;
    LOADSPRITE(empty, 4);
    RuntimeString silent("missing.png");
    LOADSPRITESILENT(silent, 5);
    LOADFRAMESTRIP(RuntimeString("missing.png"), 3, 7, 7);
    EXPECT_EQ(CommandLines(GetCapturedStdout()),
              "LOADSPRITE: failed to open file: nowhere/missing.png\n"
              "LOADSPRITE: failed to open file: \n"
              "LOADSPRITE: failed to open file: missing.png\n");
    EXPECT_STREQ(file.GetCString(), "nowhere/missing.png");
    EXPECT_EQ(d.sprites[3].pixels, nullptr);  // emptied although it held a picture
    EXPECT_EQ(d.spriteInfo[3].frameWidth, 2);

    // Sprite numbers outside the slots do nothing, not even resolve the name.
    CaptureStdout();
    for (double sprite : {-1.0, 65536.0, 1e300}) {
        file = "one.png";
        LOADSPRITE(file, sprite);
        LOADSPRITESILENT(file, sprite);
        LOADFRAMESTRIP(file, sprite, 2, 2);
        file = "missing.png";
        LOADSPRITE(file, sprite);
    }
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_STREQ(file.GetCString(), "missing.png");
}

TEST_F(ImageLoading, StripsAndTheArchive) {
    Python(R"(
picture('strip.bmp', 8, 4, 'BMP')
import io
def encoded(w, h, format):
    out = io.BytesIO()
    im = Image.new('RGB', (w, h))
    im.putdata([colour(x, y) for y in range(h) for x in range(w)])
    im.save(out, format=format)
    return out.getvalue()
archive('game.sbx', [(b'Packed.PNG', stored(encoded(5, 6, 'PNG')))])
)");
    OpenGLLumiveil& d = *device2D;
    RuntimeString name("strip.bmp");
    LOADFRAMESTRIP(name, 9, 4.9, 2);
    EXPECT_STREQ(name.GetCString(), "strip.bmp");
    EXPECT_EQ(d.spriteInfo[9].frameWidth, 4);
    EXPECT_EQ(d.spriteInfo[9].frameHeight, 2);
    screenDriver.ClearBackPage();
    BLITFRAME(9, 3, 10, 10);  // column 1 of row 1
    EXPECT_EQ(Pixel(10, 10), Colour(4, 2));
    EXPECT_EQ(Pixel(13, 11), Colour(7, 3));

    // A name that is no file is found in the archive by its base name, and
    // the caller's string names the unpacked file afterwards.
    UseArchive("game.sbx");
    RuntimeString packed("grafica/packed.png");
    LOADSPRITE(packed, 10);
    ExpectPicture(d.sprites[10], 5, 6);
    std::string resolved = packed.GetCString();
    EXPECT_EQ(resolved.rfind(TestPlatformFolder() + "/mnt/sd/", 0), 0u) << resolved;
    EXPECT_EQ(packed.length, resolved.size());
    // The strip loader resolves a copy: the caller's name stays.
    RuntimeString strip("packed.png");
    LOADFRAMESTRIP(strip, 11, 5, 3);
    EXPECT_STREQ(strip.GetCString(), "packed.png");
    EXPECT_EQ(d.spriteInfo[11].frameHeight, 3);
}

TEST_F(ImageLoading, Fonts) {
    Python(R"(
im = Image.new('RGB', (96, 48))
for y in range(48):
    for x in range(96):
        im.putpixel((x, y), (200, 100, 50) if (x + y) % 3 else (0, 0, 0))
im.save('font.png')
open('junk.bmp', 'wb').write(b'BMjunk')
)");
    OpenGLLumiveil& d = *device2D;
    double w = 0, h = 0;
    struct Case {
        const char* file;
        double n;
        int slot, glyphW, glyphH;
    } cases[] = {
        {"font.png", 40, 31, 6, 6},  // 96 x 48: 128 glyphs of 6 x 6
        {"font.png", -3, 0, 6, 6},   {"font.png", 2.9, 2, 6, 6},
        {"missing.png", 5, 5, 8, 8},  // the built-in font
        {"junk.bmp", 6, 6, 8, 8},
    };
    for (const Case& c : cases) {
        RuntimeString file(c.file);
        READFONT(file, c.n);
        EXPECT_EQ(currentFont, c.slot) << c.file << " " << c.n;
        MEASUREFONT(w, h);
        EXPECT_EQ(w, c.glyphW) << c.file;
        EXPECT_EQ(h, c.glyphH) << c.file;
    }
    // Black is the font key: those pixels of the glyph are transparent.
    const SpriteSurface& glyph = d.fonts[2].glyphs[1];
    ASSERT_EQ(glyph.width, 6);
    EXPECT_EQ(glyph.hasKey, 1);
    EXPECT_EQ(glyph.keyColor, 0);
    EXPECT_EQ(glyph.pixels[0], 0);  // (6, 0) of the image, black
    EXPECT_EQ(glyph.pixels[1], RgbaToRgb565(200, 100, 50));
    SELECTFONT(-3);
    EXPECT_EQ(currentFont, 0);
    SELECTFONT(1e300);
    EXPECT_EQ(currentFont, 31);
}

TEST_F(ImageLoading, Backgrounds) {
    Python("picture('back.png', 320, 240, 'PNG')\nopen('junk.png', 'wb').write(b'junk')");
    OpenGLLumiveil& d = *device2D;
    struct Case {
        const char* file;
        const char* printed;
        bool loaded;
    } cases[] = {
        {"missing.png", "Loadbmp\nShoeboxing\nfailed\n", false},
        {"back.png", "Loadbmp\nShoeboxing\nOK?\n", true},
        {"junk.png", "Loadbmp\nShoeboxing\nOK?\n", false},
    };
    for (const Case& c : cases) {
        MakeSurface(d.screens[0], 320, 240, PlainColor);
        FillPattern();
        CaptureStdout();
        RuntimeString file(c.file);
        LOADBACKGROUND(file);
        EXPECT_EQ(CommandLines(GetCapturedStdout()), c.printed);
        EXPECT_EQ(d.screens[0].pixels != nullptr, c.loaded) << c.file;
        // Screen slots have no key: the key-coloured pixel is drawn.
        EXPECT_EQ(Pixel(0, 0), c.loaded ? kDefaultKeyRgb565 : 0) << c.file;
        EXPECT_EQ(Pixel(319, 239), c.loaded ? Colour(319, 239) : 0) << c.file;
        d.PresentFrame();
        EXPECT_EQ(Pixel(100, 50), c.loaded ? Colour(100, 50) : 0) << c.file;
    }
}

TEST_F(ImageLoading, CrossFadeToBackground) {
    Python("picture('back.bmp', 320, 240, 'BMP')");
    OpenGLLumiveil& d = *device2D;
    // A missing file changes nothing and presents nothing.
    FillPattern();
    std::vector<uint16_t> page = BackPage();
    unsigned shown = ShownFrameCount();
    RuntimeString missing("missing.bmp");
    FADETOBACKGROUND(missing);
    EXPECT_EQ(ShownFrameCount(), shown);
    EXPECT_EQ(BackPage(), page);

    SETBLENDING(-0.5);
    double start = d.MillisecondClock();
    RuntimeString file("back.bmp");
    FADETOBACKGROUND(file);
    double took = d.MillisecondClock() - start;
    // 1.5 seconds of frames at 60 per second, and the last one.
    EXPECT_GE(took, 1500.0);
    EXPECT_LT(took, 1500.0 + 3 * 1000.0 / 60);
    EXPECT_NEAR(ShownFrameCount() - shown, 92, 2);
    EXPECT_EQ(screenDriver.plotAlpha, 0);
    EXPECT_EQ(d.vertexAlpha, 1.0f);
    ASSERT_NE(d.screens[0].pixels, nullptr);
    EXPECT_EQ(d.screens[1].pixels, nullptr);
    EXPECT_EQ(d.screens[2].pixels, nullptr);
    // The last shown frame and the next back page are the picture.
    for (int y = 0; y < 240; y += 17)
        for (int x = 0; x < 320; x += 11) {
            ASSERT_EQ(screenDriver.frontPage[y * 320 + x], Colour(x, y)) << x << "," << y;
            ASSERT_EQ(Pixel(x, y), Colour(x, y)) << x << "," << y;
        }
}
}  // namespace
