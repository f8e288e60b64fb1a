/*
 * Defines the target and texture globals, null or zero until the pipeline's setters fill them.
 */
#include "rasterizer/raster_target.h"

uint16_t* rasterDepthBuffer = nullptr;
uint16_t* rasterColorBuffer = nullptr;
int rasterPitch = 0;
int rasterHeight = 0;

uint16_t* boundTexturePixels = nullptr;
int boundTextureWidth = 0;
int boundTextureHeight = 0;
uint16_t textureKeyColor = 0;
uint8_t textureKeyEnabled = 0;
