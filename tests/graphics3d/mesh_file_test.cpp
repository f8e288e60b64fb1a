// Packed mesh files and text meshes: fixtures written by Python's struct and
// by hand, written files checked by a reader of Python's own.
#include "graphics3d/mesh_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics3d/mesh_packing.h"
#include "graphics3d/text_mesh_file.h"
#include "mesh_files_fixture.h"

namespace {

// Nine significant digits are enough to tell any two floats apart, so matching text means matching
// values on both the C++ side and the Python side.
std::string Format(const char* format, double a) {
    char text[64];
    std::snprintf(text, sizeof text, format, a);
    return text;
}

// The mesh as the Python reader below prints a file.
std::vector<std::string> Describe(const MeshObject& mesh) {
    // Only the fields the file stores are listed. Tangent indices and build data are left out, so
    // a written mesh and its reread copy compare equal.
    std::vector<std::string> lines;
    lines.push_back("counts " + std::to_string(mesh.frames.count) + " " +
                    std::to_string(mesh.palette.count) + " " + std::to_string(mesh.texU.count));
    for (int i = 0; i < mesh.palette.count; ++i)
        lines.push_back("palette " + std::to_string(mesh.palette[i]));
    for (int i = 0; i < mesh.texU.count; ++i)
        lines.push_back("tex " + Format("%.9g", mesh.texU[i]) + " " + Format("%.9g", mesh.texV[i]));
    for (int f = 0; f < mesh.frames.count; ++f) {
        const MeshFrame& frame = mesh.frames[f];
        std::string line = "frame " + std::to_string(frame.corners.count);
        for (const float* field : {frame.offset, frame.scale})
            for (int c = 0; c < 3; ++c) line += " " + Format("%.9g", field[c]);
        lines.push_back(line);
        for (int k = 0; k < frame.corners.count; ++k) {
            const PackedCorner& p = frame.corners[k];
            lines.push_back("corner " + std::to_string(p.x) + " " + std::to_string(p.y) + " " +
                            std::to_string(p.z) + " " + std::to_string(p.normalIndex) + " " +
                            std::to_string(p.paletteIndex));
        }
    }
    return lines;
}

// Layout read here: a 24-byte header (magic, double version, three counts), 4 bytes per palette
// entry, 8 per texture pair, then per frame a 28-byte corner count with offset and scale, followed
// by 5 bytes per corner.
const char* const kPythonMeshReader = R"(
data = open(sys.argv[1] if len(sys.argv) > 1 else 'written.qmf', 'rb').read()
magic, version, frames, palette, tex = struct.unpack_from('<Id3I', data, 0)
assert magic == 0x00C6B317 and version == 1.02
at = 24
print('counts', frames, palette, tex)
for i in range(palette):
    print('palette', struct.unpack_from('<I', data, at)[0]); at += 4
for i in range(tex):
    u, v = struct.unpack_from('<2f', data, at); at += 8
    print('tex', '%.9g' % u, '%.9g' % v)
for f in range(frames):
    values = struct.unpack_from('<I6f', data, at); at += 28
    print('frame', values[0], ' '.join('%.9g' % x for x in values[1:]))
    for k in range(values[0]):
        print('corner', *data[at:at + 5]); at += 5
print('size', len(data), 'end', at)
)";

TEST_F(MeshFilesTest, ReadsAPackedMeshAsWrittenWithListsGrownOneByOne) {
    Python(R"(write('two.qmf', mesh(
    [((1, 2, 3), (0.5, 0.25, 2), [(10, 20, 30, 5, 0), (40, 50, 60, 161, 1)]),
     ((0, 0, 0), (1, 1, 1), [(1, 2, 3, 4, 2)])],
    [0xFFFFFFFF, 0x00123456, 0xFFFFFFFD], [(0.5, -0.25), (1.0, 2.0)])))");
    MeshObject mesh;
    ASSERT_EQ(ReadMeshFile(mesh, "two.qmf", false), 1);
    std::vector<std::string> expected = {"counts 2 3 2",
                                         "palette 4294967295",
                                         "palette 1193046",
                                         "palette 4294967293",
                                         "tex 0.5 -0.25",
                                         "tex 1 2",
                                         "frame 2 1 2 3 0.5 0.25 2",
                                         "corner 10 20 30 5 0",
                                         "corner 40 50 60 161 1",
                                         "frame 1 0 0 0 1 1 1",
                                         "corner 1 2 3 4 2"};
    EXPECT_EQ(Describe(mesh), expected);
    // The capacities are those of appending items one at a time: 4 for 3 palette entries, 3 for 2
    // items and 1 for 1. Reserving the counted size up front would give 3, 2 and 1.
    EXPECT_EQ(mesh.palette.capacity, 4);
    EXPECT_EQ(mesh.texU.capacity, 3);
    EXPECT_EQ(mesh.texV.capacity, 3);
    EXPECT_EQ(mesh.frames.capacity, 3);
    EXPECT_EQ(mesh.frames[0].corners.capacity, 3);
    EXPECT_EQ(mesh.frames[1].corners.capacity, 1);
    // The file's normals are final: computing normals keeps them.
    EXPECT_EQ(mesh.normalsDone, 1);
    // The reader sets normalsDone, so ComputeNormals keeps the file's normal indices.
    ComputeNormals(mesh, true, true, false);
    EXPECT_EQ(Describe(mesh), expected);
}

TEST_F(MeshFilesTest, HeaderWithoutRecordsIsAMeshWithoutFrames) {
    Python("write('empty.qmf', mesh([], [], []))");
    MeshObject mesh;
    // The palette entry from before the read must be gone afterwards, since a read replaces the
    // whole mesh.
    mesh.palette.Append(7);
    EXPECT_EQ(ReadMeshFile(mesh, "empty.qmf", false), 1);
    EXPECT_EQ(mesh.frames.count, 0);
    EXPECT_EQ(mesh.palette.count, 0);
}

// Every damaged file answers 0 with the mesh cleared and names itself.
TEST_F(MeshFilesTest, DamagedPackedFilesAreRefusedWithTheirDiagnostic) {
    struct Case {
        const char* bytes;  // Python expression
        const char* message;
    };
    // The version is compared exactly. Flipping the lowest bit of 1.02's double is refused like
    // 1.01, and a file cut to 10 bytes, too short for a version, gets the same message.
    const Case cases[] = {
        {"mesh([], [], [], version=1.01)", "Wrong .qmf version.\n# read error\n"},
        {"mesh([], [], [], version=struct.unpack('<d', struct.pack('<Q', "
         "struct.unpack('<Q', struct.pack('<d', 1.02))[0] ^ 1))[0])",
         "Wrong .qmf version.\n# read error\n"},
        {"mesh([], [], [])[:10]", "Wrong .qmf version.\n# read error\n"},
        {"mesh([((0, 0, 0), (1, 1, 1), [(1, 2, 3, 4, 0)] * 4)], [1], [])[:-3]", "# read error\n"},
        {"mesh([], [1, 2, 3], [])[:-2]", "# read error\n"},
        {"mesh([], [], [(1, 2)])[:-1]", "# read error\n"},
        {"mesh([((0, 0, 0), (1, 1, 1), [])], [], [])[:-4]", "# read error\n"},
        // Counts no file of this size can hold are refused before any room
        // is made for them.
        {"struct.pack('<Id3I', 0x00C6B317, 1.02, 0, 0xFFFFFFFF, 0)", "# read error\n"},
        {"struct.pack('<Id3I', 0x00C6B317, 1.02, 0, 0, 0x7FFFFFFF)", "# read error\n"},
        {"struct.pack('<Id3I', 0x00C6B317, 1.02, 0xFFFFFFF0, 0, 0)", "# read error\n"},
        {"struct.pack('<Id3I', 0x00C6B317, 1.02, 1, 0, 0) + "
         "struct.pack('<I6f', 0xFFFFFFFF, 0, 0, 0, 1, 1, 1)",
         "# read error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Python(std::string("write('bad.qmf', ") + c.bytes + ")");
        MeshObject mesh;
        mesh.palette.Append(1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(ReadMeshFile(mesh, "bad.qmf", false), 0);
        // Each diagnostic is followed by the file name on a line of its own.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string(c.message) + "bad.qmf\n");
        EXPECT_EQ(mesh.frames.count, 0);
        EXPECT_EQ(mesh.palette.count, 0);
        // A refused read frees the list storage, not just the counts.
        EXPECT_EQ(mesh.palette.items, nullptr);
    }
}

TEST_F(MeshFilesTest, MissingFileReadsNothingAndSaysNothingOfItsOwn) {
    MeshObject mesh;
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadMeshFile(mesh, "absent.qmf", false), 0);
    std::string said = testing::internal::GetCapturedStdout();
    // Failing to open the file is not reported as a read error. Whatever else is printed is not
    // checked.
    EXPECT_EQ(said.find("# read error"), std::string::npos);
}

// A built mesh written out: Python reads back exactly the fields we hold,
// and so do we, with tangent indices dropped.
TEST_F(MeshFilesTest, WrittenFileHoldsTheMeshAndReadsBackTheSame) {
    MeshObject mesh;
    for (uint32_t colour : {0xFFFFFFFFu, 0x00FF00u, 0x0000FFu}) mesh.palette.Append(colour);
    for (int i = 0; i < 10; ++i) {
        mesh.texU.Append(0.1f * static_cast<float>(i));
        mesh.texV.Append(-1.5f + static_cast<float>(i));
    }
    for (int f = 0; f < 2; ++f) {
        MeshFrame frame;
        for (int c = 0; c < 3; ++c) {
            frame.offset[c] = 0.25f * static_cast<float>(c + f);
            frame.scale[c] = 1.0f / static_cast<float>(c + 3);
        }
        for (int k = 0; k < 9; ++k) {
            PackedCorner corner;
            corner.x = static_cast<uint8_t>(k * 29 + f);
            corner.y = static_cast<uint8_t>(255 - k);
            corner.z = static_cast<uint8_t>(k * k);
            corner.normalIndex = static_cast<uint8_t>(k * 17);
            corner.tangentIndex = 9;
            corner.bitangentIndex = 11;
            corner.paletteIndex = static_cast<uint8_t>(k % 3);
            frame.corners.Append(corner);
        }
        mesh.frames.Append(frame);
    }
    ASSERT_EQ(WriteMeshFile(mesh, "written.qmf"), 1);
    std::vector<std::string> expected = Describe(mesh);
    // 262 bytes is 24 for the header, 3 × 4 for the palette, 10 × 8 for texture pairs and 2 × (28
    // + 9 × 5) for the frames. An end equal to the size shows that nothing trails the data.
    expected.push_back("size 262 end 262");
    EXPECT_EQ(Python(kPythonMeshReader), expected);

    MeshObject back;
    ASSERT_EQ(ReadMeshFile(back, "written.qmf", false), 1);
    EXPECT_EQ(Describe(back), Describe(mesh));
    // The file has no room for tangent indices, so the values 9 and 11 set before writing read
    // back as 0.
    EXPECT_EQ(back.frames[1].corners[4].tangentIndex, 0);
    EXPECT_EQ(back.frames[1].corners[4].bitangentIndex, 0);
}

TEST_F(MeshFilesTest, WriterThatCannotCreateTheFileSaysSo) {
    MeshObject mesh;
    testing::internal::CaptureStdout();
    // The folder does not exist, so the file cannot be opened for writing.
    EXPECT_EQ(WriteMeshFile(mesh, "no/such/folder/out.qmf"), 0);
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("can't write to file: no/such/folder/out.qmf\n"), std::string::npos);
}

// ---- Text meshes ----

const char* const kExample =
    "QMFA 1.1\n"
    "3  0 0  1 0  0 1            # texture coordinates\n"
    "1  255 0 0 3  0 0  1 1  2 2 # polygon: colour, corner count, index pairs\n"
    "1  3  0 0 0 0 0 1  1 0 0 0 0 1  0 1 0 0 0 1\n";

TEST_F(MeshFilesTest, TextMeshHeaderDecidesNormalsAndAcceptance) {
    struct Case {
        const char* head;
        int accepted;
        float nz;  // normal z of vertex 0 when accepted
    };
    const Case cases[] = {
        {"QMFA 1.1", 1, 7}, {"QMFA 1", 1, 0},           {"QMFA 1.05", 1, 0},
        {"QMFA 1.2", 0, 0}, {"qmfa 1.1", 0, 0},         {"QMFA#comment\n1.1", 1, 7},
        {"QMFAX 1", 0, 0},  {"\t\r\n QMFA\t1.1", 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        // Without normals the six numbers are two vertices.
        WriteText("head.txt", std::string(c.head) + " 0 0 1 2  1 2 3 5 6 7");
        TextMesh text;
        ASSERT_EQ(ReadTextMeshFile(text, "head.txt"), c.accepted);
        if (c.accepted == 0) continue;
        ASSERT_EQ(text.frames.count, 1);
        EXPECT_EQ(text.frames[0].count, c.nz == 0 ? 2 : 1);
        EXPECT_EQ(text.frames[0][0].nz, c.nz);
    }
}

TEST_F(MeshFilesTest, TokensFollowTheCommentAndNumberRules) {
    // 512 characters of the comment are skipped; the 88 after them are read.
    std::string tail = "2 0.5 0.75 1e1 junk";
    std::string comment = std::string(512, 'x') + tail + std::string(88 - tail.size(), ' ');
    WriteText("tokens.txt", "QMFA 1 #" + comment + "\n# whole line\n3 #\n");
    TextMesh text;
    ASSERT_EQ(ReadTextMeshFile(text, "tokens.txt"), 1);
    ASSERT_EQ(text.texCoords.count, 2);
    EXPECT_EQ(text.texCoords[0].u, 0.5f);
    EXPECT_EQ(text.texCoords[0].v, 0.75f);
    // Numbers may use exponent notation, so 1e1 reads as 10.
    EXPECT_EQ(text.texCoords[1].u, 10.0f);
    EXPECT_EQ(text.texCoords[1].v, 0.0f);  // "junk" has no number in it
    // polyCount 3 then the file ends: nothing more is made of the missing
    // tokens.
    EXPECT_EQ(text.polygons.count, 0);
    EXPECT_EQ(text.frames.count, 0);
}

TEST_F(MeshFilesTest, OverlongTokenKeepsItsFirstCharacters) {
    WriteText("long.txt", std::string(3000, '7') + " 5");
    TextMesh text;
    FILE* file = std::fopen("long.txt", "rb");
    ASSERT_NE(file, nullptr);
    // 3000 digits overflow a float to infinity. The token keeps its first 1023 characters, and the
    // rest of the digits are consumed, since the next token read is 5.
    EXPECT_TRUE(std::isinf(ReadTextMeshToken(text, file)));
    EXPECT_EQ(std::string(text.token), std::string(1023, '7'));
    EXPECT_EQ(ReadTextMeshToken(text, file), 5.0f);
    // At end of file a read gives 0 with an empty token.
    EXPECT_EQ(ReadTextMeshToken(text, file), 0.0f);  // the file has ended
    EXPECT_EQ(std::string(text.token), "");
    std::fclose(file);
}

TEST_F(MeshFilesTest, ExampleTextMeshBuildsFansWithTheColourRule) {
    WriteText("example.txt",
              std::string(kExample) +
                  "# a second frame and more polygons are ignored: frameCount was 1\n9 9 9");
    TextMesh text;
    ASSERT_EQ(ReadTextMeshFile(text, "example.txt"), 1);
    ASSERT_EQ(text.polygons.count, 1);
    EXPECT_EQ(text.polygons[0].r, 255);
    MeshObject mesh;
    BuildFromTextMesh(text, mesh);
    ASSERT_EQ(mesh.frames.count, 1);
    const GrowList<Vertex3D>& v = mesh.frames[0].buildVertices;
    ASSERT_EQ(v.count, 4);
    // Each polygon begins with a kSwitchFan marker that carries the polygon's colour, here red 255
    // giving r 1. Its corners follow as (vertex, texture) index pairs, so v[2] is vertex 1 at x 1
    // with u 1.
    EXPECT_EQ(v[0].colour, kSwitchFan);
    EXPECT_EQ(v[0].r, 1.0f);
    EXPECT_EQ(v[0].x, 0.0f);
    EXPECT_EQ(v[2].colour, 0xFFu);
    EXPECT_EQ(v[2].r, 1.0f);
    EXPECT_EQ(v[2].g, 0.0f);
    EXPECT_EQ(v[2].x, 1.0f);
    EXPECT_EQ(v[2].u, 1.0f);
    EXPECT_EQ(v[3].y, 1.0f);
    EXPECT_EQ(v[3].v, 1.0f);
    EXPECT_EQ(v[3].nz, 1.0f);
}

// Colour bytes wrap: 256 becomes 0 and -1 becomes 255, packed with red in the low byte, which
// gives 0x0002FF00. Version 1 carries no normals, so normalsDone stays 0.
TEST_F(MeshFilesTest, TextMeshColoursWrapAndBadIndicesReadAsZero) {
    // A four-corner polygon of colour (256, -1, 2) whose last corner names
    // vertex 9 and texture coordinate 7, neither of which exists.
    WriteText("quad.txt",
              "QMFA 1 1 0.5 0.5 1 256 -1 2 4 0 0 1 0 2 0 9 7 "
              "1 3 1 1 1 2 1 1 1 2 1");
    MeshObject mesh;
    ASSERT_EQ(ReadMeshFile(mesh, "quad.txt", false), 1);
    EXPECT_EQ(mesh.normalsDone, 0);
    ASSERT_EQ(mesh.frames.count, 1);
    const GrowList<PackedCorner>& corners = mesh.frames[0].corners;
    // Five corners are the fan marker plus the polygon's four.
    ASSERT_EQ(corners.count, 5);
    EXPECT_EQ(mesh.palette[corners[0].paletteIndex], kSwitchFan);
    EXPECT_EQ(mesh.palette[corners[1].paletteIndex], 0x0002FF00u);
    MeshObjectX compiled;
    compiled.palette = mesh.palette;
    compiled.texU = mesh.texU;
    compiled.texV = mesh.texV;
    compiled.frames = mesh.frames;
    compiled.BuildDisplayLists();
    const GrowList<Vertex3D>& triangles = compiled.frames[0].triangles;
    // A four-corner fan gives two triangles, (0, 1, 2) and (0, 2, 3), which is why triangles[3]
    // repeats triangles[0].
    ASSERT_EQ(triangles.count, 6);  // two triangles sharing corner 0
    EXPECT_EQ(triangles[3].x, triangles[0].x);
    EXPECT_EQ(triangles[3].y, triangles[0].y);
    EXPECT_EQ(triangles[5].x, 0.0f);  // the missing vertex
    EXPECT_EQ(triangles[5].y, 0.0f);
    // Here texU follows corner positions. Position 1, the first real corner, has 0.5, and position
    // 4, whose texture index 7 does not exist, reads as 0.
    EXPECT_EQ(mesh.texU[4], 0.0f);  // the missing texture coordinate
    EXPECT_EQ(mesh.texU[1], 0.5f);
}

TEST_F(MeshFilesTest, ShortOrOversizedTextMeshes) {
    struct Case {
        const char* text;
        int result;
        int polygons, frames;
    };
    // Counts of two billion make the reader keep only the polygons and frames that the file's
    // tokens actually reach, with the read still accepted.
    const Case cases[] = {
        {"QMFA 1 2 0 0 1 1", 1, 0, 0},  // stops after the texture coordinates
        {"QMFA 1 0 2000000000 1 1 1 3 0 0 1 1 2 2", 1, 1, 0},
        {"QMFA 1 0 1 0 0 0 3 0 0 0 0 0 0 2000000000 0 0", 1, 1, 2},
        // 1000 polygons of 600 corners would build past the corner limit
        // with the second frame.
        {nullptr, 0, 0, 0},
    };
    std::string pairs;
    for (int k = 0; k < 600; ++k) pairs += "0 0 ";
    std::string big = "QMFA 1 0 1000 ";
    // Each frame would add 600,000 corners, so the second frame crosses the limit. The refusal
    // also leaves the polygons and frames empty.
    for (int p = 0; p < 1000; ++p) big += "0 0 0 600 " + pairs;
    big += "2 1 0 0 0 1 0 0 0";
    for (const Case& c : cases) {
        const std::string content = c.text != nullptr ? c.text : big;
        SCOPED_TRACE(content.substr(0, 60));
        WriteText("short.txt", content);
        TextMesh text;
        ASSERT_EQ(ReadTextMeshFile(text, "short.txt"), c.result);
        EXPECT_EQ(text.polygons.count, c.polygons);
        EXPECT_EQ(text.frames.count, c.frames);
    }
}

TEST_F(MeshFilesTest, UnreadableTextMeshIsAReadError) {
    for (const char* content : {"", "QM", "QMFA 1.5 0 0 0"}) {
        SCOPED_TRACE(content);
        WriteText("t.qmf", content);
        MeshObject mesh;
        testing::internal::CaptureStdout();
        EXPECT_EQ(ReadMeshFile(mesh, "t.qmf", false), 0);
        // A text file that cannot be parsed, including version 1.5, gives only the generic read
        // error and the name, with no version message.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "# read error\nt.qmf\n");
    }
}

}  // namespace
