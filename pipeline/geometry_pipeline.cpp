/*
 * Stores the stream, viewport, depth-range and cull settings on the pipeline.
 */
#include "pipeline/geometry_pipeline.h"

#include "pipeline/fixed_math.h"

void GeometryPipeline::SetVertexStream(int index, int stride, const void* base) {
    streams[index].stride = stride;
    streams[index].base = base;
}

void GeometryPipeline::SetViewportTransform(int x, int y, int w, int h) {
    // Integer halving: w = 7 gives halfWidth 3 and a centre of x + 3 in 16.16.
    halfWidth = w / 2;
    halfHeight = h / 2;
    centerX = IntToFixed(x + halfWidth);
    centerY = IntToFixed(y + halfHeight);
}

void GeometryPipeline::SetDepthRange(int near, int far) {
    depthCenter = (near + far) / 2;
    depthHalfRange = (far - near) / 2;
}

void GeometryPipeline::SetCullMode(int newMode) {
    cullMode = newMode;
}
