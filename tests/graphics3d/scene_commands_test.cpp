// The scene, texture, culling and collision commands and their argument
// conversions.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "device3d_fixture.h"
#include "frame/project_settings.h"
#include "graphics2d/sprite_texture.h"
#include "graphics3d/commands3d.h"
#include "runtime/expect_fatal.h"

namespace {

// Each test starts with a fresh scene: the device fixture's setup runs first, then BEGIN3D, which
// the tests also call again to show what it resets.
class SceneCommandsTest : public Device3DTest {
  protected:
    void SetUp() override {
        Device3DTest::SetUp();
        BEGIN3D(1, 100, 60);
    }
    // Fills mesh slot n with one triangle; the vertices must go between BEGINMESH and ENDMESH.
    static void BuildTriangle(int n) {
        BEGINMESH(n);
        MESHVERTEX(-1, 0, 0, 0, 0, 0xFF);
        MESHVERTEX(1, 0, 0, 1, 0, 0xFF);
        MESHVERTEX(0, 0, 1, 0, 1, 0xFF);
        ENDMESH();
    }
};

// FACECULLING keeps only the sign: 0.5 and 1e300 give 1, -7 gives -1, both zeros give 0, and NaN
// counts as negative. The device holds the setting as a byte, so -1 reads there as 255.
TEST_F(SceneCommandsTest, FaceCullingTakesTheSignOfItsNumber) {
    const struct {
        double n;
        int setting;
    } cases[] = {{0.5, 1}, {-7, -1}, {0, 0}, {std::nan(""), -1}, {-0.0, 0}, {1e300, 1}};
    for (const auto& c : cases) {
        FACECULLING(c.n);
        EXPECT_EQ(cullSetting, c.setting) << c.n;
        EXPECT_EQ(device3D->cullState, static_cast<uint8_t>(c.setting)) << c.n;
    }
    // A sprite in the scene is drawn without culling and leaves it as set.
    FACECULLING(-2);
    SPRITEIN3D(70000, 0, 0, 0, 1);
    // After the sprite the byte still reads 255, the value FACECULLING(-2) left.
    EXPECT_EQ(device3D->cullState, static_cast<uint8_t>(-1));
    // BEGIN3D puts both the setting and the device state back to 0.
    BEGIN3D(1, 100, 60);
    EXPECT_EQ(cullSetting, 0);
    EXPECT_EQ(device3D->cullState, 0);
}

// Truncation goes toward zero (2.7 to 2, -2.7 to -2), values beyond int stop at its limits, and
// NaN becomes 0.
TEST_F(SceneCommandsTest, NumbersConvertBySaturatingTruncation) {
    const struct {
        double n;
        int mode;
    } cases[] = {{2.7, 2},
                 {-2.7, -2},
                 {1e12, std::numeric_limits<int>::max()},
                 {-1e12, std::numeric_limits<int>::min()},
                 {std::nan(""), 0}};
    for (const auto& c : cases) {
        TEXTUREMODE3D(c.n);
        EXPECT_EQ(textureMode, c.mode) << c.n;
    }
    // SETFLAG3D sets the flag to 1 for NaN and to 0 for 0.
    SETFLAG3D(std::nan(""));
    EXPECT_EQ(device3D->userFlag, 1);
    SETFLAG3D(0);
    EXPECT_EQ(device3D->userFlag, 0);
}

// USETEXTURES3D truncates 3.9 to slot 3. DRAWMESH binds the selected texture again even though a
// 2D sprite texture was bound after the selection.
TEST_F(SceneCommandsTest, SelectedTexturesAreBoundAgainForEveryDraw) {
    BuildTriangle(5);
    USETEXTURES3D(3.9, 4);
    EXPECT_EQ(selectedTextures[0], 3);
    EXPECT_EQ(selectedTextures[1], 4);
    BindSpriteTexture(device2D, 8, -1, 0);  // other drawing in between
    DRAWMESH(5, 0);
    EXPECT_EQ(boundTextureSprite, 3);
    // BEGIN3D clears the selection to -1, so the next draw binds -1 and undoes the 2D bind of
    // sprite 8.
    BEGIN3D(1, 100, 60);
    EXPECT_EQ(selectedTextures[0], -1);
    EXPECT_EQ(boundTextureSprite, -1);
    BindSpriteTexture(device2D, 8, -1, 0);
    DRAWMESHFRAMES(5, 0, 1, 0.5, 1);
    EXPECT_EQ(boundTextureSprite, -1);
    // Slots outside the table draw nothing and are no fault.
    DRAWMESH(-1, 0);
    DRAWMESH(4096, 0);
    DRAWMESH(1e20, 0);
}

TEST_F(SceneCommandsTest, HitBoxIsUprightWidthWideAndHeightTall) {
    BuildTriangle(6);  // spans x -1..1 and z 0..1 at y 0
    struct Case {
        double x, y, z;
        double hit;
    };
    // A box of width 2, height 4 reaches 1 in x and z and 2 in y.
    const Case cases[] = {{1.95, 0, 0.5, 1}, {2.05, 0, 0.5, 0},  {0, 1.95, 0.5, 1},
                          {0, 2.05, 0.5, 0}, {0, -1.95, 0.5, 1}, {0, 0, 1.95, 1},
                          {0, 0, 2.05, 0},   {0, 0, -0.95, 1},   {0, 0, -1.05, 0}};
    // For x=1.95 the box covers x 0.95..2.95 and reaches the triangle's corner at x=1; at 2.05 it
    // starts at 1.05 and misses. In z, a box centred at -0.95 reaches up to 0.05, past the edge at
    // z 0, while -1.05 stops short at -0.05.
    for (const Case& c : cases)
        EXPECT_EQ(HITBOX(6, 0, c.x, c.y, c.z, 2, 4), c.hit) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(HITSPHERE(6, 0, 0.5, 0, 0.4, 0.5), 1.0);
    EXPECT_EQ(HITSPHERE(6, 0, 0.5, 0, 0.6, 0.5), 0.0);
    // Straight down from (0, 3, 0.5) the ray meets the triangle at (0, 0, 0.5) after 3 units. The
    // answer is that distance: 3 here with a direction of length 2, and also with length 1 further
    // down.
    EXPECT_NEAR(HITRAY(6, 0, 0, 3, 0.5, 0, -2, 0), 3.0, 1e-5);
    // From x=5 the ray lands at (5, 0, 0.5), outside the triangle, and a miss answers 0.
    EXPECT_EQ(HITRAY(6, 0, 5, 3, 0.5, 0, -2, 0), 0.0);
    // Negative, too large and NaN slots answer 0 from each of the three tests.
    for (double slot : {-1.0, 4096.0, std::nan("")}) {
        EXPECT_EQ(HITBOX(slot, 0, 0, 0, 0.5, 2, 4), 0.0);
        EXPECT_EQ(HITSPHERE(slot, 0, 5, 0, 0, 0), 0.0);
        EXPECT_EQ(HITRAY(slot, 0, 0, 3, 0.5, 0, -1, 0), 0.0);
    }
    // With the debug report on the answers stay the same.
    debugOutputSetting = 1;
    EXPECT_EQ(HITBOX(6, 0, 0, 0, 0.5, 2, 4), 1.0);
    EXPECT_NEAR(HITRAY(6, 0, 0, 3, 0.5, 0, -1, 0), 3.0, 1e-5);
    // The setting is a global, so it is put back for the tests that follow.
    debugOutputSetting = 0;
}

// The three variables passed last keep their values after both calls.
TEST_F(SceneCommandsTest, ProjectionLeavesItsOutputsAlone) {
    double a = 1.5, b = -2, c = 7;
    PROJECTPOINT3D(1, 2, 3, a, b, c);
    UNPROJECTPOINT3D(10, 20, 0.5, a, b, c);
    EXPECT_EQ(a, 1.5);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 7);
}

TEST_F(SceneCommandsTest, TextCommandsAnswerAsTheyAre) {
    EXPECT_STREQ(ECHOTEXT3D("abc").GetCString(), "abc");
    EXPECT_EQ(NOOPTEXTPAIR3D("x", ""), 0.0);
}

TEST_F(SceneCommandsTest, ByteArrayOfNothingEndsTheProgram) {
    RuntimeArray<double> values;
    values.Dimension(4, 0, 0, 0);
    const double numbers[4] = {0.0, 1.0, -1.0, 2.0};
    for (int i = 0; i < 4; ++i) *values.At(i, 0, 0, 0) = numbers[i];
    BYTEARRAY3D(values);  // bytes 0, 255, 0, 254 go to a hook that draws nothing
    RuntimeArray<double> empty;
    // An array that was never dimensioned ends the program with fatal error 9 instead of drawing.
    EXPECT_FATAL_ERROR(BYTEARRAY3D(empty), 9);
}

}  // namespace
