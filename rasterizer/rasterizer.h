// The software rasterizer: projected points, lines and triangles become
// RGB565 pixels in the render target, with an optional 16-bit depth buffer.
//
// Every drawing routine exists once per shader variant (one template per
// family, the features as compile-time switches), so no inner loop tests a
// feature. The geometry stage installs one variant's routines at a time and
// calls them through member routine pointers.
#pragma once

#include <cstdint>

#include "pipeline/vertex_types.h"
#include "rasterizer/shader_variants.h"

namespace swr {

struct TriangleEdge;

class IRasterizer {
  public:
    virtual ~IRasterizer() = default;
    virtual int GetVaryingCount() = 0;
    virtual void SetClipRect(int x, int y, int w, int h) = 0;
    virtual void RasterizeTriangle(const PipelineVertex* a, const PipelineVertex* b,
                                   const PipelineVertex* c) = 0;
    virtual void RasterizeLine(const PipelineVertex* a, const PipelineVertex* b) = 0;
    virtual void RasterizePoint(const PipelineVertex* p) = 0;
};

// Clip rectangle, row mask and the selected point and line routines.
class RasterizerTemplateShaderBase : public IRasterizer {
  public:
    using PointRoutine = void (RasterizerTemplateShaderBase::*)(const PipelineVertex*);
    using LineRoutine = void (RasterizerTemplateShaderBase::*)(const PipelineVertex*,
                                                               const PipelineVertex*);

    // Pixels; left and top inclusive, right and bottom exclusive.
    int clipXMin = 0;
    int clipYMin = 0;
    int clipXMax = 0;
    int clipYMax = 0;
    // Row y is skipped when ((y + scanlineOffset) & scanlineMask) != 0.
    int scanlineOffset = 0;
    int scanlineMask = 0;
    int varyingCount = 0;
    LineRoutine lineRoutine = nullptr;
    PointRoutine pointRoutine = nullptr;

    // constexpr so that the shared instance is built before any static
    // constructor can reach it.
    constexpr RasterizerTemplateShaderBase() = default;

    int GetVaryingCount() override;
    void SetClipRect(int x, int y, int w, int h) override;
    void RasterizeLine(const PipelineVertex* a, const PipelineVertex* b) override;
    void RasterizePoint(const PipelineVertex* p) override;

#define SWR_DECLARE_POINT_AND_LINE(suffix, features, vertexSuffix) \
    void RasterizePoint##suffix(const PipelineVertex* p);          \
    void RasterizeLine##suffix(const PipelineVertex* a, const PipelineVertex* b);
    SHADER_VARIANTS(SWR_DECLARE_POINT_AND_LINE)
#undef SWR_DECLARE_POINT_AND_LINE

  private:
    template <int kFeatures>
    void DrawPoint(const PipelineVertex* p);
    template <int kFeatures>
    void DrawLine(const PipelineVertex* a, const PipelineVertex* b);
};

// Adds the triangle routines, drawn affinely or, for large triangles while
// perspectiveEnabled is set, through the perspective span routines.
class RasterizerSubdivAffine : public RasterizerTemplateShaderBase {
  public:
    using TriangleRoutine = void (RasterizerSubdivAffine::*)(const PipelineVertex*,
                                                             const PipelineVertex*,
                                                             const PipelineVertex*);

    TriangleRoutine triangleRoutine = nullptr;
    uint8_t perspectiveEnabled = 1;
    int perspectiveMinArea = 0;  // smallest doubled area for the perspective path

    constexpr RasterizerSubdivAffine() = default;

    void RasterizeTriangle(const PipelineVertex* a, const PipelineVertex* b,
                           const PipelineVertex* c) override;

#define SWR_DECLARE_TRIANGLE(suffix, features, vertexSuffix)                         \
    void RasterizeTriangle##suffix(const PipelineVertex* a, const PipelineVertex* b, \
                                   const PipelineVertex* c);
    SHADER_VARIANTS(SWR_DECLARE_TRIANGLE)
#undef SWR_DECLARE_TRIANGLE

  private:
    template <int kFeatures>
    void DrawTriangle(const PipelineVertex* a, const PipelineVertex* b, const PipelineVertex* c);
    template <int kFeatures, bool kPerspective>
    void DrawTriangleOnPath(const PipelineVertex* a, const PipelineVertex* b,
                            const PipelineVertex* c, int32_t doubledArea);
};

// Interpolated values of one triangle. Affine path: slot 0 is z, slot 1 + k
// varying k. Perspective path: slot 0 is 1/w, slot 1 is z, slot 2 + k
// varying k times 1/w.
constexpr int kTriangleValueSlots = 10;

struct TriangleGradients {
    int dx[kTriangleValueSlots];  // change per pixel to the right
    int dy[kTriangleValueSlots];  // change per row downwards
};

// A row of a triangle as its span routine reads it: the left edge's column
// and values on the row, and the right edge's column. The drawers step the
// edges themselves (x moves by floor(run / rise) per row, plus one on each
// carry of an exact error term) and fill these for each row.
struct TriangleEdge {
    int x;  // first column at or right of the edge on row y
    int y;
    int values[kTriangleValueSlots];  // at pixel (x, y)
    const TriangleGradients* gradients;
};

// One row of a triangle with perspective-correct values: columns left.x up
// to, not including, right.x, clipped to [clipXMin, clipXMax).
using SpanRoutine = void (*)(const TriangleEdge* left, const TriangleEdge* right, int clipXMin,
                             int clipXMax);

#define SWR_DECLARE_SPAN(suffix, features, vertexSuffix)                                          \
    void RasterizeSpan##suffix(const TriangleEdge* left, const TriangleEdge* right, int clipXMin, \
                               int clipXMax);
SHADER_VARIANTS(SWR_DECLARE_SPAN)
#undef SWR_DECLARE_SPAN

// quot := floor(num / den), rem := num - quot x den, so 0 <= rem < den, by
// shift and subtract. A den of 0 or below gives quot 0 and rem num.
void FloorDivMod(int num, int den, int* quot, int* rem);

}  // namespace swr
