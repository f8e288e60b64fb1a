/*
 * Turns a mesh's build vertices into byte-packed corners, then fills in normal and tangent indices
 * and per-frame bounds. PackFrames fits each frame's coordinates into bytes over that frame's own
 * range, gathers colours and switch values into the shared palette, and takes texture coordinates
 * from frame 0, one per corner with switches included. ComputeNormals walks each frame's corners
 * as lists, strips and fans, sums face normals and tangents for each shared key, encodes the sums
 * as normal-table indices and compiles the mesh again. ComputeFrameBounds reads the triangles that
 * compiling produces, so it has to run after BuildDisplayLists.
 */
#include "graphics3d/mesh_packing.h"

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "graphics3d/collision_geometry.h"  // the shared tolerances

namespace {

// Triangles whose texture-coordinate determinant is no larger than this add no tangents, since
// dividing by it would blow them up.
constexpr float kTangentDeterminantLimit = 1e-5f;

bool IsSwitch(uint32_t colour) {
    return colour >= kFirstSwitchValue;
}

// Index of the colour in the palette, appended when new. A palette index has
// eight bits: once 256 values are in use a further colour takes the first
// real colour's entry rather than wrapping onto an entry that may be a
// switch and would change how the corners join.
uint8_t PaletteIndexOf(GrowList<uint32_t>& palette, uint32_t colour) {
    // A linear search, so repeated colours share one entry; switch values are stored and found the
    // same way as colours.
    for (int i = 0; i < palette.count; ++i)
        if (palette[i] == colour) return static_cast<uint8_t>(i);
    if (palette.count < 256) {
        palette.Append(colour);
        return static_cast<uint8_t>(palette.count - 1);
    }
    int i = 0;
    while (IsSwitch(palette[i])) ++i;
    return static_cast<uint8_t>(i);
}

// Truncates after applying the frame's scale and offset: with low -1 and high 1, scale is 2/255
// and offset 127.5, so 0 gives 127 and 1 gives 255; NaN fails q < 255 and gives 255.
uint8_t QuantiseCoordinate(float value, float scale, float offset) {
    float q = value / scale + offset;
    if (!(q < 255.0f)) return 255;
    if (q < 0.0f) return 0;
    return static_cast<uint8_t>(q);
}

struct Vec3 {
    float x, y, z;
};

Vec3 Sub(const Vec3& a, const Vec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

void AddTo(float sum[3], const Vec3& v) {
    sum[0] = sum[0] + v.x;
    sum[1] = sum[1] + v.y;
    sum[2] = sum[2] + v.z;
}

// One corner of the triangle being formed.
struct CornerSlot {
    // Index into SharedSums::entries, where this corner's normal and tangent sums collect.
    int shared;
    Vec3 position;
    float u, v;
};

// The per-key sums of one frame.
struct SharedSums {
    std::vector<Vertex3D> entries;
    std::unordered_map<uint32_t, int> byKey;

    // Returns the entry for a key and creates a zeroed one the first time the key is seen; the key
    // is kept in the entry's colour field.
    int IndexOf(uint32_t key) {
        auto found = byKey.find(key);
        if (found != byKey.end()) return found->second;
        Vertex3D entry;
        entry.colour = key;
        entries.push_back(entry);
        byKey.emplace(key, static_cast<int>(entries.size()) - 1);
        return static_cast<int>(entries.size()) - 1;
    }
};

enum class PrimitiveKind { kList, kStrip, kFan };

PrimitiveKind KindOfSwitch(uint32_t colour) {
    return colour == kSwitchStrip ? PrimitiveKind::kStrip
           : colour == kSwitchFan ? PrimitiveKind::kFan
                                  : PrimitiveKind::kList;
}

// Adds one triangle's face normal and tangent pair to the sums of its three corners, unnormalised,
// so larger triangles weigh more.
void AccumulateTriangle(SharedSums& sums, const CornerSlot slot[3], bool negate, bool doNormals,
                        bool doTangents) {
    const Vec3& p0 = slot[0].position;
    const Vec3& p1 = slot[1].position;
    const Vec3& p2 = slot[2].position;
    if (doNormals) {
        Vec3 a = Sub(p1, p0);
        Vec3 b = Sub(p2, p1);
        // n is b x a with a = p1 - p0 and b = p2 - p1; negate flips it for odd strip triangles,
        // whose corner order runs the other way.
        Vec3 n = {a.z * b.y - a.y * b.z, a.x * b.z - a.z * b.x, a.y * b.x - a.x * b.y};
        if (negate) n = {-n.x, -n.y, -n.z};
        for (int i = 2; i >= 0; --i) {
            Vertex3D& entry = sums.entries[slot[i].shared];
            float normal[3] = {entry.nx, entry.ny, entry.nz};
            AddTo(normal, n);
            entry.nx = normal[0];
            entry.ny = normal[1];
            entry.nz = normal[2];
        }
    }
    if (doTangents) {
        Vec3 e1 = Sub(p1, p0);
        Vec3 e2 = Sub(p2, p0);
        float du1 = slot[1].u - slot[0].u, dv1 = slot[1].v - slot[0].v;
        float du2 = slot[2].u - slot[0].u, dv2 = slot[2].v - slot[0].v;
        // t and b solve e1 = du1 t + dv1 b and e2 = du2 t + dv2 b, and det is the determinant of
        // that system.
        float det = du1 * dv2 - dv1 * du2;
        if (std::fabs(det) > kTangentDeterminantLimit) {
            Vec3 t = {(dv2 * e1.x - dv1 * e2.x) / det, (dv2 * e1.y - dv1 * e2.y) / det,
                      (dv2 * e1.z - dv1 * e2.z) / det};
            Vec3 b = {(du1 * e2.x - du2 * e1.x) / det, (du1 * e2.y - du2 * e1.y) / det,
                      (du1 * e2.z - du2 * e1.z) / det};
            for (int i = 2; i >= 0; --i) {
                AddTo(sums.entries[slot[i].shared].tangent, t);
                AddTo(sums.entries[slot[i].shared].bitangent, b);
            }
        }
    }
}

void ComputeFrameNormals(MeshObject& mesh, MeshFrame& frame, bool smooth, bool doNormals,
                         bool doTangents) {
    SharedSums sums;
    // Switch corners keep 0 here, so in the encoding pass they receive entry 0's result.
    std::vector<int> sharedOfCorner(frame.corners.count, 0);
    CornerSlot slot[3] = {};
    int filled = 0;
    int parity = 0;
    PrimitiveKind kind = PrimitiveKind::kList;
    for (int k = 0; k < frame.corners.count; ++k) {
        Vertex3D decoded = DecodeCorner(mesh, frame, k);
        if (IsSwitch(decoded.colour)) {
            filled = 0;
            parity = 0;
            kind = KindOfSwitch(decoded.colour);
            continue;
        }
        const PackedCorner& corner = frame.corners[k];
        // Smooth gives corners at the same quantised position one shared sum, so their normals
        // average across triangles; otherwise each corner index has its own sum.
        uint32_t key =
            smooth ? (corner.x | corner.y << 8 | corner.z << 16) : static_cast<uint32_t>(k);
        int shared = sums.IndexOf(key);
        sharedOfCorner[k] = shared;
        slot[filled] = {shared, {decoded.x, decoded.y, decoded.z}, decoded.u, decoded.v};
        filled += 1;
        if (filled < 3) continue;
        // Parity counts strip triangles since the last switch, and each switch resets it.
        bool negate = kind == PrimitiveKind::kStrip && parity == 1;
        AccumulateTriangle(sums, slot, negate, doNormals, doTangents);
        switch (kind) {
            case PrimitiveKind::kList:
                filled = 0;
                break;
            // The window slides by one corner, so corners k-2, k-1 and k form each strip triangle.
            case PrimitiveKind::kStrip:
                slot[0] = slot[1];
                slot[1] = slot[2];
                filled = 2;
                parity = 1 - parity;
                break;
            // Slot 0 stays as the hub, and the last corner becomes the next triangle's second.
            case PrimitiveKind::kFan:
                slot[1] = slot[2];
                filled = 2;
                break;
        }
    }
    if (sums.entries.empty()) return;  // only switches: nothing to encode
    // Sums are encoded unnormalised, because EncodeNormal normalises them itself.
    for (int k = 0; k < frame.corners.count; ++k) {
        const Vertex3D& entry = sums.entries[sharedOfCorner[k]];
        PackedCorner& corner = frame.corners[k];
        if (doNormals)
            corner.normalIndex = static_cast<uint8_t>(EncodeNormal(entry.nx, entry.ny, entry.nz));
        if (doTangents) {
            corner.bitangentIndex = static_cast<uint8_t>(
                EncodeNormal(entry.bitangent[0], entry.bitangent[1], entry.bitangent[2]));
            corner.tangentIndex = static_cast<uint8_t>(
                EncodeNormal(entry.tangent[0], entry.tangent[1], entry.tangent[2]));
        }
    }
}

}  // namespace

// Picks the table direction closest to the vector: for a unit n, d = |1 - n . t|, smallest at the
// largest dot product. A vector at or below the tolerance is not normalised; the zero vector makes
// d 0 at once and returns index 0. On ties the later index wins, since the test is <=.
int EncodeNormal(float nx, float ny, float nz) {
    float s = (nx * nx + ny * ny) + nz * nz;
    if (static_cast<double>(s) > kNormaliseEpsilon) {
        float length = std::sqrt(s);
        if (length != 0.0f) {
            nx = nx / length;
            ny = ny / length;
            nz = nz / length;
        }
    }
    float best = 10000.0f;
    int index = 0;
    for (int i = 0; i < kNormalTableSize; ++i) {
        const float* t = kNormalTable[i];
        float d = std::fabs(((nx - t[0]) * nx + (ny - t[1]) * ny) + (nz - t[2]) * nz);
        if (d <= best) {
            index = i;
            best = d;
            if (d == 0.0f) break;
        }
    }
    return index;
}

// texU and texV are refilled from frame 0, one pair per build vertex with switches included, so a
// corner's index in any frame is also its texture index.
void PackFrames(MeshObject& mesh) {
    mesh.texU.Release();
    mesh.texV.Release();
    for (int f = 0; f < mesh.frames.count; ++f) {
        MeshFrame& frame = mesh.frames[f];
        frame.corners.count = 0;
        // The bounds cover only real vertices; a frame that holds only switches keeps 0..0.
        float low[3] = {0, 0, 0}, high[3] = {0, 0, 0};
        bool first = true;
        for (int i = 0; i < frame.buildVertices.count; ++i) {
            const Vertex3D& v = frame.buildVertices[i];
            if (IsSwitch(v.colour)) continue;
            const float p[3] = {v.x, v.y, v.z};
            for (int c = 0; c < 3; ++c) {
                if (first || p[c] < low[c]) low[c] = p[c];
                if (first || p[c] > high[c]) high[c] = p[c];
            }
            first = false;
        }
        for (int c = 0; c < 3; ++c) {
            frame.scale[c] = (high[c] - low[c]) / 255.0f;
            // An axis with no extent gets scale 1, so nothing divides by 0: all z at 3 gives scale
            // 1, offset -3 and every z byte 0.
            if (frame.scale[c] == 0.0f) frame.scale[c] = 1.0f;
            frame.offset[c] = -low[c] / frame.scale[c];
        }
        for (int k = 0; k < frame.buildVertices.count; ++k) {
            const Vertex3D& v = frame.buildVertices[k];
            PackedCorner corner;
            corner.paletteIndex = PaletteIndexOf(mesh.palette, v.colour);
            // Switch corners keep position and normal bytes at 0; only their palette index marks
            // them.
            if (!IsSwitch(v.colour)) {
                corner.normalIndex = static_cast<uint8_t>(EncodeNormal(v.nx, v.ny, v.nz));
                corner.x = QuantiseCoordinate(v.x, frame.scale[0], frame.offset[0]);
                corner.y = QuantiseCoordinate(v.y, frame.scale[1], frame.offset[1]);
                corner.z = QuantiseCoordinate(v.z, frame.scale[2], frame.offset[2]);
            }
            if (f == 0) {
                mesh.texU.Append(v.u);
                mesh.texV.Append(v.v);
            }
            frame.corners.Append(corner);
        }
        // The build vertices are emptied but keep their storage; normalsDone goes back to 0 so
        // ComputeNormals treats the new corners as having no normals yet.
        frame.buildVertices.count = 0;
    }
    mesh.normalsDone = 0;
}

void ComputeNormals(MeshObject& mesh, bool normals, bool smooth, bool tangents) {
    // Does nothing for a mesh with no corners in frame 0.
    if (mesh.frames.count == 0 || mesh.frames[0].corners.count == 0) return;
    const PackedCorner& first = mesh.frames[0].corners[0];
    bool doNormals = normals && mesh.normalsDone == 0;
    // Tangents count as missing while the first corner's tangent and bitangent indices are both 0.
    bool doTangents = tangents && first.tangentIndex == 0 && first.bitangentIndex == 0;
    if (!doNormals && !doTangents) return;
    // Set before the work, so a later call skips normals; mesh files loaded by ReadMeshFile
    // already carry it.
    mesh.normalsDone = 1;
    for (int f = 0; f < mesh.frames.count; ++f)
        ComputeFrameNormals(mesh, mesh.frames[f], smooth, doNormals, doTangents);
    // Compiles again through the virtual BuildDisplayLists, which on a plain MeshObject does
    // nothing.
    mesh.BuildDisplayLists();
}

void ComputeFrameBounds(MeshObject& mesh) {
    for (int f = 0; f < mesh.frames.count; ++f) {
        MeshFrame& frame = mesh.frames[f];
        // Uses the compiled triangles, three vertices each, so a corner counts once per triangle
        // in the centre average.
        const GrowList<Vertex3D>& points = frame.triangles;
        float centre[3] = {0, 0, 0};
        for (int i = 0; i < points.count; ++i)
            AddTo(centre, {points[i].x, points[i].y, points[i].z});
        // An empty frame keeps its centre at the origin instead of 0 x infinity.
        float reciprocal = points.count > 0 ? 1.0f / static_cast<float>(points.count) : 0.0f;
        for (int c = 0; c < 3; ++c) frame.centre[c] = centre[c] * reciprocal;
        // The radius is the largest distance from that centre to any triangle vertex; a distance
        // at or below the shared tolerance counts as 0.
        float best = 0.0f;
        for (int i = 0; i < points.count; ++i) {
            float dx = frame.centre[0] - points[i].x;
            float dy = frame.centre[1] - points[i].y;
            float dz = frame.centre[2] - points[i].z;
            float s = (dx * dx + dy * dy) + dz * dz;
            float distance = static_cast<double>(s) > kNormaliseEpsilon ? std::sqrt(s) : 0.0f;
            if (distance > best) best = distance;
        }
        frame.radius = std::fabs(best);
    }
}
