// The writers: files decoded by Pillow, headers unpacked by Python's struct,
// key colours marked, and an old file kept when a new one cannot be written.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include "support/scratch_folder.h"
#include "graphics2d/image_files.h"
#include "owned_image.h"
#include "support/python_oracle.h"

namespace {
// A 3 x 2 picture in a buffer of 4 x 3 pixels (blue, green, red), top row
// first: a key pixel (red 255, blue 128), one that differs from it in red
// alone, black, and colours.
const std::vector<uint8_t> kBuffer = {128, 0, 255, 128, 0,  254, 0,   0,   0, 9, 9, 9,  //
                                      1,   2, 3,   40,  50, 60,  200, 100, 0, 9, 9, 9,  //
                                      9,   9, 9,   9,   9,  9,   9,   9,   9, 9, 9, 9};
constexpr KeyBytes kDefaultKey = {255, 0, 128};

// Prints the file's kind, size and pixels as Pillow sees them (R, G, B, A
// in hexadecimal), and for a BMP its 54-byte header unpacked.
const char* const kInspect = R"PY(
import struct, sys
from PIL import Image
for name in sys.stdin.read().split():
    im = Image.open(name)
    print(im.format, im.size[0], im.size[1], im.convert('RGBA').tobytes().hex())
    if im.format == 'BMP':
        print(*struct.unpack('<2sIHHIIiiHHIIiiII', open(name, 'rb').read()[:54]))
    else:
        data = open(name, 'rb').read()
        at = data.find(b'PLTE')
        length = struct.unpack('>I', data[at - 4:at])[0]
        print('PLTE', length, set(data[at + 4:at + 4 + length]))
)PY";

using ImageWriter = ScratchFolderTest;

std::vector<std::string> Inspect(const std::string& name) {
    return ::RunPython(kInspect, {name});
}

TEST_F(ImageWriter, BmpHoldsThePictureWithKeyPixelsInTheDefaultKeyColour) {
    // Bottom-up and top-down buffers give the same file.
    std::vector<uint8_t> flipped(kBuffer.begin(), kBuffer.end());
    std::copy(kBuffer.begin(), kBuffer.begin() + 12, flipped.begin() + 12);
    std::copy(kBuffer.begin() + 12, kBuffer.begin() + 24, flipped.begin());
    ASSERT_EQ(SaveImageBuffer("top.bmp", kBuffer.data(), 3, 2, 4, 3, 1, kDefaultKey), 1);
    ASSERT_EQ(SaveImageBuffer("bottom.bmp", flipped.data(), 3, 2, 4, 3, 0, kDefaultKey), 1);
    EXPECT_EQ(ReadFile("top.bmp"), ReadFile("bottom.bmp"));

    const std::vector<std::string> lines = Inspect("top.bmp");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "BMP 3 2 ff0080fffe0080ff000000ff030201ff3c3228ff0064c8ff");
    EXPECT_EQ(lines[1], "b'BM' 78 0 0 54 40 3 2 1 24 0 0 10000 10000 0 0");
    // Row padding is zero.
    const std::string file = ReadFile("top.bmp");
    EXPECT_EQ(file.substr(54 + 9, 3), std::string(3, '\0'));

    // Read back by our own reader: key pixels come back as (255, 0, 128).
    OwnedImage image;
    ASSERT_EQ(ReadBmpFile(image, "top.bmp", kNoKey), 1);
    EXPECT_EQ(image.Bytes(), std::string("\xFF\x00\x80\xFF\xFE\x00\x80\xFF\x00\x00\x00\xFF"
                                         "\x03\x02\x01\xFF\x3C\x32\x28\xFF\x00\x64\xC8\xFF",
                                         24));
}

TEST_F(ImageWriter, PngHoldsThePictureWithKeyPixelsTransparentBlue) {
    for (const char* name : {"shot.png", "OTHER.PnG"}) {
        ASSERT_EQ(SaveImageBuffer(name, kBuffer.data(), 3, 2, 4, 3, 1, kDefaultKey), 1);
        const std::vector<std::string> lines = Inspect(name);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0], "PNG 3 2 0000ff00fe0080ff000000ff030201ff3c3228ff0064c8ff");
        // 256 palette entries, every byte zero.
        EXPECT_EQ(lines[1], "PLTE 768 {0}");

        OwnedImage image;
        ASSERT_EQ(ReadPngImage(image, name, kNoKey), 1);
        EXPECT_EQ(image.data[3], 0);
    }
    // A name differing only in letter case replaces the file that is there,
    // as a case-insensitive open would.
    ASSERT_EQ(SaveImageBuffer("other.png", kBuffer.data(), 1, 1, 4, 3, 1, kDefaultKey), 1);
    EXPECT_FALSE(Exists("other.png"));
    EXPECT_EQ(Inspect("OTHER.PnG")[0], "PNG 1 1 0000ff00");
}

TEST_F(ImageWriter, BlackKeyMarksBlackPixelsAndOnlyALongerNameEndingInPngIsPng) {
    ASSERT_EQ(SaveImageBuffer("black.png", kBuffer.data(), 3, 2, 4, 3, 1, {0, 0, 0}), 1);
    EXPECT_EQ(Inspect("black.png")[0], "PNG 3 2 ff0080fffe0080ff0000ff00030201ff3c3228ff0064c8ff");
    ASSERT_EQ(SaveImageBuffer(".PNG", kBuffer.data(), 3, 2, 4, 3, 1, {0, 0, 0}), 1);
    EXPECT_EQ(Inspect(".PNG")[0], "BMP 3 2 ff0080fffe0080ffff0080ff030201ff3c3228ff0064c8ff");
}

TEST_F(ImageWriter, SizesOutsideTheBufferWriteNothing) {
    for (const auto& [width, height] : {std::pair{0, 2}, {3, 0}, {5, 2}, {3, 4}, {-1, 2}})
        for (const char* name : {"a.bmp", "a.png"}) {
            EXPECT_EQ(SaveImageBuffer(name, kBuffer.data(), width, height, 4, 3, 1, kDefaultKey),
                      0);
            EXPECT_FALSE(Exists(name));
        }
}

TEST_F(ImageWriter, AFileThatCannotBeCreatedIsReportedAndAnswersZero) {
    for (const char* name : {"missing/a.bmp", "missing/a.png"}) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(SaveImageBuffer(name, kBuffer.data(), 3, 2, 4, 3, 1, kDefaultKey), 0);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  std::string("can't write to file: ") + name + "\n");
    }
}

TEST_F(ImageWriter, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
    // A picture larger than the file size limit: every write beyond it fails.
    const int side = 64;
    std::vector<uint8_t> big(side * side * 3);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7919 >> 3);
    for (const char* name : {"old.bmp", "old.png"}) {
        WriteFile(name, "old contents");
        auto limitedWrite = [&] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit = {1000, 1000};
            setrlimit(RLIMIT_FSIZE, &limit);
            std::exit(SaveImageBuffer(name, big.data(), side, side, side, side, 1, kDefaultKey));
        };
        EXPECT_EXIT(limitedWrite(), testing::ExitedWithCode(0), "");
        EXPECT_EQ(ReadFile(name), "old contents");
        // The same write without the limit replaces the file whole.
        ASSERT_EQ(SaveImageBuffer(name, big.data(), side, side, side, side, 1, kDefaultKey), 1);
        EXPECT_EQ(Inspect(name)[0].substr(4, 6), "64 64 ");
    }
    EXPECT_EQ(std::system("test $(ls | wc -l) -eq 2"), 0);
}
}  // namespace
