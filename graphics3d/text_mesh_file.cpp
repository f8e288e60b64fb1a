/*
 * Reads a text mesh into the lists of a TextMesh and unfolds it into a MeshObject's unpacked
 * frames. ReadTextMeshFile empties the lists, opens the file and hands it to Parse, which pulls
 * one token at a time into mesh.token, skipping whitespace and '#' comments. On any refusal the
 * lists are emptied again. BuildFromTextMesh then walks each frame and, for each polygon, appends
 * a fan-switch vertex and then the polygon's corners, taken from that frame's vertices and the
 * shared texture coordinates.
 */
#include "graphics3d/text_mesh_file.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "frame/file_open.h"
#include "frame/truncate.h"

namespace {

// After this many characters SkipComment stops, and whatever is left of that comment line is read
// as tokens.
constexpr int kCommentLimit = 512;
// Per-polygon and per-frame lists start small: a file of many tiny polygons
// must not cost the full first block of every list.
constexpr int kSmallListStart = 8;

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};

bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Skips up to and including the next line feed, looking at most
// kCommentLimit characters ahead.
void SkipComment(FILE* file) {
    for (int i = 0; i < kCommentLimit; ++i) {
        int c = std::getc(file);
        if (c == EOF || c == '\n') return;
    }
}

// Skips whitespace and comments; true when a token character follows.
bool TokenAhead(FILE* file) {
    for (;;) {
        int c = std::getc(file);
        if (c == EOF) return false;
        if (c == '#') {
            SkipComment(file);
        } else if (!IsSpace(c)) {
            std::ungetc(c, file);
            return true;
        }
    }
}

// The token is cleared first, so a file that has ended leaves an empty token, which strtod reads
// as 0. A '#' directly after a token ends that token and skips the comment.
void ReadToken(TextMesh& mesh, FILE* file) {
    std::memset(mesh.token, 0, sizeof mesh.token);
    if (!TokenAhead(file)) return;
    size_t length = 0;
    for (;;) {
        int c = std::getc(file);
        if (c == EOF || IsSpace(c)) return;
        if (c == '#') {
            SkipComment(file);
            return;
        }
        // One byte is kept for the terminating zero: of a 2000-character token the first 1023
        // characters are stored and the rest is read and dropped.
        if (length + 1 < sizeof mesh.token) mesh.token[length++] = static_cast<char>(c);
    }
}

int ReadInteger(TextMesh& mesh, FILE* file) {
    return TruncateToInt(ReadTextMeshToken(mesh, file));
}

template <class T>
T& StartSmall(T& list) {
    list.initialCapacity = kSmallListStart;
    return list;
}

// Every further token of a finished file would read as 0; once the file has
// ended no more elements are made of them, so a count from the file cannot
// make more than the file holds.
bool Parse(TextMesh& mesh, FILE* file) {
    ReadToken(mesh, file);
    if (std::strcmp(mesh.token, "QMFA") != 0) return false;
    float version = ReadTextMeshToken(mesh, file);
    // Any version up to 1.1 is read; only 1.1 and above read normals, so a 1.0 file leaves every
    // vertex normal at 0.
    if (version > 1.1f) return false;
    bool normals = version >= 1.1f;

    int texCount = ReadInteger(mesh, file);
    // Stopping once no token is left keeps a huge count from appending zero entries.
    for (int i = 0; i < texCount && TokenAhead(file); ++i) {
        TextTexCoord pair;
        pair.u = ReadTextMeshToken(mesh, file);
        pair.v = ReadTextMeshToken(mesh, file);
        mesh.texCoords.Append(pair);
    }

    int polyCount = ReadInteger(mesh, file);
    int64_t cornersPerFrame = 0;
    for (int i = 0; i < polyCount && TokenAhead(file); ++i) {
        TextPolygon polygon;
        polygon.r = ReadInteger(mesh, file);
        polygon.g = ReadInteger(mesh, file);
        polygon.b = ReadInteger(mesh, file);
        int n = ReadInteger(mesh, file);
        for (int j = 0; j < n && TokenAhead(file); ++j) {
            // Indices are appended in pairs, so both lists always have the same count and
            // BuildFromTextMesh may index texCoordIndices by j.
            polygon.vertexIndices.Append(ReadInteger(mesh, file));
            polygon.texCoordIndices.Append(ReadInteger(mesh, file));
        }
        // Each polygon adds its corners plus one fan switch to every frame: a triangle adds 4.
        cornersPerFrame += 1 + polygon.vertexIndices.count;  // the fan switch and its corners
        mesh.polygons.Append(polygon);
    }

    int frameCount = ReadInteger(mesh, file);
    for (int f = 0; f < frameCount && TokenAhead(file); ++f) {
        // Checked before the frame is added, in 64-bit arithmetic so the product cannot overflow.
        // With 4 corners per frame, 262144 frames fit under 1 << 20, and the next frame refuses
        // the whole file.
        if ((mesh.frames.count + 1) * cornersPerFrame > kMaxTextMeshCorners) return false;
        mesh.frames.Append(GrowList<TextVertex>());
        // The new frame's list is set to start small before its first vertex is appended.
        GrowList<TextVertex>& vertices = StartSmall(mesh.frames[mesh.frames.count - 1]);
        int vertexCount = ReadInteger(mesh, file);
        for (int k = 0; k < vertexCount && TokenAhead(file); ++k) {
            TextVertex vertex;
            vertex.x = ReadTextMeshToken(mesh, file);
            vertex.y = ReadTextMeshToken(mesh, file);
            vertex.z = ReadTextMeshToken(mesh, file);
            if (normals) {
                vertex.nx = ReadTextMeshToken(mesh, file);
                vertex.ny = ReadTextMeshToken(mesh, file);
                vertex.nz = ReadTextMeshToken(mesh, file);
            }
            vertices.Append(vertex);
        }
    }
    return true;
}

}  // namespace

TextPolygon::TextPolygon() {
    StartSmall(vertexIndices);
    StartSmall(texCoordIndices);
}

float ReadTextMeshToken(TextMesh& mesh, FILE* file) {
    ReadToken(mesh, file);
    return static_cast<float>(std::strtod(mesh.token, nullptr));
}

int ReadTextMeshFile(TextMesh& mesh, const char* path) {
    // Emptied first, so a file that cannot be opened leaves an empty mesh.
    mesh.polygons.Release();
    mesh.texCoords.Release();
    mesh.frames.Release();
    std::unique_ptr<FILE, FileCloser> file(fopen_case(path, "rb"));
    if (!file) return 0;
    if (Parse(mesh, file.get())) return 1;
    // A refused file leaves no partly filled lists behind.
    mesh.polygons.Release();
    mesh.texCoords.Release();
    mesh.frames.Release();
    return 0;
}

void BuildFromTextMesh(TextMesh& mesh, MeshObject& target) {
    target.Clear(true);
    // One working frame serves every frame; its count is set back to 0 after each append, so the
    // next frame starts with no vertices.
    MeshFrame working;
    for (int f = 0; f < mesh.frames.count; ++f) {
        const GrowList<TextVertex>& vertices = mesh.frames[f];
        for (int p = 0; p < mesh.polygons.count; ++p) {
            const TextPolygon& polygon = mesh.polygons[p];
            Vertex3D fan;
            fan.colour = kSwitchFan;
            ApplyColourRule(fan.colour, fan);
            working.buildVertices.Append(fan);
            // Red goes in the low byte, then green, then blue. Each is masked to 0..255, so r=255,
            // g=128, b=0 gives 0x0080FF, and a value of 300 becomes 44.
            uint32_t colour = static_cast<uint32_t>(polygon.r & 0xFF) |
                              static_cast<uint32_t>(polygon.g & 0xFF) << 8 |
                              static_cast<uint32_t>(polygon.b & 0xFF) << 16;
            for (int j = 0; j < polygon.vertexIndices.count; ++j) {
                Vertex3D corner;
                int index = polygon.vertexIndices[j];
                if (index >= 0 && index < vertices.count) {
                    const TextVertex& source = vertices[index];
                    corner.x = source.x;
                    corner.y = source.y;
                    corner.z = source.z;
                    corner.nx = source.nx;
                    corner.ny = source.ny;
                    corner.nz = source.nz;
                }
                int texIndex = polygon.texCoordIndices[j];
                if (texIndex >= 0 && texIndex < mesh.texCoords.count) {
                    corner.u = mesh.texCoords[texIndex].u;
                    corner.v = mesh.texCoords[texIndex].v;
                }
                corner.colour = colour;
                ApplyColourRule(colour, corner);
                working.buildVertices.Append(corner);
            }
        }
        target.frames.Append(working);
        working.buildVertices.count = 0;
    }
}
