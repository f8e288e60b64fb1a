// Uncompressed BMP in (8, 24 and 32 bits, 12- and 40-byte info headers) and
// 24-bit BMP out.
//
// The reader follows the layout it was written for: a palette is present only
// when the pixel data offset leaves room for one after a 40-byte header, and
// the pixel rows follow straight after the palette. The header values are
// checked against the file's size before anything is allocated.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/file_open.h"
#include "graphics2d/device2d.h"
#include "frame/file_replacement.h"
#include "graphics2d/image_files.h"

namespace {
// The file header is 14 bytes, followed by either a 12-byte core header or a 40-byte info header.
constexpr int kFileHeaderSize = 14;
constexpr int kCoreHeaderSize = 12;
constexpr int kInfoHeaderSize = 40;
constexpr uint32_t kNoCompression = 0;
constexpr uint32_t kBitFields = 3;
// At most 256 entries of 4 bytes are kept from the palette; any bytes beyond that are skipped.
constexpr int kPaletteEntries = 256;
// Key-coloured pixels are written in the device's default key colour.
constexpr uint8_t kKeyRed = kDefaultKeyColor & 0xFF;
constexpr uint8_t kKeyGreen = kDefaultKeyColor >> 8 & 0xFF;
constexpr uint8_t kKeyBlue = kDefaultKeyColor >> 16 & 0xFF;

// Reads little-endian fields; the first short read makes every later one fail.
class FieldReader {
  public:
    explicit FieldReader(FILE* file) : file_(file) {}
    bool ok() const { return ok_; }
    uint32_t Unsigned(int bytes) {
        uint8_t b[4] = {};
        Bytes(b, bytes);
        // Bytes that were not read stay 0, so a failed read yields 0. The fourth byte is widened
        // first, so the shift into bit 31 is done unsigned.
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
    }
    void Bytes(void* out, size_t count) { ok_ = ok_ && std::fread(out, 1, count, file_) == count; }
    void Skip(int64_t count) {
        // A skip of zero does not seek at all, so it succeeds even on a stream that refuses to
        // seek.
        ok_ = ok_ && (count == 0 || std::fseek(file_, static_cast<long>(count), SEEK_CUR) == 0);
    }
    // Returns the bytes left after the current position. It gives 0 for anything that is not a
    // regular file, which makes every size check in Decode refuse it.
    int64_t Remaining() const {
        struct stat info;
        if (fstat(fileno(file_), &info) != 0 || !S_ISREG(info.st_mode)) return 0;
        return info.st_size - std::ftell(file_);
    }

  private:
    FILE* file_;
    bool ok_ = true;
};

struct BmpLayout {
    int64_t width = 0, height = 0;  // height < 0: top row first
    int bitsPerPixel = 0;
    uint32_t compression = kNoCompression;
    int paletteEntrySize = 0;
    int64_t paletteBytes = 0;
};

// Fills the layout from the file and info headers, leaving the reader just past the fields it
// reads. Returns false for a wrong signature, an unknown header size or a short read.
bool ReadHeaders(FieldReader& in, BmpLayout& bmp) {
    uint8_t signature[2];
    in.Bytes(&signature[0], 1);
    in.Bytes(&signature[1], 1);
    if (!in.ok() || signature[0] != 'B' || signature[1] != 'M') return false;
    in.Unsigned(4);  // file size
    in.Unsigned(2);  // reserved
    in.Unsigned(2);
    const int64_t pixelOffset = in.Unsigned(4);
    const uint32_t headerSize = in.Unsigned(4);
    if (headerSize == kCoreHeaderSize) {
        // Core headers hold unsigned 16-bit sizes, so they are never negative. Info sizes are
        // signed 32-bit and are read through int32_t, so a negative height keeps its sign.
        bmp.width = in.Unsigned(2);
        bmp.height = in.Unsigned(2);
        in.Unsigned(2);  // planes
        bmp.bitsPerPixel = in.Unsigned(2);
    } else if (headerSize == kInfoHeaderSize) {
        bmp.width = static_cast<int32_t>(in.Unsigned(4));
        bmp.height = static_cast<int32_t>(in.Unsigned(4));
        in.Unsigned(2);  // planes
        bmp.bitsPerPixel = in.Unsigned(2);
        bmp.compression = in.Unsigned(4);
        in.Skip(20);  // image size, resolutions, colour counts
    } else {
        return false;
    }
    // A palette exists only when the pixel offset leaves room beyond both headers. An offset of 54
    // means there is none, while 1078 leaves 1024 bytes, which is 256 entries of 4 bytes.
    if (pixelOffset - kFileHeaderSize > kInfoHeaderSize) {
        if (headerSize == kCoreHeaderSize) {
            // 2 to the power of the bit count entries: for 32 bits and more
            // that is more than any file holds, so the read below refuses it.
            bmp.paletteEntrySize = 3;
            bmp.paletteBytes = (int64_t{1} << std::min(bmp.bitsPerPixel, 40)) * 3;
        } else {
            bmp.paletteEntrySize = 4;
            bmp.paletteBytes = pixelOffset - kFileHeaderSize - kInfoHeaderSize;
        }
    }
    // Any short read during the headers shows up here as a failure.
    return in.ok();
}

// Bit fields are accepted where they describe the plain blue, green, red,
// unused byte order of a 32-bit pixel: then the masks are the first bytes
// after the header, read as the palette.
bool PlainBitFields(const BmpLayout& bmp, const std::vector<uint8_t>& palette) {
    // These are the red, green and blue masks 0x00FF0000, 0x0000FF00 and 0x000000FF, stored as
    // little-endian 4-byte values.
    static const uint8_t kMasks[12] = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};
    return bmp.bitsPerPixel == 32 && palette.size() >= sizeof kMasks &&
           std::memcmp(palette.data(), kMasks, sizeof kMasks) == 0;
}

bool Decode(FILE* file, RgbaImage& image, int32_t key) {
    FieldReader in(file);
    BmpLayout bmp;
    if (!ReadHeaders(in, bmp)) return false;
    const int bitsPerPixel = bmp.bitsPerPixel;
    // Only whole-byte pixels are decoded, so bytesPerPixel is 1, 3 or 4.
    if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32) return false;
    // rows is the absolute height; the sign only decides the row order.
    const int64_t rows = bmp.height < 0 ? -bmp.height : bmp.height;
    // Each side alone is bounded first, so that no product below can overflow.
    if (bmp.width <= 0 || bmp.width > kMaxImageBytes || rows == 0 || rows > kMaxImageBytes ||
        bmp.width * rows * 4 > kMaxImageBytes)
        return false;
    // The palette is checked against the bytes left before its vector is sized, so a huge claimed
    // palette allocates nothing.
    if (bmp.paletteBytes > in.Remaining()) return false;

    const int64_t kept = std::min<int64_t>(bmp.paletteBytes, kPaletteEntries * 4);
    std::vector<uint8_t> palette(kept);
    in.Bytes(palette.data(), palette.size());
    in.Skip(bmp.paletteBytes - kept);
    if (!in.ok()) return false;
    if (bmp.compression != kNoCompression &&
        !(bmp.compression == kBitFields && PlainBitFields(bmp, palette)))
        return false;
    // This is the number of entries actually available: 768 kept bytes of 3 give 256. With no
    // palette it is 0, so every 8-bit index falls to black.
    const int64_t paletteSize = bmp.paletteEntrySize ? kept / bmp.paletteEntrySize : 0;

    const int bytesPerPixel = bitsPerPixel / 8;
    // Rows are padded to 4 bytes. For example, 10 pixels at 24 bits take 30 bytes, rounded up to
    // 32.
    const int64_t stride = (bytesPerPixel * bmp.width + 3) / 4 * 4;
    if (stride * rows > in.Remaining()) return false;
    std::vector<uint8_t> raw(stride * rows);
    in.Bytes(raw.data(), raw.size());
    if (!in.ok()) return false;

    const int width = static_cast<int>(bmp.width);
    if (!ResizeImage(image, width, static_cast<int>(rows))) return false;
    uint8_t* out = image.data;
    for (int64_t r = 0; r < rows; ++r) {
        // A positive height stores the bottom row first, so output row 0 is taken from the last
        // stored row.
        const uint8_t* src = &raw[(bmp.height > 0 ? rows - 1 - r : r) * stride];
        for (int c = 0; c < width; ++c, src += bytesPerPixel, out += 4) {
            const uint8_t* bgr = src;
            if (bitsPerPixel == 8) {
                // An index beyond the palette has no colour: black.
                static const uint8_t kBlack[3] = {};
                bgr = *src < paletteSize ? &palette[*src * bmp.paletteEntrySize] : kBlack;
            }
            const uint8_t red = bgr[2], green = bgr[1], blue = bgr[0];
            // The key is compared in 0x00BBGGRR form: red 255, green 0, blue 255 matches 0xFF00FF.
            if (key != kNoKey && (red | green << 8 | blue << 16) == key) continue;  // stays 0
            out[0] = red;
            out[1] = green;
            out[2] = blue;
            out[3] = 255;
        }
    }
    return true;
}

// Writes the value little-endian, low byte first, advancing out by the given number of bytes.
void PutField(uint8_t*& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) *out++ = static_cast<uint8_t>(value >> (8 * i));
}
}  // namespace

// On failure the image is freed, so a caller is never left with a half-decoded image.
int ReadBmpFile(RgbaImage& image, const char* path, int32_t key) {
    FILE* file = fopen_case(path, "rb");
    if (file == nullptr) {
        FreeImage(image);
        return 0;
    }
    const bool decoded = Decode(file, image, key);
    std::fclose(file);
    if (!decoded) FreeImage(image);
    return decoded ? 1 : 0;
}

// Takes the three top bytes in turn and drops the low byte. ProbeKeyColor places red, green and
// blue there in that order.
KeyBytes SplitProbedKey(uint32_t probed) {
    return {static_cast<uint8_t>(probed >> 24), static_cast<uint8_t>(probed >> 16),
            static_cast<uint8_t>(probed >> 8)};
}

bool BeginImageFile(FileReplacement& replacement, const char* path) {
    if (BeginReplacement(replacement, path)) return true;
    std::printf("can't write to file: %s\n", path);
    return false;
}

// An unwritten replacement is abandoned instead of committed. Both failure paths print the same
// message and return false.
bool EndImageFile(FileReplacement& replacement, const char* path, bool written) {
    if (!written) AbandonReplacement(replacement);
    if (written && CommitReplacement(replacement)) return true;
    std::printf("can't write to file: %s\n", path);
    return false;
}

BmpWriteResult WriteBmpBuffer(const char* path, const uint8_t* buffer, int width, int height,
                              int bufWidth, int topDown, const KeyBytes* key) {
    // Each row is 3 bytes per pixel padded to 4: a width of 5 gives 15 bytes, rounded up to 16.
    // The width is widened to 64 bits first, so the product cannot overflow an int.
    const int64_t stride = (int64_t{width} * 3 + 3) / 4 * 4;
    const int64_t dataSize = stride * height;
    if (width <= 0 || height <= 0 || dataSize > kMaxImageBytes) return BmpWriteResult::kFailed;

    std::vector<uint8_t> file(54 + dataSize);  // row padding stays 0
    uint8_t* out = file.data();
    *out++ = 'B';
    *out++ = 'M';
    // The file size comes first, then the pixel offset 54, which is the 14-byte file header plus
    // the 40-byte info header.
    PutField(out, static_cast<uint32_t>(54 + dataSize), 4);
    PutField(out, 0, 4);  // two reserved fields
    PutField(out, 54, 4);
    PutField(out, kInfoHeaderSize, 4);
    PutField(out, width, 4);
    // A positive height marks the rows as bottom-up, which is the order the loop below writes them
    // in.
    PutField(out, height, 4);
    PutField(out, 1, 2);
    PutField(out, 24, 2);
    PutField(out, kNoCompression, 4);
    PutField(out, 0, 4);
    PutField(out, 10000, 4);
    PutField(out, 10000, 4);
    PutField(out, 0, 4);
    PutField(out, 0, 4);
    for (int k = 0; k < height; ++k) {
        // Output row k is the k-th row from the bottom. With topDown 1 it comes from source row
        // height-1-k; otherwise the source is already bottom-up. bufWidth is the source row length
        // in pixels, so a wider buffer is cropped to width.
        const uint8_t* in = buffer + int64_t{topDown == 1 ? height - 1 - k : k} * bufWidth * 3;
        uint8_t* row = file.data() + 54 + k * stride;
        for (int c = 0; c < width; ++c, in += 3, row += 3) {
            // The buffer bytes are in blue, green, red order. Pixels matching the key are written
            // in the device's default key colour.
            const bool keyed =
                key && in[0] == key->blue && in[1] == key->green && in[2] == key->red;
            row[0] = keyed ? kKeyBlue : in[0];
            row[1] = keyed ? kKeyGreen : in[1];
            row[2] = keyed ? kKeyRed : in[2];
        }
    }

    FileReplacement replacement;
    if (!BeginImageFile(replacement, path)) return BmpWriteResult::kNotOpened;
    const bool written = std::fwrite(file.data(), 1, file.size(), replacement.file) == file.size();
    return EndImageFile(replacement, path, written) ? BmpWriteResult::kWritten
                                                    : BmpWriteResult::kFailed;
}

// The region must fit inside the buffer. The format is chosen by extension: anything not ending in
// .png in any case goes to BMP, including a name that is exactly ".png".
int SaveImageBuffer(const char* path, const uint8_t* buffer, int width, int height, int bufWidth,
                    int bufHeight, int topDown, KeyBytes key) {
    if (width <= 0 || height <= 0 || width > bufWidth || height > bufHeight) return 0;
    const size_t length = std::strlen(path);
    if (length <= 4 || strcasecmp(path + length - 4, ".png") != 0)
        return WriteBmpBuffer(path, buffer, width, height, bufWidth, topDown, &key) ==
                       BmpWriteResult::kWritten
                   ? 1
                   : 0;

    // The size is checked before the pixel vector is allocated.
    if (int64_t{width} * height * 4 > kMaxImageBytes) return 0;
    std::vector<uint8_t> pixels(size_t{4} * width * height);
    uint8_t* out = pixels.data();
    for (int r = 0; r < height; ++r) {
        // PNG rows are written top row first, the opposite of the BMP writer, so with topDown 1
        // the source rows are used in their stored order.
        const uint8_t* in = buffer + int64_t{topDown == 1 ? r : height - 1 - r} * bufWidth * 3;
        for (int c = 0; c < width; ++c, in += 3, out += 4) {
            if (in[0] == key.blue && in[1] == key.green && in[2] == key.red) {
                // The alpha of a keyed pixel stays 0 from the zero-filled vector, as do its green
                // and red.
                out[0] = 255;  // transparent blue
                continue;
            }
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
        }
    }
    return WritePngFile(path, pixels.data(), width, height) != 0 ? 1 : 0;
}
