// Slots, the scene settings, drawing through display lists and building
// objects with the mesh commands.
#include <algorithm>

#include "device3d_fixture.h"
#include "graphics2d/sprite_texture.h"
#include "graphics3d/commands3d.h"
#include "pipeline/render_state.h"

namespace {

class SceneTest : public Device3DTest {
  protected:
    void SetUp() override {
        Device3DTest::SetUp();
        // An all-zero draw area gives projections the full-screen aspect of 320 by 240, as the
        // ratio check in SettingsOfBeginCameraAndCulling shows, so every test starts from the
        // whole screen.
        device2D->SetDrawArea(0, 0, 0, 0);
        device3D->Begin3D(1, 100, 60);
        // The camera sits at (0, 0, 10) aimed at the origin, so meshes built in the z = 0 plane,
        // like BuildTriangle's, lie in front of it.
        device3D->SetCamera(0, 0, 10, 0, 0, 0);
        // Farthest depth everywhere, as every presented frame leaves it.
        std::fill(screenDriver.depthBuffer, screenDriver.depthBuffer + 320 * 240, 0xFFFF);
    }
    // A triangle facing the camera, about 4 units across, in slot n.
    void BuildTriangle(int n, uint32_t colour = 0xFF) {
        // Between BEGINMESH and ENDMESH each MESHVERTEX adds a vertex with position, texture
        // coordinates and colour, and three vertices give one face. Rebuilding a slot replaces
        // what it held.
        BEGINMESH(n);
        MESHVERTEX(-2, -2, 0, 0, 0, colour);
        MESHVERTEX(2, -2, 0, 1, 0, colour);
        MESHVERTEX(0, 2, 0, 0, 1, colour);
        ENDMESH();
    }
    // Counts the back-page pixels that differ from a snapshot taken earlier with BackPage. Both
    // vectors come from the same 320 by 240 page, so their sizes match.
    static int ChangedPixels(const std::vector<uint16_t>& before) {
        std::vector<uint16_t> after = BackPage();
        int changed = 0;
        for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
        return changed;
    }
};

// Builds a second device so the check sees construction defaults that the fixture's Begin3D and
// SetCamera have not touched.
TEST_F(SceneTest, NewDeviceHasEmptySlotsAndDefaults) {
    Lumiveil3D fresh(device2D);
    EXPECT_EQ(fresh.slots.count, kObjectSlotCount);
    for (int i = 0; i < kObjectSlotCount; ++i) {
        const ObjectSlot& s = fresh.slots[i];
        ASSERT_TRUE(s.parts.count == 0 && s.textureIds.count == 0 && s.loaded == 0 &&
                    s.multiPart == 0)
            << i;
    }
    EXPECT_EQ(fresh.normalsMode, 2);
    EXPECT_EQ(fresh.currentLevel, 0);
}

TEST_F(SceneTest, SettingsOfBeginCameraAndCulling) {
    device3D->SetUpVector(1, 0, 0);
    device3D->StorePair(3, 4);
    // Begin3D resets what was set before it: the up vector goes back to (0, 1, 0), the stored pair
    // to zero and the bound texture to none.
    device3D->Begin3D(1, 100, 60);
    EXPECT_EQ(device3D->upVector[0], 0);
    EXPECT_EQ(device3D->upVector[1], 1);
    EXPECT_EQ(device3D->storedPair[0], 0);
    EXPECT_EQ(boundTexturePixels, nullptr);

    // The aspect ratio follows the draw area, not the screen.
    device2D->SetDrawArea(0, 0, 100, 200);
    device3D->Begin3D(1, 100, 60);
    FixedMatrix narrow = projectionMatrix;
    device2D->SetDrawArea(0, 0, 0, 0);
    device3D->Begin3D(1, 100, 60);
    EXPECT_NE(projectionMatrix.at(0, 0), narrow.at(0, 0));
    // Worked numbers: the full area's aspect is 320 / 240 ≈ 1.333 and the 100 by 200 area's is
    // 0.5. The projection's x scale divides by the aspect, so the narrow-to-full ratio is 1.333 /
    // 0.5 ≈ 2.667.
    EXPECT_NEAR(double(narrow.at(0, 0)) / projectionMatrix.at(0, 0), (320.0 / 240) / 0.5, 0.01);

    device3D->SetCullMode(1);
    int backCulled = sharedPipeline.cullMode;
    // Mode 5 is kept in cullState, but the pipeline keeps the culling that mode 1 set; only a mode
    // such as -1 changes it.
    device3D->SetCullMode(5);
    EXPECT_EQ(device3D->cullState, 5);
    EXPECT_EQ(sharedPipeline.cullMode, backCulled);
    device3D->SetCullMode(-1);
    EXPECT_NE(sharedPipeline.cullMode, backCulled);
}

TEST_F(SceneTest, DrawingAnEmptySlotDrawsAndBindsNothing) {
    boundTextureSprite = 77;
    auto before = BackPage();
    // Slot 9 was never built. Drawing it touches no pixels and leaves the bound sprite at 77.
    device3D->DrawObject(9, 0);
    EXPECT_EQ(ChangedPixels(before), 0);
    EXPECT_EQ(boundTextureSprite, 77);
}

TEST_F(SceneTest, BuiltObjectDrawsUnderItsLevelAndRestoresTheModelview) {
    BuildTriangle(5);
    auto before = BackPage();
    int depth = modelviewDepth;
    device3D->DrawObject(5, 0);
    int drawn = ChangedPixels(before);
    // About 200 pixels is far fewer than a roughly 4-unit triangle covers from 10 units away, yet
    // it still separates a drawn object from a stray pixel.
    EXPECT_GT(drawn, 200);
    // DrawObject pushes the modelview for the object's level and pops it again, so the depth it
    // leaves behind is the one it found.
    EXPECT_EQ(modelviewDepth, depth);

    // Far to the side the same triangle lands off the screen.
    before = BackPage();
    PLACEAT(100, 0, 0);
    device3D->DrawObject(5, 0);
    EXPECT_EQ(ChangedPixels(before), 0);
    device3D->DrawObject(5, 3);  // no such frame: nothing
    EXPECT_EQ(ChangedPixels(before), 0);
}

// Slot 3 is put together by hand from the parts built into slots 1 and 2, to test DrawObject's
// multiPart handling without a mesh command that makes bundles.
TEST_F(SceneTest, BundleObjectsUnbindPerPartSinglePartsDrawOnlyTheFirst) {
    BuildTriangle(1);
    BuildTriangle(2);
    ObjectSlot& s = device3D->slots[3];
    ResizeParts(s.parts, 2);
    s.parts.count = 2;
    s.parts[0] = device3D->slots[1].parts[0];
    s.parts[1] = device3D->slots[2].parts[0];
    s.multiPart = 1;
    boundTextureSprite = 4;
    device3D->DrawObject(3, 0);
    // A bundle with no texture-id list unbinds the texture before each part, which leaves
    // boundTextureSprite at -1.
    EXPECT_EQ(boundTextureSprite, -1);

    s.textureIds.Append(0);  // a texture list: whatever is bound stays
    boundTextureSprite = 4;
    device3D->DrawObject(3, 0);
    EXPECT_EQ(boundTextureSprite, 4);

    // A single-part slot draws part 0 only: with part 0 empty nothing shows,
    // and as a bundle part 1 does.
    s.parts[0].frames.count = 0;
    s.multiPart = 0;
    // Both buffers are cleared so part 1 is tested alone. Depth left by the earlier draws at the
    // same place would hide it, and a zero page makes any drawn pixel count.
    std::fill(screenDriver.depthBuffer, screenDriver.depthBuffer + 320 * 240, 0xFFFF);
    std::fill(screenDriver.backPage, screenDriver.backPage + 320 * 240, 0);
    auto before = BackPage();
    device3D->DrawObject(3, 0);
    EXPECT_EQ(ChangedPixels(before), 0);
    s.multiPart = 1;
    device3D->DrawObject(3, 0);
    EXPECT_GT(ChangedPixels(before), 200);
}

// Both builds of one shape lead to the same pixels, so a list left stale or reused from the other
// shape would show in the picture comparison.
TEST_F(SceneTest, RebuildingAMeshReusesItsListsWithTheSamePictures) {
    // A square (two triangles) and a triangle in turn, 10,000 times, into
    // one slot: the display-list table keeps its size, and the slot draws
    // what a slot built once with the same shape draws.
    auto buildSquare = [](int n) {
        BEGINMESH(n);  // a strip
        MESHVERTEX(-2, -2, 0, 0, 0, 0xFF00);
        MESHVERTEX(2, -2, 0, 1, 0, 0xFF00);
        MESHVERTEX(-2, 2, 0, 0, 1, 0xFF00);
        MESHVERTEX(2, 2, 0, 1, 1, 0xFF00);
        ENDMESH();
    };
    auto pictureOf = [](int n) {
        std::fill(screenDriver.backPage, screenDriver.backPage + 320 * 240, 0);
        std::fill(screenDriver.depthBuffer, screenDriver.depthBuffer + 320 * 240, 0xFFFF);
        device3D->DrawObject(n, 0);
        return BackPage();
    };
    BuildTriangle(1);
    buildSquare(2);
    const std::vector<uint16_t> triangle = pictureOf(1), square = pictureOf(2);
    ASSERT_NE(triangle, square);
    BuildTriangle(5);
    // The size is read after slot 5 already holds a mesh, so every rebuild below must reuse that
    // slot's entries rather than add new ones.
    int tableSize = displayLists.count;
    for (int round = 0; round < 10000; ++round) {
        if (round % 2 == 0) {
            buildSquare(5);
        } else {
            BuildTriangle(5);
        }
    }
    EXPECT_EQ(displayLists.count, tableSize);
    // Round 9999 is odd, so the last build of the loop is the triangle.
    EXPECT_EQ(pictureOf(5), triangle);
    buildSquare(5);
    EXPECT_EQ(pictureOf(5), square);
    EXPECT_EQ(pictureOf(1), triangle);
    EXPECT_EQ(displayLists.count, tableSize);
}

TEST_F(SceneTest, ClearDepthZeroesTheDepthBuffer) {
    // The fixture already leaves 0xFFFF. Filling again keeps the test's premise visible, and the
    // check is that every entry becomes zero, not the 0xFFFF that frames otherwise start from.
    std::fill(screenDriver.depthBuffer, screenDriver.depthBuffer + 320 * 240, 0xFFFF);
    device3D->ClearDepthBuffer();
    EXPECT_TRUE(std::all_of(screenDriver.depthBuffer, screenDriver.depthBuffer + 320 * 240,
                            [](uint16_t d) { return d == 0; }));
}

TEST_F(SceneTest, BuildingCountsAndReadsFaces) {
    BuildTriangle(5, 255);
    EXPECT_EQ(MESHFACECOUNT(5), 1);
    const ObjectSlot& s = device3D->slots[5];
    EXPECT_EQ(s.loaded, 1);
    EXPECT_EQ(s.parts.count, 1);
    EXPECT_EQ(s.parts[0].frames.count, 1);
    EXPECT_GT(s.parts[0].frames[0].radius, 0);
    // ENDMESH closes the build, so later mesh commands outside a BEGINMESH are ignored, as the end
    // of this test checks.
    EXPECT_EQ(currentBuildSlot, -1);

    RuntimeArray<double> face;
    // MESHFACE fills a 3 by 9 array, one row per corner: x, y, z, u, v, colour, then the normal,
    // whose third field is at index 8. For example, At(2, 1) is corner 2's y, which is 2.
    MESHFACE(5, 0, 0, face);
    EXPECT_EQ(face.dim0, 3);
    EXPECT_EQ(face.dim1, 9);
    EXPECT_NEAR(*face.At(0, 0, 0, 0), -2, 0.02);
    EXPECT_NEAR(*face.At(2, 1, 0, 0), 2, 0.02);
    EXPECT_EQ(*face.At(1, 3, 0, 0), 1);           // u
    EXPECT_EQ(*face.At(2, 4, 0, 0), -1);          // v comes back negated
    EXPECT_EQ(*face.At(0, 5, 0, 0), 255);         // colour
    EXPECT_NEAR(*face.At(0, 8, 0, 0), -1, 0.01);  // the builder's winding faces -z
    // Face 1 does not exist in a one-face mesh, and slot 6 is still empty, so both reads give
    // zeros instead of failing.
    MESHFACE(5, 0, 1, face);
    EXPECT_EQ(*face.At(0, 0, 0, 0), 0);
    MESHFACE(6, 0, 0, face);
    EXPECT_EQ(*face.At(0, 5, 0, 0), 0);

    // Two vertices are too few for a triangle. The part still holds one frame but reports zero
    // faces, unlike a single vertex, which leaves no frame at all.
    BEGINMESH(6);  // two vertices: packed, no complete triangle
    MESHVERTEX(0, 0, 0, 0, 0, 1);
    MESHVERTEX(1, 0, 0, 0, 0, 1);
    ENDMESH();
    EXPECT_EQ(MESHFACECOUNT(6), 0);
    EXPECT_EQ(device3D->slots[6].parts[0].frames.count, 1);
    BEGINMESH(7);  // one vertex: the part is cleared
    MESHVERTEX(0, 0, 0, 0, 0, 1);
    ENDMESH();
    EXPECT_EQ(device3D->slots[7].loaded, 1);
    EXPECT_EQ(device3D->slots[7].parts[0].frames.count, 0);

    // Outside a build nothing happens.
    MESHVERTEX(0, 0, 0, 0, 0, 1);
    MESHSTRIP();
    ENDMESH();
    EXPECT_EQ(device3D->slots[7].parts[0].frames.count, 0);
}

TEST_F(SceneTest, MeshVertexColoursAndNormalsModes) {
    BEGINMESH(1);
    MESHVERTEX(0, 0, 0, 0, 0, 255);
    // The first MESHVERTEX also puts a kSwitchStrip marker ahead of itself, so two calls give
    // three vertices. Colour 255 sets red to 1 and green to 0, which puts red in the low byte, and
    // -1 stores colour 0 rather than a marker.
    MESHVERTEX(0, 0, 0, 0, 0, -1);  // black, not a switch
    const GrowList<Vertex3D>& v = device3D->slots[1].parts[0].frames[0].buildVertices;
    ASSERT_EQ(v.count, 3);
    EXPECT_EQ(v[0].colour, kSwitchStrip);
    EXPECT_EQ(v[1].r, 1);
    EXPECT_EQ(v[1].g, 0);
    EXPECT_EQ(v[2].colour, 0u);
    EXPECT_EQ(v[2].r, 0);

    const struct {
        double in;
        int mode;
    } modes[] = {{4, 1}, {-1, -1}, {2.9, 2}, {-4, -1}};
    for (const auto& m : modes) {
        NORMALSMODE3D(m.in);
        EXPECT_EQ(device3D->normalsMode, m.mode) << m.in;
    }
}

TEST_F(SceneTest, FacesOfMultiPartObjectsCountAcrossParts) {
    // Parts of 2 and 3 faces (strips of 4 and 5 vertices).
    for (int n : {1, 2}) {
        BEGINMESH(n);
        // Vertex i is at (i, i % 2, 0), a zig-zag strip, coloured 0x100 times the slot number, so
        // each part's faces can be told apart by colour.
        for (int i = 0; i < n + 3; ++i) MESHVERTEX(i, i % 2, 0, 0, 0, 0x100 * n);
        ENDMESH();
    }
    ObjectSlot& s = device3D->slots[3];
    ResizeParts(s.parts, 2);
    s.parts.count = 2;
    s.parts[0] = device3D->slots[1].parts[0];
    s.parts[1] = device3D->slots[2].parts[0];
    EXPECT_EQ(MESHFACECOUNT(3), 5);
    RuntimeArray<double> face;
    // Face numbers run on across parts. Faces 0 and 1 are part 0's, and faces 2 to 4 are part 1's,
    // so face 3 is part 1's second face, coloured 0x200.
    MESHFACE(3, 0, 3, face);  // face 1 of the second part
    EXPECT_EQ(*face.At(0, 5, 0, 0), 0x200);
    EXPECT_NEAR(*face.At(0, 0, 0, 0), 2, 0.02);  // (2, 1, 3) of the strip 0..4
}

}  // namespace

namespace {

TEST_F(SceneTest, SpriteTextureBindsTheSurfaceOrNothing) {
    MakeSurface(device2D->sprites[12], 8, 4, PlainColor);
    BindSpriteTexture(device2D, 12, -1, 0);
    EXPECT_EQ(boundTextureSprite, 12);
    EXPECT_EQ(boundTexturePixels, device2D->sprites[12].pixels);
    EXPECT_EQ(boundTextureWidth, 8);
    EXPECT_EQ(textureKeyColor, device2D->sprites[12].keyColor);
    // -1 and kSpriteSlotCount lie just outside the sprite slots. Both leave no pixels bound,
    // whatever was bound before.
    for (int sprite : {-1, kSpriteSlotCount}) {
        BindSpriteTexture(device2D, sprite, -1, 0);
        EXPECT_EQ(boundTexturePixels, nullptr) << sprite;
    }
}

}  // namespace
