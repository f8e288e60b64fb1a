// Textured, depth-tested triangles at 320 x 240 through the display-list path
// as the 3D commands drive it (perspective projection, depth test, no
// culling, a recorded list drawn under a pushed model matrix), beside OSMesa
// doing the same work with GL 1.x fixed function: the same viewport,
// projection, vertices, 64 x 64 RGB565 texture (nearest, repeat, replace),
// depth test and a GL display list. Triangles of about 10, 1,000 and 76,800
// pixels (the last covers the whole screen and is clipped).
//
// OSMesa's llvmpipe driver rasterizes on worker threads unless told
// otherwise; the engine draws on the calling thread alone, so
// LP_NUM_THREADS defaults to 0 here (llvmpipe then rasterizes on the calling
// thread; set it beforehand to compare with workers). Times are wall-clock.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pipeline/render_state.h"

namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr float kFovDegrees = 60, kNear = 1, kFar = 100, kDistance = 10;
constexpr int kTextureSize = 64;
constexpr int kFloats = 12;  // x, y, z, nx, ny, nz, u, v, r, g, b, a

struct TriangleSet {
    const char* name;
    int pixels;     // about, per triangle
    int triangles;  // per list
};
constexpr TriangleSet kSets[] = {{"10px", 10, 2000}, {"1000px", 1000, 200}, {"76800px", 76800, 8}};

// A screen point (pixels, y down) as a world point on the plane kDistance
// in front of the camera, which looks down -z from the origin.
void WorldPoint(float px, float py, float* out) {
    float halfHeight = kDistance * std::tan(kFovDegrees * 3.14159265f / 360);
    float halfWidth = halfHeight * kWidth / kHeight;
    out[0] = (px / (kWidth / 2.0f) - 1) * halfWidth;
    out[1] = (1 - py / (kHeight / 2.0f)) * halfHeight;
    out[2] = -kDistance;
}

// Right triangles of the set's area, counter-clockwise on the screen, spread
// over the page; the largest covers it all.
std::vector<float> Triangles(const TriangleSet& set) {
    std::vector<float> data;
    float leg = std::sqrt(2.0f * static_cast<float>(set.pixels));
    for (int t = 0; t < set.triangles; ++t) {
        float x = 0, y = 0, w = 2 * kWidth, h = 2 * kHeight;
        if (set.pixels < kWidth * kHeight) {
            x = static_cast<float>((t * 37) % static_cast<int>(kWidth - leg));
            y = static_cast<float>((t * 23) % static_cast<int>(kHeight - leg));
            w = h = leg;
        }
        const float corners[3][4] = {{x, y, 0, 1}, {x, y + h, 0, 0}, {x + w, y, 1, 1}};
        for (const auto& c : corners) {
            float record[kFloats] = {0, 0, 0, 0, 0, 1, c[2], c[3], 1, 1, 1, 1};
            WorldPoint(c[0], c[1], record);
            data.insert(data.end(), record, record + kFloats);
        }
    }
    return data;
}

std::vector<uint16_t>& Texture() {
    static std::vector<uint16_t> texels;
    if (texels.empty()) {
        for (int y = 0; y < kTextureSize; ++y)
            for (int x = 0; x < kTextureSize; ++x)
                texels.push_back(static_cast<uint16_t>(((x * 4) << 11) | ((y * 4) << 5) | 9));
    }
    return texels;
}

void Count(benchmark::State& state, const TriangleSet& set) {
    state.SetItemsProcessed(state.iterations() * set.triangles);
    state.counters["pixels"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * set.triangles * set.pixels,
                           benchmark::Counter::kIsRate);
}

void EngineTriangles(benchmark::State& state, const TriangleSet& set) {
    static std::vector<uint16_t> color(kWidth * kHeight), depth(kWidth * kHeight, 0xFFFF);
    InitRenderState();
    SetRenderTarget(color.data(), depth.data(), kWidth, kHeight);
    SetRenderViewport(0, 0, kWidth, kHeight);
    SetPerspectiveProjection(kFovDegrees, static_cast<float>(kWidth) / kHeight, kNear, kFar);
    SetDepthTest(1);
    SetCullFace(0);
    LoadLookAtMatrix(0, 0, 0, 0, 0, -1, 0, 1, 0);
    BindTexture(Texture().data(), kTextureSize, kTextureSize);
    std::vector<float> data = Triangles(set);
    int list = ReserveDisplayLists(1);
    BeginDisplayList(list);
    DrawPrimitiveArray(kPrimitiveTriangleList, set.triangles * 3, data.data(), 1, 1, 1, 0, 1);
    EndDisplayList();
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (auto _ : state) {
        PushMatrix();
        MultiplyMatrix(identity);
        DrawDisplayLists(list, 1);
        PopMatrix();
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(color[kWidth * kHeight / 2]);
    Count(state, set);
}

void OsMesaTriangles(benchmark::State& state, const TriangleSet& set) {
    static std::vector<uint16_t> color(kWidth * kHeight);
    static OSMesaContext context = nullptr;
    if (context == nullptr) {
        context = OSMesaCreateContextExt(OSMESA_RGB_565, 16, 0, 0, nullptr);
        if (context == nullptr ||
            !OSMesaMakeCurrent(context, color.data(), GL_UNSIGNED_SHORT_5_6_5, kWidth, kHeight)) {
            state.SkipWithError("no OSMesa context");
            return;
        }
        std::printf("OSMesa renderer: %s\n", glGetString(GL_RENDERER));
        std::fflush(stdout);
    }
    glViewport(0, 0, kWidth, kHeight);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    double top = kNear * std::tan(kFovDegrees * 3.14159265358979 / 360);
    double right = top * kWidth / kHeight;
    glFrustum(-right, right, -top, top, kNear, kFar);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DITHER);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    static GLuint texture = 0;
    if (texture == 0) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, kTextureSize, kTextureSize, 0, GL_RGB,
                     GL_UNSIGNED_SHORT_5_6_5, Texture().data());
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);

    std::vector<float> data = Triangles(set);
    GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glBegin(GL_TRIANGLES);
    for (size_t i = 0; i < data.size(); i += kFloats) {
        glTexCoord2f(data[i + 6], data[i + 7]);
        glVertex3f(data[i], data[i + 1], data[i + 2]);
    }
    glEnd();
    glEndList();
    for (auto _ : state) {
        glPushMatrix();
        glCallList(list);
        glPopMatrix();
        glFinish();
    }
    glDeleteLists(list, 1);
    benchmark::DoNotOptimize(color[kWidth * kHeight / 2]);
    Count(state, set);
}

[[maybe_unused]] const int registered = [] {
    setenv("LP_NUM_THREADS", "0", 0);
    for (const TriangleSet& set : kSets) {
        benchmark::RegisterBenchmark((std::string("EngineTriangles/") + set.name).c_str(),
                                     EngineTriangles, set)
            ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("OsMesaTriangles/") + set.name).c_str(),
                                     OsMesaTriangles, set)
            ->UseRealTime();
    }
    return 0;
}();

}  // namespace
