#include "pipeline/geometry_pipeline.h"

// The per-vertex work (transform through the vertex cache, varyings, queue
// and flush) arrives with the clipping stage; until then a selected vertex
// routine takes nothing from the stream.
template <int kFeatures>
void GeometryPipeline::ProcessVerticesOf(int, const int*) {}

#define DEFINE_VERTEX_ROUTINE(suffix, features)                                     \
    void GeometryPipeline::ProcessVertices##suffix(int count, const int* indices) { \
        ProcessVerticesOf<features>(count, indices);                                \
    }
VERTEX_FEATURE_SETS(DEFINE_VERTEX_ROUTINE)
#undef DEFINE_VERTEX_ROUTINE
