// libFuzzer target: the input is a whole image file, read by the reader
// chosen at build time (IMAGE_READER is ReadBmpFile or ReadPngImage), with
// and without a key colour.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "graphics2d/image_files.h"

namespace {
std::string imagePath;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/image_fuzz.XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    imagePath = std::string(folder) + "/input";
    static const std::string workFolder = folder;
    std::atexit([] {
        unlink(imagePath.c_str());
        rmdir(workFolder.c_str());
    });
    // The readers' messages would drown the fuzzer's own.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(imagePath.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    RgbaImage image;
    for (int32_t key : {kNoKey, 0x000000}) {
        if (IMAGE_READER(image, imagePath.c_str(), key) == 1 &&
            (image.data == nullptr || int64_t{image.width} * image.height * 4 > image.capacity))
            std::abort();
    }
    FreeImage(image);
    return 0;
}
