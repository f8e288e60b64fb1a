// Saving sprites and the screen through the 2D device, decoded by Pillow.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "device_fixture.h"
#include "graphics2d/image_files.h"
#include "support/failing_save.h"
#include "support/python_oracle.h"
#include "support/temp_folder.h"

namespace {
// Prints the file's format and size, then its pixels as R, G, B, A in hex,
// one line per row.
const char* const kDecode = R"PY(
import sys
from PIL import Image
im = Image.open(sys.stdin.readline().strip())
print(im.format, im.size[0], im.size[1])
data = im.convert('RGBA').tobytes()
row = im.size[0] * 4
for y in range(im.size[1]):
    print(data[y * row:(y + 1) * row].hex())
)PY";

std::string Hex(std::initializer_list<uint32_t> rgba) {
    std::string out;
    char byte[9];
    for (uint32_t p : rgba) {
        snprintf(byte, sizeof byte, "%08x", p);
        out += byte;
    }
    return out;
}

class ImageExport : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        folder = MakeTempFolder("export_test_") + "/";
    }
    void TearDown() override {
        std::system(("rm -rf " + folder).c_str());
        DeviceTest::TearDown();
    }
    // "FORMAT width height pixels"
    std::string Decode(const std::string& name) {
        std::string decoded;
        for (const std::string& line : ::RunPython(kDecode, {folder + name}))
            decoded += (decoded.empty() ? "" : " ") + line;
        return decoded;
    }
    std::string folder;
};

TEST_F(ImageExport, SpriteAtItsSurfaceSizeWithKeyPixelsMarked) {
    // 3 x 1: a key pixel, white, and a colour whose low bits the screen drops.
    MakeSurface(device2D->sprites[7], 3, 1, [](int u, int) {
        return u == 0 ? kTransparent : u == 1 ? 0xFFFF : RgbaToRgb565(0x13, 0x57, 0x9B);
    });
    // The slot record claims more than the surface holds; the surface decides.
    device2D->spriteInfo[7].width = 40;
    device2D->spriteInfo[7].height = 2;
    device2D->spriteInfo[7].textureWidth = 40;
    const std::string png = folder + "s.png", bmp = folder + "s.bmp";
    ASSERT_EQ(ExportSprite(*device2D, 7, png.c_str()), 1);
    ASSERT_EQ(ExportSprite(*device2D, 7, bmp.c_str()), 1);
    EXPECT_EQ(Decode("s.png"), "PNG 3 1 " + Hex({0x0000ff00, 0xf8fcf8ff, 0x105498ff}));
    EXPECT_EQ(Decode("s.bmp"), "BMP 3 1 " + Hex({0xff0080ff, 0xf8fcf8ff, 0x105498ff}));
}

// An off-screen target's surface is a 64 x 64 texture; the picture is the
// target's own 50 x 40 pixels.
TEST_F(ImageExport, OffscreenTargetAtItsOwnSize) {
    device2D->CreateOffscreenTarget(0, 9, 50, 40);
    ASSERT_EQ(device2D->sprites[9].width, 64);
    ASSERT_EQ(device2D->sprites[9].height, 64);
    for (int v = 0; v < 64; ++v)
        for (int u = 0; u < 64; ++u) device2D->sprites[9].pixels[v * 64 + u] = u < 50 ? 0xFFFF : 0;
    ASSERT_EQ(ExportSprite(*device2D, 9, (folder + "target.bmp").c_str()), 1);
    std::string row;
    for (int u = 0; u < 50; ++u) row += Hex({0xf8fcf8ff});
    std::string expected = "BMP 50 40";
    for (int v = 0; v < 40; ++v) expected += " " + row;
    EXPECT_TRUE(Decode("target.bmp") == expected);
}

// A folder in the target's place is reported like any file that cannot be
// created, and stays as it was.
TEST_F(ImageExport, AFolderInTheWayIsReported) {
    MakeSurface(device2D->sprites[7], 2, 2, [](int, int) { return 0xFFFF; });
    device2D->spriteInfo[7].width = 2;
    device2D->spriteInfo[7].height = 2;
    for (const char* name : {"in the way.png", "in the way.bmp"}) {
        const std::string path = folder + name;
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        testing::internal::CaptureStdout();
        EXPECT_EQ(ExportSprite(*device2D, 7, path.c_str()), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't write to file: " + path + "\n");
        struct stat info;
        EXPECT_TRUE(stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
    }
    // Nothing else was left behind.
    EXPECT_EQ(::RunPython("import os, sys\nprint(len(os.listdir(sys.stdin.readline().strip())))",
                          {folder}),
              std::vector<std::string>{"2"});
}

TEST_F(ImageExport, AnEmptySlotOrAnOutsideNumberWritesNothing) {
    const std::string path = folder + "none.bmp";
    EXPECT_EQ(ExportSprite(*device2D, 8, path.c_str()), 0);
    for (double sprite : {-1.0, 65536.0, 1e300}) EXPORTSPRITE(RuntimeString(path.c_str()), sprite);
    EXPECT_EQ(access(path.c_str(), F_OK), -1);
}

TEST_F(ImageExport, ScreenIsTheBackPage) {
    FillPattern();
    Pixel(0, 0) = kDefaultKeyRgb565;
    EXPORTSCREEN(RuntimeString((folder + "screen.PNG").c_str()));
    const std::string decoded = Decode("screen.PNG");
    std::string expected = "PNG 320 240";
    for (int i = 0; i < 320 * 240; ++i) {
        const uint32_t c = Rgb565ToColor(screenDriver.backPage[i]);
        if (i % 320 == 0) expected += " ";
        // Pixels in the key colour are written transparent blue.
        const bool key = screenDriver.backPage[i] == kDefaultKeyRgb565;
        expected +=
            Hex({key ? 0x0000ff00
                     : (c & 0xFF) << 24 | (c >> 8 & 0xFF) << 16 | (c >> 16 & 0xFF) << 8 | 0xFF});
    }
    EXPECT_TRUE(decoded == expected);
}

TEST_F(ImageExport, SurfaceAsBmpKeepsEveryPixelAndReportsAFileItCannotOpen) {
    MakeSurface(device2D->sprites[1], 2, 1, [](int u, int) { return u ? 0x001F : kTransparent; });
    const std::string path = folder + "surface.bmp";
    ASSERT_EQ(WriteBmpSurface(device2D->sprites[1], path.c_str()), 1);
    EXPECT_EQ(Decode("surface.bmp"), "BMP 2 1 " + Hex({0xf80080ff, 0x0000f8ff}));

    const std::string bad = folder + "missing/x.bmp";
    testing::internal::CaptureStdout();
    EXPECT_EQ(WriteBmpSurface(device2D->sprites[1], bad.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "can't write to file: " + bad + "\ncan't open out file " + bad + "\n");
}

// A write that fails once the file is open says so once, as a file that
// cannot be opened does, and leaves no file.
TEST_F(ImageExport, SurfaceAsBmpReportsAFailedWriteOnce) {
    MakeSurface(device2D->sprites[1], 64, 64, [](int u, int v) { return u * 64 + v; });
    const std::string path = folder + "surface.bmp";
    const SaveEnd end = RunFailingSave(SaveFailure::kSizeLimit, [&] {
        std::printf("answer %d\n", WriteBmpSurface(device2D->sprites[1], path.c_str()));
    });
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.output, "can't write to file: " + path + "\nanswer 0\nerror 0\n");
    EXPECT_FALSE(access(path.c_str(), F_OK) == 0);
}
}  // namespace
