// The BMP reader on fixtures written with Python's struct and decoded by
// Pillow, and its refusals of files it must not trust.
#include <gtest/gtest.h>

#include <string>

#include "support/scratch_folder.h"
#include "graphics2d/image_files.h"
#include "owned_image.h"

namespace {
// bmp(name, bits, width, height, header=40, palette=None, compression=0,
// extra=b'') writes a BMP whose pixel rows follow straight after the palette
// (or the masks in extra) and returns its raw rows; Pillow's decoding of
// every accepted kind lands in name + '.rgba'.
const char* const kWriter = R"PY(
import random, struct
from PIL import Image
random.seed(7)

def bmp(name, bits, width, height, header=40, palette=None, compression=0, extra=b'',
        rows=None, cut=0):
    entry = 3 if header == 12 else 4
    pal = b''.join(bytes(c[:entry]) for c in palette or [])
    offset = 14 + header + len(extra) + len(pal)
    stride = (bits * width // 8 + 3) // 4 * 4
    data = rows if rows is not None else bytes(
        random.randrange(256) for _ in range(stride * abs(height)))
    if header == 12:
        info = struct.pack('<IHHHH', 12, width, height, 1, bits)
    else:
        info = struct.pack('<IiiHHIIiiII', header, width, height, 1, bits, compression,
                           0, 2835, 2835, 0, 0) + bytes(header - 40)
    body = b'BM' + struct.pack('<IHHI', 0, 0, 0, offset) + info + extra + pal + data
    open(name, 'wb').write(body[:len(body) - cut])

def expect(name):
    open(name + '.rgba', 'wb').write(Image.open(name).convert('RGBA').tobytes())

colors = [(random.randrange(256), random.randrange(256), random.randrange(256), 0)
          for _ in range(256)]
masks = struct.pack('<III', 0xFF0000, 0xFF00, 0xFF)
for name, args in [
        ('pal8.bmp', dict(bits=8, width=5, height=3, palette=colors)),
        ('pal8_topdown.bmp', dict(bits=8, width=5, height=-3, palette=colors)),
        ('core8.bmp', dict(bits=8, width=5, height=3, header=12, palette=colors)),
        ('rgb24.bmp', dict(bits=24, width=5, height=4)),
        ('rgb24_topdown.bmp', dict(bits=24, width=5, height=-4)),
        ('core24.bmp', dict(bits=24, width=5, height=2, header=12)),
        ('rgb32.bmp', dict(bits=32, width=5, height=3)),
        ('rgb32_topdown.bmp', dict(bits=32, width=3, height=-2)),
        ('fields32.bmp', dict(bits=32, width=4, height=2, compression=3, extra=masks))]:
    bmp(name, **args)
    expect(name)

# Refused: each breaks one thing an accepted file has.
bmp('v4_header.bmp', 24, 5, 3, header=108)
bmp('v5_header.bmp', 24, 5, 3, header=124)
bmp('bits1.bmp', 1, 8, 2, palette=colors[:2])
bmp('bits4.bmp', 4, 8, 2, palette=colors[:16])
bmp('bits16.bmp', 16, 5, 2)
bmp('rle8.bmp', 8, 4, 2, palette=colors, compression=1)
bmp('fields_swapped.bmp', 32, 4, 2, compression=3, extra=struct.pack('<III', 0xFF, 0xFF00, 0xFF0000))
bmp('fields24.bmp', 24, 4, 2, compression=3, extra=masks)
# A core header's palette has 2 to the power of the bit count entries: 2^32 here.
bmp('core32_palette.bmp', 32, 2, 1, header=12, extra=bytes(40))
bmp('short_rows.bmp', 24, 5, 3, cut=1)
bmp('short_palette.bmp', 8, 2, 2, palette=colors, rows=b'', cut=0)
bmp('width0.bmp', 24, 0, 3, rows=b'')
bmp('width_negative.bmp', 24, -5, 3, rows=bytes(48))
bmp('height0.bmp', 24, 5, 0, rows=b'')
bmp('huge.bmp', 24, 30000, 30000, rows=bytes(64))
bmp('height_min.bmp', 24, 1, -2**31, rows=bytes(64))
bmp('wrapping.bmp', 32, 2**31 - 1, -2**31, rows=bytes(64))  # 4 x width x rows wraps to 0
open('signature.bmp', 'wb').write(b'BN' + open('rgb24.bmp', 'rb').read()[2:])
open('header_only.bmp', 'wb').write(open('rgb24.bmp', 'rb').read()[:20])

# Palette of two entries; indexes 2 and 255 have no colour.
bmp('pal_short.bmp', 8, 4, 1, palette=[(10, 20, 30, 0), (40, 50, 60, 0)], rows=bytes([0, 1, 2, 255]))
bmp('pal_none.bmp', 8, 4, 1, rows=bytes([0, 1, 2, 255]))
# Key colour: red 1, green 2, blue 3 next to a pixel differing in red only.
bmp('keyed.bmp', 24, 2, 1, rows=bytes([3, 2, 1, 3, 2, 0, 0, 0]))
)PY";

class BmpReader : public ScratchFolderTest {
  protected:
    void SetUp() override {
        ScratchFolderTest::SetUp();
        // Every test runs the writer again in its fresh scratch folder; the fixed seed makes the
        // random rows and palette the same each time.
        RunPython(kWriter);
    }
};

TEST_F(BmpReader, EveryAcceptedKindDecodesAsPillowDoes) {
    for (const char* name :
         {"pal8.bmp", "pal8_topdown.bmp", "core8.bmp", "rgb24.bmp", "rgb24_topdown.bmp",
          "core24.bmp", "rgb32.bmp", "rgb32_topdown.bmp", "fields32.bmp"}) {
        SCOPED_TRACE(name);
        OwnedImage image;
        // With kNoKey no colour is made transparent, so the bytes can match Pillow's RGBA output
        // exactly.
        ASSERT_EQ(ReadBmpFile(image, name, kNoKey), 1);
        // Pillow's decoding of the same file, written beside it by the writer's expect(), is the
        // reference, so orientation, palette, core headers and bit fields are all checked against
        // it.
        EXPECT_EQ(image.Bytes(), ReadFile(std::string(name) + ".rgba"));
    }
}

TEST_F(BmpReader, RefusesWhatItCannotTrustAndLeavesTheImageEmpty) {
    for (const char* name :
         {"v4_header.bmp",      "v5_header.bmp",  "bits1.bmp",          "bits4.bmp",
          "bits16.bmp",         "rle8.bmp",       "fields_swapped.bmp", "fields24.bmp",
          "core32_palette.bmp", "short_rows.bmp", "short_palette.bmp",  "width0.bmp",
          "width_negative.bmp", "height0.bmp",    "huge.bmp",           "height_min.bmp",
          "wrapping.bmp",       "signature.bmp",  "header_only.bmp",    "missing.bmp"}) {
        SCOPED_TRACE(name);
        OwnedImage image;
        // The image is given pixels first, so a refusal is shown to free and empty an image that
        // held data, not just to leave an empty one alone.
        ResizeImage(image, 2, 2);
        EXPECT_EQ(ReadBmpFile(image, name, kNoKey), 0);
        EXPECT_EQ(image.data, nullptr);
        // Width, height and capacity are all checked at once: any nonzero one makes the bitwise OR
        // nonzero.
        EXPECT_EQ(image.width | image.height | image.capacity, 0);
        // The loaders try PNG next, which fails too.
        EXPECT_EQ(ReadPngImage(image, name, kNoKey), 0);
    }
}

TEST_F(BmpReader, IndexesWithoutPaletteEntryAreBlack) {
    // An index with no palette entry must read as opaque black.
    const std::string black("\0\0\0\xFF", 4);
    for (const auto& [name, firstTwo] :
         {std::pair<const char*, std::string>{"pal_short.bmp", "\x1E\x14\x0A\xFF\x3C\x32\x28\xFF"},
          {"pal_none.bmp", black + black}}) {
        SCOPED_TRACE(name);
        OwnedImage image;
        ASSERT_EQ(ReadBmpFile(image, name, kNoKey), 1);
        // The rows are indexes 0, 1, 2 and 255: with two entries only the first two pixels have
        // colours, and without any palette all four are black.
        EXPECT_EQ(image.Bytes(), firstTwo + black + black);
    }
}

TEST_F(BmpReader, KeyColourBecomesTransparentAndTheFourthByteNeverShows) {
    OwnedImage image;
    // The key 0x030201 is red 1, green 2, blue 3. The first pixel's bytes 3, 2, 1 are blue, green,
    // red and match it, so it becomes all zero. The second, with red 0, keeps green 2 and blue 3
    // and is opaque. The last two row bytes pad the 6-byte row to 8.
    ASSERT_EQ(ReadBmpFile(image, "keyed.bmp", 0x030201), 1);
    EXPECT_EQ(image.Bytes(), std::string("\0\0\0\0\0\x02\x03\xFF", 8));

    // The same image object is read into again, so a successful read replaces the earlier
    // contents.
    ASSERT_EQ(ReadBmpFile(image, "rgb32.bmp", kNoKey), 1);
    // rgb32.bmp's fourth bytes are random, yet every alpha must come out 255, so that byte is
    // never used as alpha.
    for (int i = 3; i < image.width * image.height * 4; i += 4) EXPECT_EQ(image.data[i], 255);
}
}  // namespace
