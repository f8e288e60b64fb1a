// What the rasterizer draws into and samples: the colour and depth buffers
// with their row pitch, and the bound texture with its colour key. The
// pipeline's setters fill them; every drawer reads them for every pixel.
#pragma once

#include <cstdint>

extern uint16_t* rasterDepthBuffer;  // one value per pixel, same pitch as the colours
extern uint16_t* rasterColorBuffer;  // RGB565, the back page
extern int rasterPitch;              // pixels per row of both buffers
extern int rasterHeight;             // rows of the target; bounds the clip rectangle

extern uint16_t* boundTexturePixels;  // null: no texture
extern int boundTextureWidth;
extern int boundTextureHeight;
extern uint16_t textureKeyColor;
extern uint8_t textureKeyEnabled;
