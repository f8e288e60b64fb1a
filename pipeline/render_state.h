// The render target of the fixed-point pipeline: the colour and depth
// buffers the rasterizer writes into.
#pragma once

#include <cstdint>

extern uint16_t* rasterColorBuffer;
extern uint16_t* rasterDepthBuffer;
extern int rasterPitch;

// Colour buffer, depth buffer, row pitch in pixels and the target's height.
void SetRenderTarget(uint16_t* color, uint16_t* depth, int pitch, int height);

// New colour and depth buffers; the pitch stays.
void SetDrawBuffers(uint16_t* color, uint16_t* depth);
