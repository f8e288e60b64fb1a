/*
 * Wraps libpng for reading and writing PNG files. Reading keeps one decoder in three file-scope
 * variables: OpenPngFile drops any earlier reader, opens the file and normalizes its header,
 * ReadPngRows decodes every row, and ClosePngReader frees all three, so calls must come in that
 * order. ReadPngImage runs the sequence and converts the rows to RGBA. All I/O passes through
 * PngFileRead and PngFileWrite over a FileChannel, and each routine calling libpng sets its own
 * setjmp point, so errors come back as 0.
 */
#include "graphics2d/png_file.h"

#include <sys/stat.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "frame/file_channels.h"
#include "frame/file_open.h"
#include "frame/file_replacement.h"
#include "graphics2d/image_files.h"

namespace {
png_structp readPng = nullptr;
png_infop readInfo = nullptr;
FileChannel* readChannel = nullptr;

// 0 when fstat fails or the file is beyond INT32_MAX bytes; it only fills the channel's size.
int FileSize(FILE* file) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || info.st_size > INT32_MAX) return 0;
    return static_cast<int>(info.st_size);
}

// The header checks of an opened reader; libpng errors jump out of here to
// OpenPngFile's return point.
int ReadHeader(const char* path, int* width, int* height, int* rowBytes, int* channels) {
    // Checks the signature and reads the header chunks; a file that is no PNG raises a libpng
    // error that jumps to OpenPngFile's return point.
    png_read_info(readPng, readInfo);
    const int colorType = png_get_color_type(readPng, readInfo);
    const int bitDepth = png_get_bit_depth(readPng, readInfo);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_expand(readPng);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand(readPng);
    // Transparency becomes an alpha channel, so a palette with tRNS decodes to 4 channels, and
    // gray with tRNS to 2, which is refused below.
    if (png_get_valid(readPng, readInfo, PNG_INFO_tRNS)) png_set_expand(readPng);
    if (bitDepth == 16) png_set_strip_16(readPng);
    if (bitDepth < 8) png_set_packing(readPng);
    // Interlaced pictures are decoded whole by png_read_image.
    png_set_interlace_handling(readPng);
    // Applies the transforms above, so the queries that follow report the decoded format, not the
    // stored one.
    png_read_update_info(readPng, readInfo);

    const int outChannels = png_get_channels(readPng, readInfo);
    // Two channels, gray with alpha, is refused without a message.
    if (outChannels != 1 && outChannels != 3 && outChannels != 4) return 0;
    const int outDepth = png_get_bit_depth(readPng, readInfo);
    if (outDepth != 8) {
        std::printf("File %s has bit depth %d.\n", path, outDepth);
        std::puts("Only bit depth of 8 is supported.");
        return 0;
    }
    const int outType = png_get_color_type(readPng, readInfo);
    if (outType != PNG_COLOR_TYPE_GRAY && outType != PNG_COLOR_TYPE_RGB &&
        outType != PNG_COLOR_TYPE_RGB_ALPHA) {
        std::printf("File %s has unsupported color type.\n", path);
        std::puts("Types GRAY, RGB and RGB_ALPHA are supported.");
        return 0;
    }
    const int64_t w = png_get_image_width(readPng, readInfo);
    const int64_t h = png_get_image_height(readPng, readInfo);
    const int64_t bytesPerRow = png_get_rowbytes(readPng, readInfo);
    // The 64-bit products cannot overflow. For example, 4096 x 4096 x 4 is 67,108,864, exactly
    // kMaxImageBytes, and is accepted; one more row is refused. The row-bytes product bounds the
    // buffer ReadPngImage allocates.
    if (h == 0 || w * h * 4 > kMaxImageBytes || bytesPerRow * h > kMaxImageBytes) return 0;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    *rowBytes = static_cast<int>(bytesPerRow);
    *channels = outChannels;
    return 1;
}
}  // namespace

void PngFileRead(png_structp png, png_bytep buffer, png_size_t length) {
    if (length == 0) return;
    FileChannel* channel = static_cast<FileChannel*>(png_get_io_ptr(png));
    // png_error never returns; it jumps to the calling routine's return point.
    if (channel == nullptr) png_error(png, "no file");
    channel->position += static_cast<int>(length);
    // A short read is an error, so a truncated file ends the decode with 0.
    if (std::fread(buffer, 1, length, channel->file) != length) png_error(png, "file ends early");
}

void PngFileWrite(png_structp png, png_bytep data, png_size_t length) {
    FileChannel* channel = static_cast<FileChannel*>(png_get_io_ptr(png));
    // A short write, as on a full disk, jumps to WritePngFile's return point.
    if (std::fwrite(data, 1, length, channel->file) != length) png_error(png, "write failed");
}

// Nothing is flushed here; the data reaches the disk when EndImageFile finishes the replacement.
void PngFileFlush(png_structp) {}

void ClosePngReader() {
    if (readPng != nullptr) png_destroy_read_struct(&readPng, &readInfo, nullptr);
    // Every pointer is reset to null, so a second call with nothing open does nothing.
    readPng = nullptr;
    readInfo = nullptr;
    if (readChannel != nullptr) {
        if (readChannel->file != nullptr) std::fclose(readChannel->file);
        delete readChannel;
        readChannel = nullptr;
    }
}

int OpenPngFile(const char* path, int* width, int* height, int* rowBytes, int* channels) {
    ClosePngReader();
    FILE* file = fopen_case(path, "rb");
    if (file == nullptr) return 0;
    readChannel = new FileChannel{file, FileSize(file), 0, nullptr};
    readPng = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (readPng != nullptr) readInfo = png_create_info_struct(readPng);
    // readInfo is still null when readPng could not be made, so this one test covers both failed
    // allocations.
    if (readInfo == nullptr) {
        ClosePngReader();
        return 0;
    }
    png_set_read_fn(readPng, readChannel, PngFileRead);
    // OpenPngFile's return point must stay valid while ReadHeader runs, which is why the header is
    // read from inside this call.
    if (setjmp(png_jmpbuf(readPng))) {
        ClosePngReader();
        return 0;
    }
    if (ReadHeader(path, width, height, rowBytes, channels)) return 1;
    ClosePngReader();
    return 0;
}

int ReadPngRows(uint8_t* rowBuffer, uint8_t** rows) {
    if (readPng == nullptr) return 0;
    const png_uint_32 height = png_get_image_height(readPng, readInfo);
    const size_t rowBytes = png_get_rowbytes(readPng, readInfo);
    for (png_uint_32 i = 0; i < height; ++i) rows[i] = rowBuffer + i * rowBytes;
    // A fresh return point: OpenPngFile's is gone once that call has returned, and jumping to it
    // would be undefined.
    if (setjmp(png_jmpbuf(readPng))) return 0;
    png_read_image(readPng, rows);
    return 1;
}

int ReadPngImage(RgbaImage& image, const char* path, int32_t key) {
    int width, height, rowBytes, channels;
    if (!OpenPngFile(path, &width, &height, &rowBytes, &channels)) return 0;
    // Both sizes were bounded by ReadHeader before anything is allocated here.
    std::vector<uint8_t*> rows(height);
    std::vector<uint8_t> buffer(static_cast<size_t>(rowBytes) * height);
    // ResizeImage zeroes the pixels, so any pixel skipped for the key stays 0, 0, 0, 0.
    if (!ReadPngRows(buffer.data(), rows.data()) || !ResizeImage(image, width, height)) {
        ClosePngReader();
        FreeImage(image);
        return 0;
    }
    uint8_t* out = image.data;
    for (int r = 0; r < height; ++r) {
        const uint8_t* in = rows[r];
        for (int c = 0; c < width; ++c, in += channels, out += 4) {
            if (channels == 4) {
                out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = in[3];
            } else if (channels == 3) {
                // Bytes are R, G, B, packed as 0x00BBGGRR. For example, red 255, green 0, blue 255
                // gives 0x00FF00FF. The continue still advances in and out through the loop's
                // increment.
                if (key != kNoKey && (in[0] | in[1] << 8 | in[2] << 16) == key) continue;
                out[0] = in[0], out[1] = in[1], out[2] = in[2], out[3] = 255;
            } else {
                // Gray is copied into R, G and B; the key is never applied to gray pictures.
                out[0] = out[1] = out[2] = in[0], out[3] = 255;
            }
        }
    }
    ClosePngReader();
    return 1;
}

int WritePngFile(const char* path, const uint8_t* pixels, int width, int height) {
    // Checked before anything is allocated or the target file is touched.
    if (width <= 0 || height <= 0 || int64_t{width} * height * 4 > kMaxImageBytes) return 0;
    FileReplacement replacement;
    if (!BeginImageFile(replacement, path)) return 0;
    FileChannel channel{replacement.file, 0, 0, nullptr};
    std::vector<png_bytep> rows(height);
    for (int i = 0; i < height; ++i)
        rows[i] = const_cast<png_bytep>(pixels) + static_cast<size_t>(i) * width * 4;
    // The palette is only a suggestion beside the RGBA pixels; zeroed, so the
    // file carries nothing of the program's memory.
    png_color palette[256] = {};

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        AbandonReplacement(replacement);
        return 0;
    }
    // Any libpng error while writing lands here; EndImageFile with false discards the new file and
    // keeps the old one.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        EndImageFile(replacement, path, false);
        return 0;
    }
    png_set_write_fn(png, &channel, PngFileWrite, PngFileFlush);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, 256);
    png_write_info(png, info);
    // Tells libpng that the rows hold B, G, R, A, the caller's layout, so no copy is converted
    // here.
    png_set_bgr(png);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // 1 only when the new file has replaced the old one on disk.
    return EndImageFile(replacement, path, true) ? 1 : 0;
}
