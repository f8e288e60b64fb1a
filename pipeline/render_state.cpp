#include "pipeline/render_state.h"

uint16_t* rasterColorBuffer = nullptr;
uint16_t* rasterDepthBuffer = nullptr;
int rasterPitch = 0;

void SetRenderTarget(uint16_t* color, uint16_t* depth, int pitch, int /*height*/) {
    rasterColorBuffer = color;
    rasterDepthBuffer = depth;
    rasterPitch = pitch;
}

void SetDrawBuffers(uint16_t* color, uint16_t* depth) {
    rasterColorBuffer = color;
    rasterDepthBuffer = depth;
}
