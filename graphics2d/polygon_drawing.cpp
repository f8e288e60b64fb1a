#include "graphics2d/polygon_drawing.h"

#include <cmath>

#include "graphics2d/device2d.h"
#include "graphics2d/sprite_texture.h"
#include "pipeline/display_list.h"

GrowList<PolyVertex> polyVertices;

namespace {
constexpr float kRadiansPerDegree = 0.0174532924f;

// The size record of the bound sprite, or null when no slot of the table is
// bound: the 3D commands may bind numbers the sprite table does not have.
const SpriteInfo* BoundSpriteInfo(const OpenGLLumiveil& device) {
    if (boundTextureSprite < 0 || boundTextureSprite >= kSpriteSlotCount) return nullptr;
    return &device.spriteInfo[boundTextureSprite];
}

// A corner of a cell quad as the pipeline reads it: x, y, u, v.
struct CellCorner {
    float x;
    float y;
    float u;
    float v;
};

// The texture rectangle of one animation cell, in the pipeline's texture
// coordinates (v grows upward from the bottom of the image).
struct CellTexture {
    float u0;
    float u1;
    float vBottom;
    float vTop;
};

// False when there is nothing to draw: no pixels, no cell size set, or a
// frame outside the strip. Without pixels the pipeline would fill the quad
// white rather than texture it.
bool TextureOfCell(const OpenGLLumiveil& device, int sprite, int frame, FrameCell& cell,
                   CellTexture& texture) {
    const SpriteInfo& info = device.spriteInfo[sprite];
    if (device.sprites[sprite].pixels == nullptr) return false;
    if (!CellOfFrame(info, frame, cell) || cell.height < 1) return false;
    float tw = info.textureWidth, th = info.textureHeight;
    texture.u0 = cell.left / tw;
    texture.u1 = texture.u0 + cell.width / tw;
    texture.vBottom = (info.height - (cell.top + cell.height)) / th;
    texture.vTop = texture.vBottom + cell.height / th;
    return true;
}

// Corners go top left, bottom left, bottom right, top right: counter-clockwise
// on the screen, the winding the draw area keeps.
void DrawCellQuad(OpenGLLumiveil& device, int sprite, const CellTexture& t, const float x[4],
                  const float y[4]) {
    const CellCorner quad[4] = {{x[0], y[0], t.u0, t.vTop},
                                {x[1], y[1], t.u0, t.vBottom},
                                {x[2], y[2], t.u1, t.vBottom},
                                {x[3], y[3], t.u1, t.vTop}};
    BindSpriteTexture(&device, sprite, -1, 0);
    DrawPrimitiveArray(kPrimitiveTriangleFan, 4, &quad[0].x, 0, 0, 1, 0, 0);
}
}  // namespace

void OpenGLLumiveil::BeginPolygon(int sprite) {
    BindSpriteTexture(this, sprite, -1, 0);
    polyVertices.Reserve(8);
    polyVertices.count = 0;
}

void OpenGLLumiveil::AddPolyVertex(int x, int y, float u, float v, uint32_t color) {
    PolyVertex vertex;
    vertex.x = static_cast<float>(x);
    vertex.y = static_cast<float>(y);
    // The program gives u and v in pixels of the sprite's image, v from its
    // top row.
    if (const SpriteInfo* info = BoundSpriteInfo(*this)) {
        u = u / info->textureWidth;
        v = (info->height - v) / info->textureHeight;
    }
    vertex.u = u;
    vertex.v = v;
    vertex.r = (color & 0xFF) / 255.0f;
    vertex.g = (color >> 8 & 0xFF) / 255.0f;
    vertex.b = (color >> 16 & 0xFF) / 255.0f;
    vertex.a = color == keyColor ? 0.0f : vertexAlpha;
    polyVertices.Append(vertex);
}

void OpenGLLumiveil::EndPolygon() {
    int textured = BoundSpriteInfo(*this) != nullptr ? 1 : 0;
    DrawPrimitiveArray(kPrimitiveTriangleFan, polyVertices.count,
                       reinterpret_cast<const float*>(polyVertices.items), 0, 0, textured, 1, 1);
}

void OpenGLLumiveil::DrawFrameRotated(int sprite, int frame, float x, float y, float angle,
                                      float zoom) {
    FrameCell cell;
    CellTexture texture;
    if (!TextureOfCell(*this, sprite, frame, cell, texture)) return;
    float cx = x + cell.width / 2, cy = y + cell.height / 2;
    float hw = cell.width * zoom * 0.5f, hh = cell.height * zoom * 0.5f;
    float c = std::cos(angle * kRadiansPerDegree), s = std::sin(angle * kRadiansPerDegree);
    const float cornerX[4] = {cx - hw * c - hh * s, cx - hw * c + hh * s, cx + hw * c + hh * s,
                              cx + hw * c - hh * s};
    const float cornerY[4] = {cy - hh * c + hw * s, cy + hh * c + hw * s, cy + hh * c - hw * s,
                              cy - hh * c - hw * s};
    float qx[4], qy[4];
    for (int i = 0; i < 4; ++i) {
        qx[i] = std::ceil(cornerX[i]);
        qy[i] = std::ceil(cornerY[i]);
    }
    DrawCellQuad(*this, sprite, texture, qx, qy);
}

void OpenGLLumiveil::DrawFrameStretched(int sprite, int frame, float x, float y, float width,
                                        float height) {
    FrameCell cell;
    CellTexture texture;
    if (!TextureOfCell(*this, sprite, frame, cell, texture)) return;
    float x0 = std::ceil(x), y0 = std::ceil(y);
    float x1 = x0 + std::ceil(width) + 0.1f, y1 = y0 + std::ceil(height) + 0.1f;
    const float qx[4] = {x0, x0, x1, x1}, qy[4] = {y0, y1, y1, y0};
    DrawCellQuad(*this, sprite, texture, qx, qy);
}
