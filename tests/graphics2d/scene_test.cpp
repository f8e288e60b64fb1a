// A small scene drawn through the commands a program calls, presented, and
// checked on the shown page: chosen pixels, and the hash of the whole page,
// whose picture was looked at when the hash was recorded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "folder_device_fixture.h"
#include "frame/archive_writer.h"
#include "frame/frame_command.h"
#include "frame/gp2x/presenter.h"
#include "graphics2d/bitmap_font.h"
#include "graphics2d/draw_commands.h"
#include "graphics2d/image_loading.h"
#include "support/python_oracle.h"
#include "support/temp_folder.h"

namespace {
// ship.png: 16 x 16, a disc of radius 7 on the key colour; strip.bmp: 32 x 8,
// four cells of 8 x 8 in red, green, blue and yellow; crate.png, packed in
// scene.sbx: 12 x 12 stripes.
const char kScene[] = R"(
import io
from PIL import Image
def image(w, h, colour):
    im = Image.new('RGB', (w, h))
    im.putdata([colour(x, y) for y in range(h) for x in range(w)])
    return im
def disc(x, y):
    inside = (x - 8) ** 2 + (y - 8) ** 2 <= 49
    return (x * 16, 255 - y * 16, 64) if inside else (255, 0, 128)
image(16, 16, disc).save('ship.png')
cells = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]
image(32, 8, lambda x, y: cells[x // 8]).save('strip.bmp')
crate = io.BytesIO()
image(12, 12, lambda x, y: (160, 96, 32) if (x + y) % 4 < 2 else (96, 48, 16)).save(crate, 'PNG')
archive('scene.sbx', [(b'crate.png', stored(crate.getvalue()))])
print('ok')
)";

class Scene : public FolderDeviceTest {};

uint16_t Shown(int x, int y) {
    return screenDriver.frontPage[y * 320 + x];
}

TEST_F(Scene, DrawnThroughTheCommands) {
    std::vector<std::string> out =
        RunPython(std::string(kArchiveWriter) + kScene, std::vector<std::string>{});
    ASSERT_EQ(out, std::vector<std::string>{"ok"});
    UseArchive("scene.sbx");
    testing::internal::CaptureStdout();
    RuntimeString ship("ship.png"), strip("strip.bmp"), crate("grafica/crate.png");
    RuntimeString font("nofont.bmp");
    LOADSPRITE(ship, 1);
    LOADFRAMESTRIP(strip, 2, 8, 8);
    LOADSPRITE(crate, 3);
    READFONT(font, 0);
    testing::internal::GetCapturedStdout();

    const double navy = 0x500000, white = 0xFFFFFF, orange = 0x0080FF;
    FILLBOX(0, 0, 320, 240, navy);
    BLITSPRITE(1, 10, 10);        // keyed: the corners show the navy
    BLITROTATED(1, 40, 10, 45);   // turned about its centre
    BLITSCALED(1, 80, 10, 2, 2);  // 32 x 32 about the same centre
    for (int frame = 0; frame < 4; ++frame) BLITFRAME(2, frame, 10 + frame * 10, 50);
    BLITSTRETCHED(3, 10, 70, 24, 12);
    BLITSPRITE(3, 40, 70);
    WRITETEXT(RuntimeString("HELLO 42"), 10, 100);
    FILLBOX(200, 10, -20, 30, orange);  // ends at x = 200
    PLOTLINE(10, 130, 109, 160, white);
    PLOTPIXEL(300, 200, white);

    // A target: a framed box and a word, drawn later twice.
    MAKEOFFSCREEN(0, 20, 40, 20);
    SELECTOFFSCREEN(0);
    FILLBOX(0, 0, 40, 20, white);
    FILLBOX(2, 2, 36, 16, 0x8000FF);  // the key colour: a hole
    WRITETEXT(RuntimeString("OK"), 12, 6);
    SELECTOFFSCREEN(-1);
    BLITSPRITE(20, 200, 150);
    BLITROTATED(20, 250, 150, 90);
    FINISHFRAME();

    const uint16_t navy565 = 0x000A, white565 = 0xFFFF, orange565 = 0xFC00;
    struct Point {
        int x, y;
        uint16_t expected;
        const char* what;
    } points[] = {
        {10, 10, navy565, "keyed corner of the disc"},
        {18, 18, RgbaToRgb565(128, 127, 64), "centre of the disc"},
        {3, 3, navy565, "background"},
        {14, 54, 0xF800, "frame 0: red"},
        {24, 54, 0x07E0, "frame 1: green"},
        {34, 54, 0x001F, "frame 2: blue"},
        {44, 54, 0xFFE0, "frame 3: yellow"},
        {48, 54, navy565, "right of the strip"},
        {40, 70, RgbaToRgb565(160, 96, 32), "crate from the archive, first stripe"},
        {42, 70, RgbaToRgb565(96, 48, 16), "crate, second stripe"},
        {181, 10, orange565, "box from its left end"},
        {200, 39, orange565, "box to the given x"},
        {201, 10, navy565, "right of the box"},
        {180, 10, navy565, "left of the box"},
        {10, 130, white565, "line start"},
        {109, 160, white565, "line end"},
        {300, 200, white565, "pixel"},
        {200, 150, white565, "target frame"},
        {204, 154, navy565, "target hole"},
    };
    for (const Point& p : points) EXPECT_EQ(Shown(p.x, p.y), p.expected) << p.what;
    // The built-in font's H: white cell columns 2 and 4 with the bar in row
    // 3, in a dark outline.
    EXPECT_EQ(Shown(12, 101), white565);
    EXPECT_EQ(Shown(14, 101), white565);
    EXPECT_EQ(Shown(13, 103), white565);
    EXPECT_EQ(Shown(13, 101), 0x0841);
    // The caller's archive name now names the unpacked file.
    EXPECT_EQ(std::string(crate.GetCString()).find("/mnt/sd/"), TestPlatformFolder().size());

    // On a change the page is kept for review in a folder of its own.
    const uint64_t reviewed = 0x514cbac8758a1b3c;
    if (ShownFrameHash() != reviewed) {
        const std::string folder = MakeTempFolder("scene.");
        SaveShownPage((folder + "/scene.png").c_str());
        ADD_FAILURE() << "page hash " << std::hex << ShownFrameHash() << ", page in " << folder;
    }
}
}  // namespace
