// libFuzzer target: the input is a whole archive file. Looks a name up in it
// (directory scan, bounds checks, unpacking, temporary file) and also unpacks
// the input as one entry's stored bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "frame/archive.h"

namespace {
std::string workFolder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/archive_fuzz.XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    workFolder = folder;
    std::atexit([] { std::system(("rm -rf '" + workFolder + "'").c_str()); });
    setenv("GP2X_ROOT", folder, 1);
    if (chdir(folder) != 0) std::abort();
    // The lookup's messages would drown the fuzzer's own.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string archivePath = workFolder + "/fuzz.sbx";
    FILE* file = std::fopen(archivePath.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    static Archive archive;
    archive.enabled = 1;
    snprintf(archive.path, sizeof(archive.path), "%s", archivePath.c_str());
    char out[kResolvedPathMinimum + 1024];
    for (const char* name : {"a", "dir\\B.PNG"})
        ResolvePackedFile(&archive, name, out, sizeof(out));

    Packer packer;
    packer.Unpack(data, static_cast<int>(size));
    return 0;
}
