#include "graphics3d/object_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame/archive.h"
#include "frame/file_open.h"
#include "frame/truncate.h"
#include "graphics2d/device2d.h"
#include "graphics2d/image_files.h"
#include "graphics2d/sprite_surface.h"
#include "graphics3d/mesh_file.h"
#include "graphics3d/mesh_packing.h"
#include "runtime/ini_table.h"
#include "runtime/number_text.h"

namespace {

bool IsBundle(const char* path) {
    FILE* file = fopen_case(path, "rb");
    if (file == nullptr) return false;
    char head[4];
    bool bundle = std::fread(head, 1, 4, file) == 4 && std::memcmp(head, ";QMW", 4) == 0;
    std::fclose(file);
    return bundle;
}

// The bundle's name up to and including its last '/' or '\'.
std::string DirectoryOf(const char* path) {
    std::string text = path;
    size_t cut = text.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
}

int IntegerValue(const IniTable& table, const char* section, const std::string& key) {
    return TruncateToInt(TextToNumber(table.GetValue(section, key.c_str())));
}

int CountValue(const IniTable& table, const char* section) {
    return std::min(std::max(IntegerValue(table, section, "count"), 0), kMaxBundleEntries);
}

// The named file beside the bundle, resolved through the archive; false when
// neither the folder nor the archive has it.
bool ResolveEntry(const IniTable& table, const std::string& directory, const char* section, int n,
                  RuntimeString& path) {
    path.Assign(
        (directory + table.GetValue(section, std::to_string(n).c_str()).GetCString()).c_str());
    return ResolveInPlace(path) != 0;
}

int ZeroBased(int textureNumber) {
    return textureNumber > 0 ? textureNumber - 1 : textureNumber;
}

}  // namespace

int LoadObjectFile(Lumiveil3D& engine, const char* name, const char* path, int slot) {
    if (slot < 0 || slot >= kObjectSlotCount) return 0;
    // A slot still being built would go on collecting vertices into the
    // loaded mesh and repack it at the end of the build.
    if (currentBuildSlot == slot) currentBuildSlot = -1;
    ObjectSlot& s = engine.slots[slot];
    s.Clear();
    if (IsBundle(path)) return ReadObjectBundle(name, path, s, engine.device2D->keyColor);
    ResizeParts(s.parts, 1);
    s.parts.count = 1;
    MeshObjectX& part = s.parts[0];
    if (ReadMeshFile(part, path, false) == 0 || part.frames.count == 0 ||
        part.frames[0].corners.count == 0)
        return 0;
    s.multiPart = 0;
    s.loaded = 1;
    part.BuildDisplayLists();
    ComputeFrameBounds(part);
    return 1;
}

int ReadObjectBundle(const char* name, const char* path, ObjectSlot& slot, uint32_t keyColour) {
    slot.multiPart = 1;
    slot.loaded = 1;
    IniTable table;
    table.LoadResolved(name, path);
    // Beside the bundle as the program named it: a bundle from the archive
    // lies in a temporary folder of its own.
    const std::string directory = DirectoryOf(name);
    RuntimeString resolved;

    // Only the number of textures counts for drawing; the images are read
    // and converted as a check and not kept.
    int textureCount = CountValue(table, "textures");
    slot.textureIds.Reserve(textureCount);
    slot.textureIds.count = textureCount;
    for (int i = 1; i <= textureCount; ++i) {
        if (!ResolveEntry(table, directory, "textures", i, resolved)) continue;
        RgbaImage image;
        if (ReadImageFile(image, resolved.GetCString(), static_cast<int32_t>(keyColour)) != 0) {
            SpriteSurface surface;
            surface.SurfaceFromImage(image, 0, nullptr);
        }
        FreeImage(image);
    }

    int partCount = CountValue(table, "objects");
    ResizeParts(slot.parts, partCount);
    slot.parts.count = partCount;
    for (int n = 1; n <= partCount; ++n) {
        MeshObjectX& part = slot.parts[n - 1];
        if (ResolveEntry(table, directory, "objects", n, resolved))
            ReadMeshFile(part, resolved.GetCString(), false);
        const std::string number = std::to_string(n);
        part.textureA = ZeroBased(IntegerValue(table, "objects", number + "ta"));
        part.textureB = ZeroBased(IntegerValue(table, "objects", number + "tb"));
        part.BuildDisplayLists();
        ComputeFrameBounds(part);
    }
    table.Save();
    return 1;
}

int SaveObjectFile(Lumiveil3D& engine, const char* path, int slot) {
    if (slot < 0 || slot >= kObjectSlotCount || engine.slots[slot].parts.count == 0) return 0;
    return WriteMeshFile(engine.slots[slot].parts[0], path);
}
