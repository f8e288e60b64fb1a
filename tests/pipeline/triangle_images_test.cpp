// Whole pictures through the display-list path, pinned by hashes recorded
// from the rasterizer as it stood before its speed work: thousands of random
// triangles of every size, in all 16 shader variants, on the affine and the
// perspective path, clipped and unclipped, culled both ways, with keyed
// textures and depth. Any change to a pixel or a depth value changes a hash.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "pipeline/render_state.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr uint16_t kBackground = 0x18C3;
constexpr uint16_t kKey = 0xF81F;

// Our own generator: the standard distributions differ between libraries.
class Random {
  public:
    explicit Random(uint32_t seed) : state(seed) {}
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
    // lo + (hi - lo) x k / 4096 for a random k: exact in single precision.
    float Between(float lo, float hi) {
        return lo + (hi - lo) * static_cast<float>(Below(4097)) / 4096.0f;
    }

  private:
    uint32_t state;
};

uint64_t Fnv1a(uint64_t hash, const std::vector<uint16_t>& pixels) {
    for (uint16_t p : pixels) {
        for (int shift : {0, 8}) {
            hash ^= (p >> shift) & 0xFF;
            hash *= 0x100000001B3ull;
        }
    }
    return hash;
}

// x, y, z, nx, ny, nz, u, v, r, g, b, a
constexpr int kFloats = 12;

class TriangleImages : public ::testing::Test {
  protected:
    std::vector<uint16_t> color = std::vector<uint16_t>(kWidth * kHeight);
    std::vector<uint16_t> depth = std::vector<uint16_t>(kWidth * kHeight);
    std::vector<uint16_t> texture = std::vector<uint16_t>(13 * 9);

    void TearDown() override {
        SetRenderTarget(nullptr, nullptr, 0, 0);
        BindTexture(nullptr, 0, 0);
        lightingEnabled = 0;
    }

    // One random vertex of a triangle around (cx, cy) in screen pixels at
    // most `size` away, or anywhere in a cube around the origin for 3D.
    void Vertex(Random& rng, float* out, bool screen, float cx, float cy, float size,
                bool colours) {
        if (screen) {
            out[0] = cx + rng.Between(-size, size);
            out[1] = cy + rng.Between(-size, size);
            out[2] = rng.Between(-1.25f, 1.25f);
        } else {
            for (int c = 0; c < 3; ++c) out[c] = rng.Between(-size, size) + (c == 2 ? cx : 0);
        }
        for (int c = 3; c < 6; ++c) out[c] = rng.Between(-1, 1);
        out[6] = rng.Between(-2, 3);
        out[7] = rng.Between(-2, 3);
        for (int c = 8; c < 11; ++c) out[c] = colours ? rng.Between(0, 1.125f) : 1.0f;
        out[11] = 1;
    }

    // Draws the scene of one variant on one path and hashes both buffers.
    uint64_t Picture(int variant, bool perspective) {
        bool tex = variant & swr::kFeatureTex, colours = variant & swr::kFeatureColor;
        bool lit = variant & swr::kFeatureLit, depthTest = variant & swr::kFeatureDepth;
        std::fill(color.begin(), color.end(), kBackground);
        for (int i = 0; i < kWidth * kHeight; ++i) depth[i] = static_cast<uint16_t>(0xC000 + i % 7);
        SetRenderTarget(color.data(), depth.data(), kWidth, kHeight);
        sharedRasterizer.perspectiveEnabled = perspective ? 1 : 0;
        sharedRasterizer.perspectiveMinArea = 0;
        SetRenderViewport(0, 0, kWidth, kHeight);
        for (size_t i = 0; i < texture.size(); ++i)
            texture[i] = i % 5 == 3 ? kKey : static_cast<uint16_t>(i * 0x2F1D + 0x0841);
        BindTexture(tex ? texture.data() : nullptr, 13, 9);
        lightingEnabled = lit ? 1 : 0;
        lightDirection[0] = 0x93CD;
        lightDirection[1] = -0x93CD;
        lightDirection[2] = 0x5A82;
        SetDepthTest(depthTest);

        Random rng(static_cast<uint32_t>(variant * 2 + perspective + 1));
        // Sizes in pixels (2D) or world units (3D): below a pixel up to far
        // beyond the screen.
        const float sizes2D[] = {0.6f, 2, 4, 12, 40, 120, 400, 5000};
        const float sizes3D[] = {0.05f, 0.3f, 1, 3, 8};
        for (int batch = 0; batch < 48; ++batch) {
            bool screen = batch % 2 == 0;
            const int faces[] = {kFaceFront, kFaceBack, 0};
            SetCullFace(faces[rng.Below(3)]);
            SetTextureKey(kKey, rng.Below(3) != 0);
            if (screen) {
                LoadIdentity();
                SetOrthoProjection(0, kWidth, kHeight, 0, -1, 1);
            } else {
                // One draw after the other: argument order is the compiler's.
                float fov = rng.Between(40, 90), near = rng.Between(0.5f, 2);
                float far = rng.Between(12, 60);
                SetPerspectiveProjection(fov, 4.0f / 3, near, far);
                float eyeX = rng.Between(-1, 1), eyeY = rng.Between(-1, 1);
                LoadLookAtMatrix(eyeX, eyeY, 6, 0, 0, 0, 0, 1, 0);
            }
            int triangles = 1 + rng.Below(40);
            std::vector<float> data(static_cast<size_t>(triangles) * 3 * kFloats);
            for (int t = 0; t < triangles; ++t) {
                float size = screen ? sizes2D[rng.Below(8)] : sizes3D[rng.Below(5)];
                float cx = screen ? rng.Between(-60, kWidth + 60) : rng.Between(-4, 4);
                float cy = screen ? rng.Between(-60, kHeight + 60) : 0;
                for (int k = 0; k < 3; ++k)
                    Vertex(rng, &data[(t * 3 + k) * kFloats], screen, cx, cy, size, colours);
            }
            int id = ReserveDisplayLists(1);
            BeginDisplayList(id);
            DrawPrimitiveArray(kPrimitiveTriangleList, triangles * 3, data.data(), 1, 1, 1, colours,
                               1);
            EndDisplayList();
            // The 3D way: under a pushed, turned model matrix.
            PushMatrix();
            if (!screen) {
                float turn[16] = {0.8f, 0, -0.6f, 0, 0, 1, 0, 0, 0.6f, 0, 0.8f, 0,
                                  0,    0, rng.Between(-2, 2), 1};
                MultiplyMatrix(turn);
            }
            DrawDisplayLists(id, 1);
            PopMatrix();
            // The 2D way: an immediate fan without z.
            if (screen) {
                float fan[5 * 8];
                float cx = rng.Between(0, kWidth), cy = rng.Between(0, kHeight);
                for (int k = 0; k < 5; ++k) {
                    float v[kFloats];
                    Vertex(rng, v, true, cx, cy, sizes2D[rng.Below(7)], colours);
                    const float entry[8] = {v[0], v[1], v[6], v[7], v[8], v[9], v[10], 1};
                    std::copy(entry, entry + 8, fan + k * 8);
                }
                DrawPrimitiveArray(kPrimitiveTriangleFan, 5, fan, 0, 0, 1, colours, 1);
            }
        }
        return Fnv1a(Fnv1a(0xCBF29CE484222325ull, color), depth);
    }
};

TEST_F(TriangleImages, EveryVariantOnBothPathsDrawsTheRecordedPictures) {
    // [variant][affine, perspective]
    const uint64_t expected[swr::kShaderVariantCount][2] = {
        {0x6383AFCAD90F2A91ull, 0x6383AFCAD90F2A91ull},  // 0
        {0xF2E81050226762CCull, 0x51F8A88E7BAEB991ull},  // 1
        {0x9129B710E360943Cull, 0xE78EA50257ADB153ull},  // 2
        {0x0EEFDEB9940A25D7ull, 0x5F92F340173B767Aull},  // 3
        {0x134FC7E7ECA310FCull, 0x6AB087057CB2C4A8ull},  // 4
        {0xCE0EFBDB147DB054ull, 0xA802A2FA3CE658D8ull},  // 5
        {0xF5EED45A00D3FBF6ull, 0x067CA877CCEA0A81ull},  // 6
        {0xA804B7236DB47FB6ull, 0xE8B0D23C4E3738C5ull},  // 7
        {0xDAABCC7B183151D0ull, 0x5B269DA7BC87468Cull},  // 8
        {0x36FA22CEABFEFCAEull, 0x4B3FE2F537A7D41Full},  // 9
        {0xAFCE455571553423ull, 0x50D96E90A8A05D2Full},  // 10
        {0xF92BFD9F3C20C2C4ull, 0x3FB39D04E4231C3Bull},  // 11
        {0x11449A60A70B03CBull, 0x2688EB7677363474ull},  // 12
        {0x6043D48905FAAA04ull, 0x65BF8A692BDBA6EBull},  // 13
        {0xCBEA66E0AA88E23Aull, 0xAFC2AA458F4C4E4Cull},  // 14
        {0x01515FFED4A92D05ull, 0x0C1F36BDED47F0D7ull},  // 15

    };
    for (int variant = 0; variant < swr::kShaderVariantCount; ++variant) {
        for (int path = 0; path < 2; ++path) {
            uint64_t hash = Picture(variant, path == 1);
            int drawn = 0;
            for (uint16_t p : color) drawn += p != kBackground;
            EXPECT_GT(drawn, kWidth * kHeight / 4) << variant << " " << path;
            EXPECT_EQ(hash, expected[variant][path])
                << "variant " << variant << " path " << path << ": 0x" << std::hex << hash;
        }
    }
}

}  // namespace
