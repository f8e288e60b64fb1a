// libFuzzer target: the input is a whole mesh file, read as ReadMeshFile
// reads it (packed, or as a text mesh when the magic number is missing) and
// once more by the text mesh reader alone.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "graphics3d/mesh_file.h"
#include "graphics3d/text_mesh_file.h"

namespace {
std::string meshPath;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char folder[] = "/tmp/mesh_fuzz.XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    meshPath = std::string(folder) + "/input";
    static const std::string workFolder = folder;
    std::atexit([] {
        unlink(meshPath.c_str());
        rmdir(workFolder.c_str());
    });
    // The readers' messages would drown the fuzzer's own.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(meshPath.c_str(), "wb");
    if (file == nullptr) std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    MeshObject mesh;
    if (ReadMeshFile(mesh, meshPath.c_str(), false) == 0) {
        // A refused file leaves nothing behind.
        if (mesh.frames.items != nullptr || mesh.palette.items != nullptr) std::abort();
    } else if (mesh.texU.count != mesh.texV.count) {
        std::abort();
    }
    static TextMesh text;
    if (ReadTextMeshFile(text, meshPath.c_str()) == 1) {
        MeshObject built;
        BuildFromTextMesh(text, built);
        if (built.frames.count != text.frames.count) std::abort();
    }
    return 0;
}
