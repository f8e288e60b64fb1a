/*
 * Records the requested sprite, even one outside the table, and binds that sprite's pixels, size
 * and key as the pipeline's texture, or unbinds it for an out-of-table index.
 */
#include "graphics2d/sprite_texture.h"

#include "graphics2d/device2d.h"
#include "pipeline/render_state.h"

int boundTextureSprite = -1;

void BindSpriteTexture(OpenGLLumiveil* device, int sprite, int, int) {
    boundTextureSprite = sprite;
    if (sprite < 0 || sprite >= kSpriteSlotCount) {  // past the table: no surface to bind
        BindTexture(nullptr, 0, 0);
        return;
    }
    const SpriteSurface& surface = device->sprites[sprite];
    BindTexture(surface.pixels, surface.width, surface.height);
    SetTextureKey(surface.keyColor, surface.hasKey != 0);
}
