// The pipeline's front end: one set of global render state that the 2D and
// 3D devices drive like an immediate-mode graphics library. The setters only
// record values; drawing reads them, and the rasterizer reads the buffers,
// texture and key they set (raster_target.h) for every pixel.
#pragma once

#include <cstdint>

#include "pipeline/display_list.h"
#include "pipeline/fixed_math.h"
#include "pipeline/geometry_pipeline.h"
#include "rasterizer/raster_target.h"
#include "rasterizer/rasterizer.h"
#include "runtime/grow_list.h"

constexpr int kModelviewStackSize = 16;
constexpr uint16_t kDefaultTextureKey = 0xF810;  // red 255, green 0, blue 128
constexpr int kFaceFront = 1028;
constexpr int kFaceBack = 1029;

extern swr::RasterizerSubdivAffine sharedRasterizer;
extern GeometryPipeline sharedPipeline;  // bound to sharedRasterizer

// Zero, not identities, until a projection setter or LoadIdentity runs.
extern FixedMatrix projectionMatrix;
extern FixedMatrix modelviewStack[kModelviewStackSize];
extern int modelviewDepth;  // index of the top
extern FixedMatrix combinedMatrix;

extern int lightDirection[3];
extern int lightingEnabled;
extern int depthTestEnabled;
extern int currentDisplayList;  // the list being recorded, -1 for none
extern GrowList<DisplayList> displayLists;

// Called once by the screen driver with the back page, its depth buffer,
// the row pitch and the number of rows. Also drops every display list.
void SetRenderTarget(uint16_t* color, uint16_t* depth, int pitch, int height);
// After every page flip; the pitch stays.
void SetDrawBuffers(uint16_t* color, uint16_t* depth);
void SetTextureKey(uint16_t key, bool enabled);
// Null pixels, or a width or height below 1, bind no texture.
void BindTexture(uint16_t* texels, int width, int height);
void SetDepthTest(int enable);
// kFaceFront culls clockwise triangles, kFaceBack counter-clockwise ones,
// anything else none.
void SetCullFace(int face);

void LoadIdentity();
void PushMatrix();  // full at depth 15: nothing changes
void PopMatrix();   // at depth 0 nothing changes
// m is column-major; the top becomes top x m.
void MultiplyMatrix(const float m[16]);
void LoadLookAtMatrix(float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
                      float targetZ, float upX, float upY, float upZ);

void SetOrthoProjection(int left, int right, int bottom, int top, float near, float far);
void SetFrustumProjection(float left, float right, float bottom, float top, float near, float far);
void SetPerspectiveProjection(float fovyDegrees, float aspect, float near, float far);

// Viewport transform as given; the rasterizer's clip rectangle is the
// viewport limited to the render target.
void SetRenderViewport(int x, int y, int w, int h);

// Program load (once per process; later calls do nothing) and its exit
// handler.
void InitRenderState();
void DestroyRenderState();
