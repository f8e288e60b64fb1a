// The transform levels against double-precision products of the same
// factors, and the level rules.
#include <cmath>
#include <random>

#include "device3d_fixture.h"
#include "graphics3d/commands3d.h"

namespace {

using Matrix = std::array<double, 16>;

// Matrices are stored by columns, so the diagonal sits at 0, 5, 10 and 15.
Matrix Identity() {
    Matrix m{};
    m[0] = m[5] = m[10] = m[15] = 1;
    return m;
}

// Element (row r, column c) is at 4c+r and out is a times b, so on a point b acts first. The
// expected chains below rely on this.
Matrix Product(const Matrix& a, const Matrix& b) {
    Matrix out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) out[4 * c + r] += a[4 * k + r] * b[4 * c + k];
    return out;
}

// Rotation by the right-hand rule about the normalised axis.
Matrix Rotation(double degrees, double x, double y, double z) {
    double len = std::sqrt(x * x + y * y + z * z);
    x /= len, y /= len, z /= len;
    // Axis-angle formula with t = 1 - cos. Stored by columns, m[4] is row 0, column 1.
    double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a), t = 1 - c;
    Matrix m = Identity();
    m[0] = c + x * x * t, m[1] = y * x * t + z * s, m[2] = z * x * t - y * s;
    m[4] = x * y * t - z * s, m[5] = c + y * y * t, m[6] = z * y * t + x * s;
    m[8] = x * z * t + y * s, m[9] = y * z * t - x * s, m[10] = c + z * z * t;
    return m;
}

// The translation fills the fourth column, elements 12 to 14.
Matrix Translation(double x, double y, double z) {
    Matrix m = Identity();
    m[12] = x, m[13] = y, m[14] = z;
    return m;
}

Matrix Scale(double x, double y, double z) {
    Matrix m = Identity();
    m[0] = x, m[5] = y, m[10] = z;
    return m;
}

class TransformStackTest : public Device3DTest {
  protected:
    void SetUp() override {
        Device3DTest::SetUp();
        device3D->Begin3D(1, 100, 60);
    }
    // ComposeModelMatrix must run before the current level's composed array is read; the pointer
    // goes into the device's own state.
    const float* Composed() {
        device3D->ComposeModelMatrix();
        return device3D->levels[device3D->currentLevel].composed;
    }
    // Each element is allowed tolerance times max(1, |expected|). For example, with 2e-6 an
    // expected 50 may be off by 1e-4, and an expected 0.3 by 2e-6.
    void ExpectNear(const Matrix& expected, double tolerance = 1e-5) {
        const float* m = Composed();
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m[i], expected[i], tolerance * std::max(1.0, std::fabs(expected[i])))
                << "element " << i;
    }
    // Where the composed matrix sends a point.
    std::array<double, 3> Apply(double x, double y, double z) {
        // Multiplies the column-major matrix by (x, y, z, 1) and drops the fourth row.
        const float* m = Composed();
        return {m[0] * x + m[4] * y + m[8] * z + m[12], m[1] * x + m[5] * y + m[9] * z + m[13],
                m[2] * x + m[6] * y + m[10] * z + m[14]};
    }
};

// A fixed seed makes every run draw the same 40 trials.
TEST_F(TransformStackTest, RandomLevelsMatchTheDoubleProduct) {
    std::mt19937 random(7);
    auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(random);
    };
    for (int trial = 0; trial < 40; ++trial) {
        device3D->Begin3D(1, 100, 60);
        Matrix base = Identity();
        // Odd trials capture a parent's composed matrix as base before SAVETRANSFORM, so the child
        // level must compose on top of it.
        if (trial % 2) {  // a parent level to start from
            PLACEAT(uniform(-9, 9), uniform(-9, 9), uniform(-9, 9));
            TURNAXIS(uniform(-180, 180), uniform(-1, 1), uniform(-1, 1), uniform(-1, 1));
            const float* m = Composed();
            for (int i = 0; i < 16; ++i) base[i] = m[i];
            SAVETRANSFORM();
        }
        double t[3] = {uniform(-50, 50), uniform(-50, 50), uniform(-50, 50)};
        double s[3] = {uniform(0.1, 4), uniform(0.1, 4), uniform(0.1, 4)};
        RESIZEBY(s[0], s[1], s[2]);
        PLACEAT(t[0], t[1], t[2]);
        RuntimeArray<double> user;
        user.Dimension(16, 0, 0, 0);
        Matrix u = Rotation(uniform(-90, 90), 1, 2, 3);
        u[12] = uniform(-5, 5);
        // The device receives float values, so u is rounded the same way and the expected product
        // uses the same inputs.
        for (int i = 0; i < 16; ++i) *user.At(i, 0, 0, 0) = static_cast<float>(u[i]);
        for (int i = 0; i < 16; ++i) u[i] = static_cast<float>(u[i]);
        APPLYMATRIX3D(user);
        Matrix rotations = Identity();
        int turns = 1 + trial % 4;
        for (int r = 0; r < turns; ++r) {
            float angle = static_cast<float>(uniform(-180, 180));
            float axis[3] = {static_cast<float>(uniform(-1, 1)), static_cast<float>(uniform(-1, 1)),
                             static_cast<float>(uniform(-1, 1))};
            TURNAXIS(angle, axis[0], axis[1], axis[2]);
            // Commands are issued as scale, place, matrix, turns, yet the expected order is base,
            // user matrix, translation, rotations, scale: a level composes in this fixed order,
            // not in call order.
            rotations = Product(Rotation(angle, axis[0], axis[1], axis[2]),
                                rotations);  // the first acts first
        }
        // Float rounding of five chained products stays below 2e-6 of
        // max(1, the element) on these ranges (measured).
        Matrix expected = Product(
            Product(Product(Product(base, u),
                            Translation(static_cast<float>(t[0]), static_cast<float>(t[1]),
                                        static_cast<float>(t[2]))),
                    rotations),
            Scale(static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2])));
        ExpectNear(expected, 2e-6);
        // Stops at the first failing trial so that one fault does not repeat forty times.
        if (HasFailure()) return;
    }
}

TEST_F(TransformStackTest, TheWorkedSequences) {
    PLACEAT(1, 2, 3);
    ExpectNear(Translation(1, 2, 3), 0);

    // A second PLACEAT replaces the translation (1, 2, 3) instead of adding to it.
    PLACEAT(1, 0, 0);
    TURNAXIS(90, 0, 0, 1);
    RESIZEBY(2, 2, 2);  // drops the rotation, keeps the translation
    ExpectNear(Product(Translation(1, 0, 0), Scale(2, 2, 2)), 0);

    // The scale is replaced too, 2 and not 4. Then (1,0,0) is scaled to (2,0,0), turned 90 degrees
    // about y to (0,0,-2), and moved by (1,0,0) to (1,0,-2).
    RESIZEBY(2, 2, 2);
    PLACEAT(1, 0, 0);
    TURNAXIS(90, 0, 1, 0);
    auto p = Apply(1, 0, 0);
    EXPECT_NEAR(p[0], 1, 1e-6);
    EXPECT_NEAR(p[1], 0, 1e-6);
    EXPECT_NEAR(p[2], -2, 1e-6);

    // About x first, then y: (0,1,0) -> (0,0,1) -> (1,0,0).
    PLACEAT(0, 0, 0);
    // PLACEAT keeps the scale, so the scale of 2 from the sequence above is set back to 1 here.
    RESIZEBY(1, 1, 1);
    TURNAXIS(90, 1, 0, 0);
    TURNAXIS(90, 0, 1, 0);
    p = Apply(0, 1, 0);
    EXPECT_NEAR(p[0], 1, 1e-6);
    EXPECT_NEAR(p[2], 0, 1e-6);

    // A composed level that gets another turn composes its lists again.
    PLACEAT(0, 0, 5);
    // Composes now, so the turn that follows lands on a level that has already been composed.
    Composed();
    TURNAXIS(90, 0, 1, 0);
    ExpectNear(Product(Translation(0, 0, 10), Rotation(90, 0, 1, 0)));
}

// An axis along x alone turns about x however short it is, while (0, 0.00001, 0.00001), off every
// single axis, leaves the identity. A negative axis turns the other way, as -3 in x shows.
TEST_F(TransformStackTest, AxisClassification) {
    const struct {
        float x, y, z;
        Matrix expected;
    } cases[] = {{0, 0, 0, Identity()},
                 {0, 0.00001f, 0.00001f, Identity()},
                 {0.00001f, 0, 0, Rotation(30, 1, 0, 0)},
                 {-3, 0, 0, Rotation(-30, 1, 0, 0)},
                 {0, -2, 0, Rotation(30, 0, -1, 0)},
                 {0, 0, 7, Rotation(30, 0, 0, 1)},
                 {1, 1, 0, Rotation(30, 1, 1, 0)}};
    for (const auto& c : cases) {
        // PLACEAT also drops the turns of the previous case, so each case sees only its own
        // rotation.
        PLACEAT(0, 0, 0);
        TURNAXIS(30, c.x, c.y, c.z);
        ExpectNear(c.expected, 1e-6);
    }
}

TEST_F(TransformStackTest, LevelLimitsAndWrongShapes) {
    PLACEAT(0, 0, 0);
    for (int i = 0; i < 16; ++i) TURNAXIS(10, 0, 0, 1);
    // Sixteen turns of 10 degrees about z give the expected 160.
    TURNAXIS(90, 1, 0, 0);  // a 17th: ignored
    EXPECT_EQ(device3D->levels[0].rotationCount, 16);
    ExpectNear(Rotation(160, 0, 0, 1), 1e-5);

    PLACEAT(0, 0, 0);
    RuntimeArray<double> wrong;
    // Only a one-dimensional array of 16 numbers is taken; 4 by 4, 15 and 17 are all refused.
    for (auto dims : {std::array<int, 2>{4, 4}, {15, 0}, {17, 0}}) {
        wrong.Dimension(dims[0], dims[1], 0, 0);
        APPLYMATRIX3D(wrong);
    }
    EXPECT_EQ(device3D->levels[0].matrixCount, 0);

    RuntimeArray<double> twice;
    twice.Dimension(16, 0, 0, 0);
    *twice.At(0, 0, 0, 0) = *twice.At(5, 0, 0, 0) = *twice.At(10, 0, 0, 0) =
        *twice.At(15, 0, 0, 0) = 1;
    *twice.At(12, 0, 0, 0) = 1;
    // Each matrix moves by 1 in x, and only the first 16 of the 20 are kept, which gives a
    // translation of 16.
    for (int i = 0; i < 20; ++i) APPLYMATRIX3D(twice);  // a level holds 16
    EXPECT_EQ(device3D->levels[0].matrixCount, 16);
    ExpectNear(Translation(16, 0, 0), 0);

    PLACEAT(0, 0, -0.0);
    EXPECT_EQ(Composed()[14], 0.0f);
}

// SAVETRANSFORM opens a child level that starts from its parent. PLACEAT(1, 0, 0) in the child
// adds to the parent's 2 and gives 3, and RESTORETRANSFORM returns to 2.
TEST_F(TransformStackTest, SaveRestoreAndResets) {
    PLACEAT(2, 0, 0);
    SAVETRANSFORM();
    EXPECT_EQ(device3D->currentLevel, 1);
    ExpectNear(Translation(2, 0, 0), 0);  // drawn like before the save
    PLACEAT(1, 0, 0);
    ExpectNear(Translation(3, 0, 0), 0);
    RESTORETRANSFORM();
    ExpectNear(Translation(2, 0, 0), 0);

    // Twenty saves stop at level 15, so there are 16 levels in all.
    for (int i = 0; i < 20; ++i) SAVETRANSFORM();  // 16 levels: no further
    EXPECT_EQ(device3D->currentLevel, 15);
    ExpectNear(Translation(2, 0, 0), 0);

    // SetCamera returns to level 0 with the identity.
    device3D->SetCamera(0, 0, 5, 0, 0, 0);
    EXPECT_EQ(device3D->currentLevel, 0);
    ExpectNear(Identity(), 0);
    // A restore at level 0 stays at level 0.
    RESTORETRANSFORM();
    EXPECT_EQ(device3D->currentLevel, 0);

    PLACEAT(5, 5, 5);
    RESTORETRANSFORM();  // at level 0: back to the identity
    ExpectNear(Identity(), 0);
}

}  // namespace
