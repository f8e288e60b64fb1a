// Mesh records, packing, normals, bounds and compilation on small hand-made
// meshes with known results.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "graphics3d/mesh_object.h"
#include "graphics3d/mesh_packing.h"
#include "pipeline/display_list.h"
#include "pipeline/render_state.h"

namespace {

// The 162 directions built independently: every point i/4 of the way across
// each icosahedron face, pushed onto the unit sphere.
std::vector<std::array<double, 3>> GeodesicDirections() {
    // The twelve corners of the icosahedron all have unit length, since a² + b² = 0.2764 + 0.7236
    // = 1.
    const double a = 0.5257311121191336, b = 0.8506508083520399;
    const double v[12][3] = {{-a, 0, b}, {a, 0, b},  {-a, 0, -b}, {a, 0, -b},
                             {0, b, a},  {0, b, -a}, {0, -b, a},  {0, -b, -a},
                             {b, a, 0},  {-b, a, 0}, {b, -a, 0},  {-b, -a, 0}};
    std::vector<std::array<double, 3>> out;
    // Squared distance between two of the twelve corners, used below to tell edges of the solid
    // from longer chords.
    auto distance2 = [&](int i, int j) {
        double s = 0;
        for (int c = 0; c < 3; ++c) s += (v[i][c] - v[j][c]) * (v[i][c] - v[j][c]);
        return s;
    };
    for (int i = 0; i < 12; ++i)
        for (int j = i + 1; j < 12; ++j)
            for (int k = j + 1; k < 12; ++k) {
                // Neighbouring corners lie 2a ≈ 1.0515 apart (squared 1.106), and every other pair
                // lies much farther, so the 1.2 cutoff keeps exactly the 20 faces.
                if (distance2(i, j) > 1.2 || distance2(j, k) > 1.2 || distance2(i, k) > 1.2)
                    continue;
                // The weights p, q and r always sum to 4, which gives 15 points per face, from the
                // corners (one weight 4) to the inner points.
                for (int p = 0; p <= 4; ++p)
                    for (int q = 0; q <= 4 - p; ++q) {
                        int r = 4 - p - q;
                        std::array<double, 3> x;
                        double len = 0;
                        for (int c = 0; c < 3; ++c) {
                            x[c] = p * v[i][c] + q * v[j][c] + r * v[k][c];
                            len += x[c] * x[c];
                        }
                        // Dividing by the length pushes the flat point out onto the unit sphere.
                        for (double& e : x) e /= std::sqrt(len);
                        // Points on a shared edge or corner come from several faces, so a point
                        // within 1e-9 (summed over x, y and z) of one already kept is dropped. The
                        // result is 12 corners + 30 edges × 3 + 20 faces × 3 = 162.
                        bool seen = false;
                        for (const auto& y : out)
                            if (std::fabs(y[0] - x[0]) + std::fabs(y[1] - x[1]) +
                                    std::fabs(y[2] - x[2]) <
                                1e-9)
                                seen = true;
                        if (!seen) out.push_back(x);
                    }
            }
    return out;
}

TEST(NormalTable, HoldsTheGeodesicDirectionsOnceEachWithTheFixedAnchors) {
    auto directions = GeodesicDirections();
    ASSERT_EQ(directions.size(), 162u);
    std::set<size_t> matched;
    // Each table entry is matched to its nearest direction by the largest per-axis difference, and
    // that difference must be below 1e-6.
    for (int i = 0; i < kNormalTableSize; ++i) {
        size_t best = 0;
        double bestError = 1e9;
        for (size_t j = 0; j < directions.size(); ++j) {
            double e = 0;
            for (int c = 0; c < 3; ++c)
                e = std::max(e, std::fabs(directions[j][c] - kNormalTable[i][c]));
            if (e < bestError) bestError = e, best = j;
        }
        EXPECT_LT(bestError, 1e-6) << "entry " << i;
        matched.insert(best);
    }
    // 162 distinct matches means no two entries share a direction, so every direction appears.
    EXPECT_EQ(matched.size(), 162u);
    const struct {
        int index;
        float x, y, z;
    } anchors[] = {{0, -0.525731f, 0, 0.850651f},
                   {1, -0.442863f, 0.238856f, 0.864188f},
                   {5, 0, 0, 1},
                   {52, 1, 0, 0},
                   {161, -0.688191f, -0.587785f, -0.425325f}};
    // Exact float equality pins the order of the table at these indices, not just its contents.
    for (const auto& anchor : anchors) {
        EXPECT_EQ(kNormalTable[anchor.index][0], anchor.x);
        EXPECT_EQ(kNormalTable[anchor.index][1], anchor.y);
        EXPECT_EQ(kNormalTable[anchor.index][2], anchor.z);
    }
}

TEST(NormalEncoding, PicksTheNearestDirection) {
    // Input length does not matter: (0,0,5) lands on entry 5, the anchor (0,0,1). A zero vector
    // gives every entry a dot of 0, and index 0 is expected.
    EXPECT_EQ(EncodeNormal(0, 0, 5), 5);
    EXPECT_EQ(EncodeNormal(1, 0, 0), 52);
    EXPECT_EQ(EncodeNormal(0, 0, 0), 0);
    // Against a double-precision search for the largest dot product.
    unsigned seed = 12345;
    // Linear congruential step. Unsigned overflow wraps modulo 2^32, and dividing by 2^32 then
    // mapping ×2−1 gives values in [-1, 1).
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) / 4294967296.0 * 2 - 1; };
    for (int trial = 0; trial < 500; ++trial) {
        float n[3] = {static_cast<float>(next()), static_cast<float>(next()),
                      static_cast<float>(next())};
        // The length is taken in double, so the dots below are cosines and the 1e-6 tolerance is
        // on an angle-like scale.
        double len = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
        std::vector<double> dots;
        for (const auto& t : kNormalTable)
            dots.push_back((n[0] * double(t[0]) + n[1] * double(t[1]) + n[2] * double(t[2])) / len);
        int got = EncodeNormal(n[0], n[1], n[2]);
        double best = *std::max_element(dots.begin(), dots.end());
        // Ties between equally near entries, or float-versus-double rounding, pass as long as the
        // chosen entry's dot is within 1e-6 of the best.
        EXPECT_NEAR(dots[got], best, 1e-6) << trial;
    }
}

TEST(ColourRule, SplitsBytesAndWhitensSwitches) {
    const struct {
        uint32_t colour;
        float r, g, b;
    } cases[] = {{0x00FF8000, 0, 128 / 255.0f, 1},
                 {0xFFFFFFFD, 1, 1, 1},
                 {0xFFFFFFFC, 1, 1, 1},
                 {0x12000000, 0, 0, 0},
                 {0x000000FF, 1, 0, 0}};
    // Reading the cases: the low byte is red and the next two are green and blue, so 0x00FF8000
    // gives r 0, g 128/255, b 1. The top byte is ignored (0x12000000 is black), and the two switch
    // values come out white.
    for (const auto& c : cases) {
        Vertex3D v;
        ApplyColourRule(c.colour, v);
        EXPECT_EQ(v.r, c.r);
        EXPECT_EQ(v.g, c.g);
        EXPECT_EQ(v.b, c.b);
    }
}

TEST(CornerDecoding, SubtractsOffsetScalesAndNegatesV) {
    MeshObjectX mesh;
    MeshFrame frame;
    frame.offset[0] = -12.5f;
    frame.scale[0] = 0.2f;
    PackedCorner low, high, bad;
    high.x = 255;
    high.normalIndex = 52;
    bad.normalIndex = 200;  // past the table
    bad.paletteIndex = 9;   // past the palette
    frame.corners.Append(low);
    frame.corners.Append(high);
    frame.corners.Append(bad);
    mesh.palette.Append(0x000000FF);
    mesh.texU.Append(0.25f);
    mesh.texV.Append(0.75f);
    Vertex3D a = DecodeCorner(mesh, frame, 0);
    // Decoding is (byte − offset) × scale: (0 + 12.5) × 0.2 = 2.5 for byte 0, and (255 + 12.5) ×
    // 0.2 = 53.5 for byte 255.
    EXPECT_EQ(a.x, (0.0f + 12.5f) * 0.2f);
    EXPECT_EQ(a.u, 0.25f);
    EXPECT_EQ(a.v, -0.75f);
    EXPECT_EQ(a.r, 1.0f);
    Vertex3D b = DecodeCorner(mesh, frame, 1);
    EXPECT_FLOAT_EQ(b.x, 53.5f);
    EXPECT_EQ(b.nx, 1.0f);
    EXPECT_EQ(b.u, 0.0f);  // no texture entry 1
    // An out-of-range normal index gives a zero normal, and an out-of-range palette index gives
    // white.
    Vertex3D c = DecodeCorner(mesh, frame, 2);
    EXPECT_EQ(c.nx + c.ny + c.nz, 0.0f);
    EXPECT_EQ(c.colour, 0x00FFFFFFu);
}

TEST(MeshObject, ClearKeepsOrFreesStorageAndLeavesListIds) {
    MeshObjectX mesh;
    for (int f = 0; f < 3; ++f) {
        MeshFrame frame;
        frame.corners.Append(PackedCorner());
        mesh.frames.Append(frame);
    }
    mesh.palette.Append(1);
    mesh.displayLists.Append(7);
    mesh.normalsDone = 1;
    PackedCorner* kept = mesh.frames[0].corners.items;
    // Clear(false) zeroes the counts, including each frame's corner count, but keeps every buffer.
    mesh.Clear(false);
    EXPECT_EQ(mesh.frames.count, 0);
    EXPECT_EQ(mesh.palette.count, 0);
    EXPECT_EQ(mesh.normalsDone, 0);
    EXPECT_EQ(mesh.frames[0].corners.count, 0);
    // Appending into the kept slot assigns into the old frame, which keeps its corner buffer.
    mesh.frames.Append(MeshFrame());
    EXPECT_EQ(mesh.frames[0].corners.items, kept);
    // Clear(true) frees the buffers but leaves the display-list ids alone, so a rebuild can reuse
    // them.
    mesh.Clear(true);
    EXPECT_EQ(mesh.frames.capacity, 0);
    EXPECT_EQ(mesh.palette.capacity, 0);
    ASSERT_EQ(mesh.displayLists.count, 1);
    EXPECT_EQ(mesh.displayLists[0], 7);
}

TEST(MeshFrame, CopyTakesContentsOffsetAndScaleButNotBounds) {
    MeshFrame big, small;
    for (int i = 0; i < 500; ++i) big.corners.Append(PackedCorner());
    for (int i = 0; i < 10; ++i) small.corners.Append(PackedCorner());
    small.offset[1] = 4;
    small.scale[2] = 3;
    small.radius = 9;
    big.radius = 2;
    // Assignment replaces the corners (500 become 10), offset and scale, while centre and radius
    // stay with the destination.
    big = small;
    EXPECT_EQ(big.corners.count, 10);
    EXPECT_EQ(big.offset[1], 4);
    EXPECT_EQ(big.scale[2], 3);
    EXPECT_EQ(big.radius, 2);
}

// A build vertex at a position with a packed colour, whose r, g and b are filled by the same rule
// the packer uses. The default is white.
Vertex3D At(float x, float y, float z, uint32_t colour = 0x00FFFFFF) {
    Vertex3D v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.colour = colour;
    ApplyColourRule(colour, v);
    return v;
}

// A vertex whose colour is a switch value. Its position is the origin but, as the range test
// shows, it does not widen the frame's range.
Vertex3D Switch(uint32_t kind) {
    return At(0, 0, 0, kind);
}

// A one-frame mesh of the given vertices, packed.
void Build(MeshObjectX& mesh, const std::vector<Vertex3D>& vertices) {
    // Clear(true) first, so a mesh built again starts from no frames, palette or texture entries.
    mesh.Clear(true);
    MeshFrame frame;
    for (const Vertex3D& v : vertices) frame.buildVertices.Append(v);
    mesh.frames.Append(frame);
    PackFrames(mesh);
}

TEST(PackFrames, QuantisesAgainstTheFrameRange) {
    MeshObjectX mesh;
    // All x are 3, so the x range is empty and falls back to scale 1, offset −3. The switch at the
    // origin would otherwise stretch x to 0..3.
    Build(mesh, {Switch(kSwitchList), At(3, -1, 0), At(3, 0, 0), At(3, 1, 0)});
    const MeshFrame& f = mesh.frames[0];
    EXPECT_EQ(f.scale[0], 1.0f);
    EXPECT_EQ(f.offset[0], -3.0f);
    // y spans −1..1 over 255 steps. Byte 127 decodes as (127 − 127.49999) × 2/255 ≈ 0, and y = 1
    // packs to 254, not 255.
    EXPECT_EQ(f.scale[1], 2.0f / 255.0f);
    EXPECT_EQ(f.offset[1], 127.49999f);
    const int expectedY[] = {0, 127, 254};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(f.corners[k].x, 0);
        EXPECT_EQ(f.corners[k].y, expectedY[k - 1]);
        EXPECT_EQ(DecodeCorner(mesh, f, k).x, 3.0f);
    }
    // Packing consumes the build vertices and clears any earlier normals.
    EXPECT_EQ(f.buildVertices.count, 0);
    EXPECT_EQ(mesh.normalsDone, 0);
}

TEST(PackFrames, PaletteInFirstUseOrderAndOneTexEntryPerCorner) {
    MeshObjectX mesh;
    Build(mesh, {Switch(kSwitchStrip), At(0, 0, 0, 0xFF), At(1, 0, 0, 0xFF00), At(0, 1, 0, 0xFF),
                 At(1, 1, 0, 0xFF0000)});
    // The palette holds each colour once, in order of first use, with the switch value as an entry
    // like any other. The repeated 0xFF at corner 3 reuses index 1.
    const uint32_t expected[] = {kSwitchStrip, 0xFF, 0xFF00, 0xFF0000};
    ASSERT_EQ(mesh.palette.count, 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mesh.palette[i], expected[i]);
    // Texture entries are per corner (5, counting the switch), not per distinct coordinate.
    EXPECT_EQ(mesh.texU.count, 5);
    EXPECT_EQ(mesh.texV.count, 5);
    EXPECT_EQ(mesh.frames[0].corners.count, 5);
    EXPECT_EQ(mesh.frames[0].corners[3].paletteIndex, 1);
}

TEST(PackFrames, ManyColoursNeverTurnIntoSwitches) {
    std::vector<Vertex3D> vertices = {Switch(kSwitchList)};
    for (int i = 0; i < 300; ++i)
        vertices.push_back(At(float(i % 7), float(i % 5), 0, 0x010000u * i + 1));
    MeshObjectX mesh;
    Build(mesh, vertices);
    EXPECT_EQ(mesh.palette.count, 256);
    // Corners whose colour did not fit must still not land on a palette entry at or above the
    // switch values, or decoding would treat them as a new primitive.
    for (int k = 1; k < mesh.frames[0].corners.count; ++k)
        EXPECT_LT(PaletteValue(mesh, mesh.frames[0].corners[k].paletteIndex), kFirstSwitchValue);
}

TEST(ComputeNormals, SmoothSharesByPositionFlatByCorner) {
    // Two list triangles meeting at (0,0,0): one in the xy plane, one in xz.
    std::vector<Vertex3D> vertices = {Switch(kSwitchList), At(0, 0, 0), At(1, 0, 0), At(0, 1, 0),
                                      At(0, 0, 0),         At(0, 0, 1), At(1, 0, 0)};
    MeshObjectX flat, smooth;
    Build(flat, vertices);
    Build(smooth, vertices);
    // The third argument true shares normals by position; false gives each corner its own face's
    // normal.
    ComputeNormals(flat, true, false, false);
    ComputeNormals(smooth, true, true, false);
    // (p1 - p0) crossed the builder's way gives (0,0,-1) for the first face
    // and (0,-1,0) for the second; the shared corner sums both.
    EXPECT_EQ(flat.frames[0].corners[1].normalIndex, EncodeNormal(0, 0, -1));
    EXPECT_EQ(flat.frames[0].corners[4].normalIndex, EncodeNormal(0, -1, 0));
    EXPECT_EQ(flat.frames[0].corners[2].normalIndex, EncodeNormal(0, 0, -1));
    // Corner 1 (face one) and corner 4 (face two) are both at the origin, so they share the
    // normalised sum (0,−1,−1)/√2. Its dot with the chosen table entry must exceed 0.97.
    int shared = smooth.frames[0].corners[1].normalIndex;
    EXPECT_EQ(smooth.frames[0].corners[4].normalIndex, shared);
    EXPECT_GT(-(kNormalTable[shared][1] + kNormalTable[shared][2]) / std::sqrt(2.0), 0.97);
    EXPECT_EQ(smooth.frames[0].corners[2].normalIndex, shared);  // (1,0,0) is shared too
    // (0,1,0) belongs to face one only, so it keeps that face's normal even when smoothing.
    EXPECT_EQ(smooth.frames[0].corners[3].normalIndex, EncodeNormal(0, 0, -1));
    EXPECT_EQ(flat.normalsDone, 1);
    EXPECT_EQ(flat.displayLists.count, 1);  // recompiled

    // Final normals are left alone, and nothing is recompiled.
    int lists = displayLists.count;
    ComputeNormals(flat, true, true, false);
    EXPECT_EQ(displayLists.count, lists);
}

TEST(FrameBounds, CentreOfTriangleVerticesAndFarthestDistance) {
    MeshObjectX mesh;
    Build(mesh, {Switch(kSwitchList), At(0, 0, 0), At(10, 0, 0), At(0, 10, 0)});
    // Compilation comes first because the bounds are measured over the compiled triangle list.
    mesh.BuildDisplayLists();
    ComputeFrameBounds(mesh);
    // The largest coordinate packs to byte 254, so the far corners sit at
    // 10 x 254 / 255; the rest in double from the decoded vertices.
    double far = 10.0f / 255.0f * 254.0f;
    EXPECT_NEAR(mesh.frames[0].centre[0], far / 3, 1e-5);
    EXPECT_NEAR(mesh.frames[0].centre[1], far / 3, 1e-5);
    EXPECT_NEAR(mesh.frames[0].radius, std::sqrt(5.0) * far / 3, 1e-5);

    // Two list vertices make no triangle, so radius and centre stay at zero.
    Build(mesh, {Switch(kSwitchList), At(0, 0, 0), At(1, 0, 0)});
    mesh.BuildDisplayLists();
    ComputeFrameBounds(mesh);
    EXPECT_EQ(mesh.frames[0].radius, 0.0f);
    EXPECT_EQ(mesh.frames[0].centre[0], 0.0f);
}

// Triangles as index triples of the build vertices, by position.
std::vector<std::array<float, 3>> TriangleXs(const MeshObjectX& mesh, int frame = 0) {
    std::vector<std::array<float, 3>> out;
    const GrowList<Vertex3D>& t = mesh.frames[frame].triangles;
    // Only whole triples are read (i + 2 < count). A strip of index x values makes the expected
    // triangles easy to write.
    for (int i = 0; i + 2 < t.count; i += 3) out.push_back({t[i].x, t[i + 1].x, t[i + 2].x});
    return out;
}

TEST(Compilation, JoinsCornersAsTheSwitchesSay) {
    // Vertex n sits at x = n (0..10), so the triangles read as index triples.
    auto v = [](int n) { return At(float(n), 0, 0); };
    const struct {
        std::vector<Vertex3D> stream;
        std::vector<std::array<float, 3>> triangles;
    } cases[] = {
        {{Switch(kSwitchStrip), v(0), v(1), v(2), v(3), v(10)}, {{0, 1, 2}, {2, 1, 3}, {2, 3, 10}}},
        {{Switch(kSwitchFan), v(0), v(1), v(2), v(10)}, {{0, 1, 2}, {0, 2, 10}}},
        {{Switch(kSwitchList), v(0), v(1), v(2), v(3), v(4), v(5), v(10)}, {{0, 1, 2}, {3, 4, 5}}},
        {{v(0), v(1), v(2), v(10)}, {{0, 1, 2}}},
        {{Switch(kSwitchStrip), Switch(kSwitchFan), v(0), v(1), v(2), v(10)},
         {{0, 1, 2}, {0, 2, 10}}},
        {{v(0), v(1), Switch(kSwitchList), v(2), v(3), v(10)}, {{2, 3, 10}}},
    };
    for (const auto& c : cases) {
        MeshObjectX mesh;
        Build(mesh, c.stream);
        mesh.BuildDisplayLists();
        std::vector<std::array<float, 3>> got = TriangleXs(mesh);
        ASSERT_EQ(got.size(), c.triangles.size());
        for (size_t i = 0; i < got.size(); ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(got[i][j], c.triangles[i][j], 10.0 / 255) << i;  // one packing step
        // The first frame's copy, the frame's triangles and the recorded list all hold the same
        // number of vertices.
        EXPECT_EQ(mesh.firstFrameVertices.count, mesh.frames[0].triangles.count);
        ASSERT_EQ(mesh.displayLists.count, 1);
        EXPECT_EQ(displayLists[mesh.displayLists[0]].vertices.count,
                  mesh.frames[0].triangles.count);
    }
}

TEST(Compilation, ColourFlagsOfMeshAndOfEachList) {
    MeshObjectX white;
    Build(white, {Switch(kSwitchList), At(0, 0, 0), At(1, 0, 0), At(0, 1, 0)});
    white.BuildDisplayLists();
    // White everywhere leaves both the mesh's and the list's colour flags at 0. One non-white
    // vertex sets both.
    EXPECT_EQ(white.hasColour, 0);
    EXPECT_EQ(displayLists[white.displayLists[0]].hasColors, 0);

    MeshObjectX red;
    Build(red, {Switch(kSwitchList), At(0, 0, 0), At(1, 0, 0, 0xFF), At(0, 1, 0)});
    red.BuildDisplayLists();
    EXPECT_EQ(red.hasColour, 1);
    EXPECT_EQ(displayLists[red.displayLists[0]].hasColors, 1);
}

// Three frames, each one triangle.
void BuildThreeFrames(MeshObjectX& mesh) {
    MeshFrame frame;
    frame.buildVertices.Append(Switch(kSwitchList));
    // Each frame gets (0,0,0), (1,1,0), (2,0,0). Appending the same frame three times copies its
    // build vertices.
    for (int i = 0; i < 3; ++i) frame.buildVertices.Append(At(float(i), float(i == 1), 0));
    for (int f = 0; f < 3; ++f) mesh.frames.Append(frame);
    PackFrames(mesh);
}

TEST(Compilation, TakesConsecutiveIdsAndARebuildRecordsIntoItsOwn) {
    MeshObjectX mesh;
    BuildThreeFrames(mesh);
    mesh.BuildDisplayLists();
    int first = mesh.displayLists[0];
    // One list per frame, with consecutive ids. No list is left open for recording afterwards
    // (−1).
    for (int f = 0; f < 3; ++f) EXPECT_EQ(mesh.displayLists[f], first + f);
    EXPECT_EQ(currentDisplayList, -1);
    int tableSize = displayLists.count;
    // Rebuilding records into the ids already held, so 10000 rebuilds add no table entries.
    for (int round = 0; round < 10000; ++round) mesh.BuildDisplayLists();
    EXPECT_EQ(displayLists.count, tableSize);
    ASSERT_EQ(mesh.displayLists.count, 3);
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(mesh.displayLists[f], first + f);
        EXPECT_EQ(displayLists[first + f].vertices.count, 3);
    }

    MeshObjectX empty;
    // A mesh with no frames takes no ids.
    empty.BuildDisplayLists();
    EXPECT_EQ(displayLists.count, tableSize);
}

TEST(Compilation, ListsOfAnEarlierTableAreNoLongerTheMeshs) {
    // A new render target drops every list; the ids the first mesh still
    // names then belong to the second, whose picture its rebuild must keep.
    MeshObjectX first, second;
    BuildThreeFrames(first);
    BuildThreeFrames(second);
    // The second mesh keeps only one frame, so it needs a single list.
    second.frames.count = 1;
    SetRenderTarget(nullptr, nullptr, 0, 0);
    first.BuildDisplayLists();
    SetRenderTarget(nullptr, nullptr, 0, 0);
    second.BuildDisplayLists();
    // After the table was dropped, the second mesh was given the same first id the first mesh
    // still names.
    ASSERT_EQ(second.displayLists[0], first.displayLists[0]);
    // The first mesh's rebuild must see that its stored id belongs to another owner and take a
    // fresh one, leaving the second mesh's 3 vertices and stamp in place.
    first.BuildDisplayLists();
    EXPECT_NE(first.displayLists[0], second.displayLists[0]);
    EXPECT_EQ(displayLists[second.displayLists[0]].vertices.count, 3);
    EXPECT_EQ(DisplayListStamp(second.displayLists[0]), second.displayListStamp);
}

}  // namespace
