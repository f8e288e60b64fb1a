// The PNG reader against the PngSuite, with Pillow as the decoder that says
// what every file holds.
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "support/scratch_folder.h"
#include "graphics2d/image_files.h"
#include "owned_image.h"
#include "support/python_oracle.h"

namespace {
std::string SuiteFolder() {
    return TEST_DATA_DIR "/pngsuite";
}

// Per file: "corrupt" (a name starting with x), "refused" (gray with alpha,
// or gray with a transparent colour), or "ok width height"; then the pixels,
// as R, G, B, A bytes after the reader's reductions to 8 bits, are in the
// output folder under the file's name.
const char* const kOracle = R"PY(
import os, sys
from PIL import Image
folder = sys.stdin.readline().strip()
output = sys.stdin.readline().strip()
for name in sorted(os.listdir(folder)):
    if not name.endswith('.png'):
        continue
    path = os.path.join(folder, name)
    if name.startswith('x'):
        print(name, 'corrupt')
        continue
    color_type = open(path, 'rb').read()[25]  # in the IHDR chunk
    im = Image.open(path)
    transparent = 'transparency' in im.info
    if color_type == 4 or (color_type == 0 and transparent):
        print(name, 'refused')
        continue
    width, height = im.size
    if color_type == 0:
        # 16-bit samples keep their high byte; fewer bits are scaled up.
        gray = im.getdata() if im.mode.startswith('I') else im.convert('L').getdata()
        shift = 8 if im.mode.startswith('I') else 0
        out = b''.join(bytes([v >> shift] * 3 + [255]) for v in gray)
    else:
        out = im.convert('RGBA').tobytes()
    open(os.path.join(output, name), 'wb').write(out)
    print(name, 'ok', width, height)
)PY";

using PngSuite = ScratchFolderTest;

TEST_F(PngSuite, EveryFileDecodesAsTheReferenceOrIsRefused) {
    const std::string suite = SuiteFolder();
    const std::vector<std::string> lines = ::RunPython(kOracle, {suite, folder});
    ASSERT_GT(lines.size(), 150u) << "PngSuite missing under " << suite;
    std::map<std::string, int> outcomes;
    for (const std::string& line : lines) {
        std::istringstream fields(line);
        std::string name, status;
        fields >> name >> status;
        SCOPED_TRACE(name);
        const std::string path = suite + "/" + name;
        OwnedImage image;
        // A refused or corrupt file leaves the image empty or as it was.
        ResizeImage(image, 3, 2);
        const int read = ReadPngImage(image, path.c_str(), kNoKey);
        ++outcomes[status];
        if (status != "ok") {
            EXPECT_EQ(read, 0);
            EXPECT_TRUE((image.width == 3 && image.height == 2) || image.data == nullptr);
        } else {
            int width, height;
            fields >> width >> height;
            ASSERT_EQ(read, 1);
            ASSERT_EQ(image.width, width);
            ASSERT_EQ(image.height, height);
            EXPECT_EQ(image.Bytes(), ReadFile(name));
        }
    }
    EXPECT_GE(outcomes["corrupt"], 14);
    EXPECT_GE(outcomes["refused"], 10);
    EXPECT_GE(outcomes["ok"], 150);
}
}  // namespace

namespace {
// Cut short anywhere, or with deflate data that cannot be inflated (its CRC
// made right again), a file is refused, not decoded into garbage.
const char* const kDamage = R"PY(
import struct, sys, zlib
source = sys.stdin.readline().strip()
data = open(source, 'rb').read()
for n, cut in enumerate([8, 20, 33, 60, len(data) // 2, len(data) - 13]):
    open('cut%d.png' % n, 'wb').write(data[:cut])
at = data.find(b'IDAT')
length = struct.unpack('>I', data[at - 4:at])[0]
body = bytearray(data[at + 4:at + 4 + length])
for i in range(2, len(body), 3):
    body[i] ^= 0x5A
crc = struct.pack('>I', zlib.crc32(b'IDAT' + body))
open('inflate.png', 'wb').write(data[:at + 4] + body + crc + data[at + 8 + length:])
print('done')
)PY";

using DamagedPng = ScratchFolderTest;

TEST_F(DamagedPng, IsRefused) {
    ASSERT_EQ(::RunPython(kDamage, {SuiteFolder() + "/basn6a08.png"}),
              std::vector<std::string>{"done"});
    for (const char* name :
         {"cut0.png", "cut1.png", "cut2.png", "cut3.png", "cut4.png", "cut5.png", "inflate.png"}) {
        OwnedImage image;
        EXPECT_EQ(ReadPngImage(image, name, kNoKey), 0) << name;
        EXPECT_EQ(image.data, nullptr) << name;
    }
}
}  // namespace
