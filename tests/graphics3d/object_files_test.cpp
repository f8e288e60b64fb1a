// Filling slots from mesh files and bundles, and saving them, through the
// LOADMESH and SAVEMESH commands.
#include "graphics3d/object_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "device3d_fixture.h"
#include "graphics2d/folder_device_fixture.h"
#include "frame/archive_writer.h"
#include "graphics3d/commands3d.h"
#include "graphics3d/mesh_file.h"
#include "mesh_files_fixture.h"
#include "pipeline/render_state.h"

namespace {

// A text mesh that loads as one frame compiling to three triangle vertices (one triangle).
const char* const kTriangleMesh = "QMFA 1\n0\n1 255 255 0 3 0 0 1 0 2 0\n1 3 0 0 0 4 0 0 0 4 0\n";

class ObjectFilesTest : public With3DDevice<FolderDeviceTest>, protected MeshFixtureFiles {
  protected:
    // The 3D device's object slot n, shared across the test's loads.
    static ObjectSlot& Slot(int n) { return device3D->slots[n]; }
    // Output from LOADMESH is captured and thrown away, so load messages do not clutter the test
    // log.
    static void Load(const char* file, int slot) {
        RuntimeString name(file);
        testing::internal::CaptureStdout();
        LOADMESH(name, slot);
        testing::internal::GetCapturedStdout();
    }
};

TEST_F(ObjectFilesTest, PlainMeshFillsOnePartAndCompilesIt) {
    WriteText("tri.txt", kTriangleMesh);
    Load("tri.txt", 7);
    ObjectSlot& s = Slot(7);
    EXPECT_EQ(s.loaded, 1);
    EXPECT_EQ(s.multiPart, 0);
    ASSERT_EQ(s.parts.count, 1);
    EXPECT_EQ(s.parts[0].frames[0].triangles.count, 3);
    EXPECT_EQ(s.parts[0].displayLists.count, 1);
    // Loading also computes bounds, and this triangle's radius exceeds 2.
    EXPECT_GT(s.parts[0].frames[0].radius, 2.0f);
}

// Files that hold no corners leave one empty part, not loaded. A file of
// fewer than four bytes is no bundle but a (failed) mesh.
TEST_F(ObjectFilesTest, FilesWithoutCornersLeaveOneEmptyPart) {
    Python("write('empty.qmf', mesh([], [], []))");
    WriteText(";QM", ";QM");
    WriteText("noframes.txt", "QMFA 1 0 1 0 0 0 3 0 0 1 0 2 0 0");
    for (const char* file : {"empty.qmf", ";QM", "noframes.txt"}) {
        SCOPED_TRACE(file);
        testing::internal::CaptureStdout();
        // In every case LoadObjectFile returns 0 and the slot is reset to one empty part rather
        // than left with older contents.
        EXPECT_EQ(LoadObjectFile(*device3D, file, file, 3), 0);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(Slot(3).loaded, 0);
        EXPECT_EQ(Slot(3).multiPart, 0);
        EXPECT_EQ(Slot(3).parts.count, 1);
        EXPECT_EQ(Slot(3).parts[0].frames.count, 0);
    }
}

TEST_F(ObjectFilesTest, BundleFillsItsPartsBesideItsOwnFolder) {
    // A real PNG beside the bundle, so the texture entry named by the bundle can load.
    ASSERT_EQ(system("mkdir -p models && cp '" TEST_DATA_DIR "/pngsuite/basn2c08.png' models/skin.png"),
              0);
    WriteText("models/body.txt", kTriangleMesh);
    // Section and key names match regardless of case ([Objects], COUNT). Texture count 4 sizes the
    // id list even though only entry 1 is named. The part files are looked up in models/, the
    // bundle's own folder.
    WriteText("models/car.qmw",
              ";QMW a car\n[textures]\ncount=4\n1=skin.png\n[Objects]\nCOUNT=2\n1=body.txt\n"
              "1ta=1\n1tb=3\n2=wheel.txt\n2ta=0\n");
    Load("models/car.qmw", 12);
    ObjectSlot& s = Slot(12);
    EXPECT_EQ(s.loaded, 1);
    EXPECT_EQ(s.multiPart, 1);
    EXPECT_EQ(s.textureIds.count, 4);
    ASSERT_EQ(s.parts.count, 2);
    EXPECT_EQ(s.parts[0].frames.count, 1);
    EXPECT_EQ(s.parts[0].displayLists.count, 1);
    // 1ta=1 and 1tb=3 come out as 0 and 2, and 2ta=0 stays 0.
    EXPECT_EQ(s.parts[0].textureA, 0);
    EXPECT_EQ(s.parts[0].textureB, 2);
    EXPECT_EQ(s.parts[1].frames.count, 0);  // wheel.txt is missing
    EXPECT_EQ(s.parts[1].textureA, 0);
    EXPECT_EQ(s.parts[1].textureB, 0);

    // A bundle named without a folder finds its files as named; damaged
    // counts read as none or as the limit.
    WriteText("body.txt", kTriangleMesh);
    // A negative texture count gives no texture ids.
    WriteText("flat.qmw", ";QMW\n[objects]\ncount=1\n1=body.txt\n[textures]\ncount=-3\n");
    Load("flat.qmw", 13);
    ASSERT_EQ(Slot(13).parts.count, 1);
    EXPECT_EQ(Slot(13).parts[0].frames.count, 1);
    EXPECT_EQ(Slot(13).textureIds.count, 0);
    // A count too large to use is held at kMaxBundleEntries parts.
    WriteText("huge.qmw", ";QMW\n[objects]\ncount=1e12\n");
    Load("huge.qmw", 14);
    EXPECT_EQ(Slot(14).parts.count, kMaxBundleEntries);
}

// The bundle lies only in the archive: its parts are looked up beside the
// name it was loaded by, the first on disk, the second in the archive.
TEST_F(ObjectFilesTest, BundleFromTheArchiveFillsItsParts) {
    ASSERT_EQ(system("mkdir -p models"), 0);
    WriteText("models/body.txt", kTriangleMesh);
    WriteText("car.src", ";QMW\n[objects]\ncount=2\n1=body.txt\n2=wheel.txt\n");
    // The bundle and wheel.txt are stored in the archive without a folder, while the bundle is
    // loaded as models/car.qmw.
    RunPython(std::string(kArchiveWriter) +
                  "archive('game.sbx', [(b'car.qmw', stored(open('car.src', 'rb').read())),\n"
                  "    (b'wheel.txt', stored(open('models/body.txt', 'rb').read()))])\n",
              {});
    UseArchive("game.sbx");
    Load("models/car.qmw", 12);
    ObjectSlot& s = Slot(12);
    EXPECT_EQ(s.loaded, 1);
    EXPECT_EQ(s.multiPart, 1);
    ASSERT_EQ(s.parts.count, 2);
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(s.parts[n].frames.count, 1) << n;
        EXPECT_EQ(s.parts[n].displayLists.count, 1) << n;
    }
}

TEST_F(ObjectFilesTest, PlainMeshAfterABundleLeavesOnePart) {
    // Five parts are made even though the bundle names no files.
    WriteText("five.qmw", ";QMW\n[objects]\ncount=5\n");
    Load("five.qmw", 2);
    ASSERT_EQ(Slot(2).parts.count, 5);
    WriteText("tri.txt", kTriangleMesh);
    // A plain mesh into the same slot drops the extra parts, the multi-part flag and the bundle's
    // texture ids.
    Load("tri.txt", 2);
    EXPECT_EQ(Slot(2).parts.count, 1);
    EXPECT_EQ(Slot(2).multiPart, 0);
    EXPECT_EQ(Slot(2).textureIds.count, 0);
}

TEST_F(ObjectFilesTest, MissingFileOrBadSlotChangesNothing) {
    WriteText("tri.txt", kTriangleMesh);
    Load("tri.txt", 5);
    RuntimeString name("absent.qmf");
    testing::internal::CaptureStdout();
    // A missing file produces a message naming it and leaves the earlier load intact.
    LOADMESH(name, 5);
    std::string said = testing::internal::GetCapturedStdout();
    EXPECT_NE(said.find("absent.qmf"), std::string::npos);
    EXPECT_EQ(Slot(5).loaded, 1);
    EXPECT_EQ(Slot(5).parts[0].frames.count, 1);
    // Slot numbers outside 0..kObjectSlotCount−1 are rejected with 0 and change nothing.
    EXPECT_EQ(LoadObjectFile(*device3D, "tri.txt", "tri.txt", kObjectSlotCount), 0);
    EXPECT_EQ(LoadObjectFile(*device3D, "tri.txt", "tri.txt", -1), 0);
    EXPECT_EQ(SaveObjectFile(*device3D, "out.qmf", 99), 0);  // a slot without parts
}

TEST_F(ObjectFilesTest, SavedBuiltMeshReadsBackTheSame) {
    BEGINMESH(9);
    MESHVERTEX(-2, -2, 0, 0, 0, 0xFF);
    MESHVERTEX(2, -2, 0, 1, 0, 0xFF00);
    MESHVERTEX(0, 2, 1, 0.5, 1, 0xFF0000);
    // MESHSTRIP starts a new primitive in the middle of the build, so the saved corners include a
    // switch between the two groups.
    MESHSTRIP();
    MESHVERTEX(0, 2, 1, 0.5, 1, 0xFF0000);
    MESHVERTEX(3, 3, 3, 1, 1, 0xFF);
    MESHVERTEX(-3, 3, -3, 0, 1, 0xFF);
    ENDMESH();
    SAVEMESH("saved.qmf", 9);
    const MeshObjectX& built = Slot(9).parts[0];
    MeshObject back;
    // Packed corners, palette, texture entries, offset and scale must all survive the round trip
    // exactly.
    ASSERT_EQ(ReadMeshFile(back, "saved.qmf", false), 1);
    ASSERT_EQ(back.frames.count, built.frames.count);
    ASSERT_EQ(back.palette.count, built.palette.count);
    for (int i = 0; i < built.palette.count; ++i) EXPECT_EQ(back.palette[i], built.palette[i]);
    ASSERT_EQ(back.texU.count, built.texU.count);
    for (int i = 0; i < built.texU.count; ++i) {
        EXPECT_EQ(back.texU[i], built.texU[i]);
        EXPECT_EQ(back.texV[i], built.texV[i]);
    }
    const GrowList<PackedCorner>& a = built.frames[0].corners;
    const GrowList<PackedCorner>& b = back.frames[0].corners;
    ASSERT_EQ(b.count, a.count);
    for (int k = 0; k < a.count; ++k) {
        EXPECT_EQ(b[k].x, a[k].x);
        EXPECT_EQ(b[k].y, a[k].y);
        EXPECT_EQ(b[k].z, a[k].z);
        EXPECT_EQ(b[k].normalIndex, a[k].normalIndex);
        EXPECT_EQ(b[k].paletteIndex, a[k].paletteIndex);
    }
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(back.frames[0].offset[c], built.frames[0].offset[c]);
        EXPECT_EQ(back.frames[0].scale[c], built.frames[0].scale[c]);
    }
}

TEST_F(ObjectFilesTest, ReloadingAndRebuildingASlotReusesItsLists) {
    // Loads of a mesh and of a two-part bundle, and a build, in turn into
    // one slot: after the first round the display-list table stays as it
    // is, and every part records its triangles into lists of its own.
    WriteText("tri.txt", kTriangleMesh);
    WriteText("pair.qmw", ";QMW\n[objects]\ncount=2\n1=tri.txt\n2=tri.txt\n");
    int tableSize = 0;
    // Each round does a bundle load, a build and a plain load into slot 6. The two bundle parts
    // must hold distinct lists with their own 3 vertices.
    for (int round = 0; round < 1000; ++round) {
        Load("pair.qmw", 6);
        ASSERT_EQ(Slot(6).parts.count, 2);
        int a = Slot(6).parts[0].displayLists[0], b = Slot(6).parts[1].displayLists[0];
        ASSERT_NE(a, b);
        ASSERT_EQ(displayLists[a].vertices.count, 3);
        ASSERT_EQ(displayLists[b].vertices.count, 3);
        BEGINMESH(6);  // a strip of four triangles
        for (int i = 0; i < 6; ++i) MESHVERTEX(float(i % 3), float(i % 2), float(i / 3), 0, 0, 0xFF);
        ENDMESH();
        // The strip of six vertices records four triangles, 12 vertices, into the first part's
        // list.
        ASSERT_EQ(displayLists[Slot(6).parts[0].displayLists[0]].vertices.count, 12);
        Load("tri.txt", 6);
        ASSERT_EQ(displayLists[Slot(6).parts[0].displayLists[0]].vertices.count, 3);
        // The first round sizes the table, and later rounds must reuse those ids without growing
        // it.
        if (round == 0) tableSize = displayLists.count;
        ASSERT_EQ(displayLists.count, tableSize) << round;
    }
}

TEST_F(ObjectFilesTest, LoadingTheSlotBeingBuiltEndsTheBuild) {
    WriteText("tri.txt", kTriangleMesh);
    BEGINMESH(4);
    MESHVERTEX(0, 0, 0, 0, 0, 0xFF);
    // Loading into the slot under construction ends the build. The later MESHVERTEX and ENDMESH
    // calls then leave the loaded mesh as it is, with no build vertices left over.
    Load("tri.txt", 4);
    for (int i = 0; i < 3; ++i) MESHVERTEX(9, 9, 9, 0, 0, 0xFF);
    ENDMESH();
    ASSERT_EQ(Slot(4).parts.count, 1);
    EXPECT_EQ(Slot(4).parts[0].frames[0].corners.count, 4);  // the fan switch and three
    EXPECT_EQ(Slot(4).parts[0].frames[0].buildVertices.count, 0);
}

}  // namespace
