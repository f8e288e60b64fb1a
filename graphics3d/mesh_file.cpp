/*
 * Loads a mesh either from the packed binary layout, when the file starts with the magic number,
 * or else as a text mesh that is then packed, and writes the packed layout back. PackedReader
 * measures the bytes left in the file once and checks every record, and every block a count
 * implies, against them, so a damaged header fails before any large reservation. ReadMeshFile
 * clears the mesh before reading and again after any failure, so callers get either a whole mesh
 * or an empty one. Integers and floats are built and split byte by byte, little-endian on any
 * host.
 */
#include "graphics3d/mesh_file.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "frame/file_open.h"
#include "frame/file_replacement.h"
#include "graphics3d/mesh_packing.h"
#include "graphics3d/text_mesh_file.h"

namespace {

constexpr uint64_t kVersionBits = 0x3FF051EB851EB852;  // 1.02 as a double
constexpr int kFrameHeaderBytes = 28;
constexpr int kCornerBytes = 5;

// Lets FileHandle close the file on every way out of ReadMeshFile, a thrown bad_alloc included.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

// Little-endian whatever the host order: bytes 01 02 03 04 give 0x04030201.
uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Reads records from the open file, never past its end: every count taken
// from the file is held against the bytes that are left before anything is
// allocated for it.
class PackedReader {
  public:
    // Counts the bytes from the current position to the end, then seeks back; if ftell or the seek
    // fails, left_ stays 0 and every later read fails.
    explicit PackedReader(FILE* file) : file_(file) {
        long here = std::ftell(file);
        if (here >= 0 && std::fseek(file, 0, SEEK_END) == 0) {
            long end = std::ftell(file);
            if (end >= here) left_ = static_cast<uint64_t>(end - here);
            std::fseek(file, here, SEEK_SET);
        }
    }

    // A read longer than what is left is refused before fread runs, so a short file fails here
    // instead of yielding a partial record.
    bool Bytes(uint8_t* out, size_t n) {
        if (n > left_ || std::fread(out, 1, n, file_) != n) return false;
        left_ -= n;
        return true;
    }
    bool U32(uint32_t& value) {
        uint8_t bytes[4];
        if (!Bytes(bytes, 4)) return false;
        value = LoadU32(bytes);
        return true;
    }
    bool F32(float& value) {
        uint32_t bits;
        if (!U32(bits)) return false;
        std::memcpy(&value, &bits, 4);
        return true;
    }
    // Low word first, the order WriteMeshFile puts the version in.
    bool U64(uint64_t& value) {
        uint32_t low, high;
        if (!U32(low) || !U32(high)) return false;
        value = static_cast<uint64_t>(high) << 32 | low;
        return true;
    }
    // Checks a whole block, such as a count times its record size, before anything is reserved for
    // it.
    bool Holds(uint64_t bytes) const { return bytes <= left_; }

  private:
    FILE* file_;
    uint64_t left_ = 0;
};

// Reserve takes the count as an int, so a count from the file must stay below INT_MAX.
bool FitsList(uint32_t count) {
    return count < INT_MAX;
}

// Sets the list's growth step and initial capacity to 1, then reserves exactly count entries in
// one call.
template <class T>
void ReserveOneByOne(GrowList<T>& list, uint32_t count) {
    list.growStep = 1;
    list.initialCapacity = 1;
    list.Reserve(static_cast<int>(count));
}

// The body after the magic number. false for a damaged file, after printing
// what the caller's failure lines do not say.
bool ReadPackedMesh(MeshObject& mesh, PackedReader& in) {
    uint64_t version = 0;
    uint32_t frameCount = 0, paletteCount = 0, texCount = 0;
    // The version is read first but checked only after the three counts are read.
    bool versionRead = in.U64(version);
    // Counts missing from a short header read as 0.
    if (!in.U32(frameCount)) frameCount = 0;
    if (!in.U32(paletteCount)) paletteCount = 0;
    if (!in.U32(texCount)) texCount = 0;
    if (!versionRead || version != kVersionBits) {
        std::printf("Wrong .qmf version.\n");
        return false;
    }
    // The least the counts imply, summed in 64 bits so no count can overflow it: 16 palette
    // entries, 100 texture coordinates and 10 frames need 64 + 800 + 280 = 1144 bytes still in the
    // file.
    if (!FitsList(paletteCount) || !FitsList(texCount) || !FitsList(frameCount) ||
        !in.Holds(uint64_t{paletteCount} * 4 + uint64_t{texCount} * 8 +
                  uint64_t{frameCount} * kFrameHeaderBytes))
        return false;
    ReserveOneByOne(mesh.palette, paletteCount);
    ReserveOneByOne(mesh.texU, texCount);
    ReserveOneByOne(mesh.texV, texCount);
    ReserveOneByOne(mesh.frames, frameCount);
    for (uint32_t i = 0; i < paletteCount; ++i) {
        uint32_t entry;
        if (!in.U32(entry)) return false;
        mesh.palette.Append(entry);
    }
    for (uint32_t i = 0; i < texCount; ++i) {
        float u, v;
        if (!in.F32(u) || !in.F32(v)) return false;
        mesh.texU.Append(u);
        mesh.texV.Append(v);
    }
    for (uint32_t f = 0; f < frameCount; ++f) {
        // Filled in place and counted only once whole; a failure clears the
        // mesh, this frame with it.
        MeshFrame& frame = mesh.frames[mesh.frames.count];
        uint32_t cornerCount;
        if (!in.U32(cornerCount)) return false;
        // Offset then scale, three floats each; with the u32 corner count they make the 28-byte
        // frame header.
        for (float* field : {frame.offset, frame.scale})
            for (int c = 0; c < 3; ++c)
                if (!in.F32(field[c])) return false;
        // Checked against the bytes left after this frame's header, five per corner.
        if (!FitsList(cornerCount) || !in.Holds(uint64_t{cornerCount} * kCornerBytes)) return false;
        ReserveOneByOne(frame.corners, cornerCount);
        for (uint32_t k = 0; k < cornerCount; ++k) {
            uint8_t b[kCornerBytes];
            if (!in.Bytes(b, kCornerBytes)) return false;
            // The file holds five bytes per corner, so tangentIndex and bitangentIndex keep their
            // default 0, which ComputeNormals takes as not yet computed.
            PackedCorner corner;
            corner.x = b[0];
            corner.y = b[1];
            corner.z = b[2];
            corner.normalIndex = b[3];
            corner.paletteIndex = b[4];
            frame.corners.Append(corner);
        }
        mesh.frames.count += 1;
    }
    return true;
}

// The text reader opens the path itself; PackFrames then turns each frame's build vertices into
// packed corners and leaves normalsDone at 0, so normals can still be computed later.
bool ReadTextMesh(MeshObject& mesh, const char* path) {
    std::unique_ptr<TextMesh> text(new TextMesh);
    if (!ReadTextMeshFile(*text, path)) return false;
    BuildFromTextMesh(*text, mesh);
    PackFrames(mesh);
    return true;
}

// Little-endian, the order LoadU32 reads back.
void PutU32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void PutF32(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutU32(out, bits);
}

}  // namespace

// The mesh is cleared first; a file that does not open returns 0 without printing anything.
int ReadMeshFile(MeshObject& mesh, const char* path, bool) {
    mesh.Clear(true);
    FileHandle file(fopen_case(path, "rb"));
    if (!file) return 0;
    const char* failure = "# read error";
    try {
        uint8_t magic[4];
        // Fewer than four bytes, or any other first word, sends the file to the text reader.
        if (std::fread(magic, 1, 4, file.get()) == 4 && LoadU32(magic) == kMeshFileMagic) {
            PackedReader in(file.get());
            if (ReadPackedMesh(mesh, in)) {
                // The file's normal indices are final: a later normal
                // computation must keep them.
                mesh.normalsDone = 1;
                return 1;
            }
        } else {
            // The handle is closed before the text reader opens the same path.
            file.reset();
            if (ReadTextMesh(mesh, path)) return 1;
        }
    } catch (const std::bad_alloc&) {
        failure = "# malloc error";
    }
    // Reached by a damaged or wrong-version packed file, a text file that fails to read, or a
    // failed allocation; the second Clear drops any frames already read.
    std::printf("%s\n%s\n", failure, path);
    file.reset();
    mesh.Clear(true);
    return 0;
}

int WriteMeshFile(MeshObject& mesh, const char* path) {
    std::vector<uint8_t> out;
    PutU32(out, kMeshFileMagic);
    // The version goes out as two words, low then high, which U64 puts back together.
    PutU32(out, static_cast<uint32_t>(kVersionBits));
    PutU32(out, static_cast<uint32_t>(kVersionBits >> 32));
    PutU32(out, static_cast<uint32_t>(mesh.frames.count));
    PutU32(out, static_cast<uint32_t>(mesh.palette.count));
    PutU32(out, static_cast<uint32_t>(mesh.texU.count));
    for (int i = 0; i < mesh.palette.count; ++i) PutU32(out, mesh.palette[i]);
    for (int i = 0; i < mesh.texU.count; ++i) {
        PutF32(out, mesh.texU[i]);
        // texU's count is the one written; a texV shorter than texU is padded with 0.
        PutF32(out, i < mesh.texV.count ? mesh.texV[i] : 0.0f);
    }
    for (int f = 0; f < mesh.frames.count; ++f) {
        const MeshFrame& frame = mesh.frames[f];
        PutU32(out, static_cast<uint32_t>(frame.corners.count));
        for (const float* field : {frame.offset, frame.scale})
            for (int c = 0; c < 3; ++c) PutF32(out, field[c]);
        // Only the five file bytes of each corner are written; tangent and bitangent indices are
        // not stored.
        for (int k = 0; k < frame.corners.count; ++k) {
            const PackedCorner& corner = frame.corners[k];
            for (uint8_t b :
                 {corner.x, corner.y, corner.z, corner.normalIndex, corner.paletteIndex})
                out.push_back(b);
        }
    }

    // A cut-off mesh file would load as a damaged one later: the old file
    // stays until the new one is whole.
    if (!ReplaceFileWith(path, out.data(), out.size())) {
        std::printf("can't write to file: %s\n", path);
        return 0;
    }
    return 1;
}
