// Making a sprite's surface the pipeline's texture.
#pragma once

class OpenGLLumiveil;

// The sprite whose surface is the pipeline's texture; negative for none.
extern int boundTextureSprite;

// A negative sprite unbinds the texture. The second sprite and the mode are
// accepted for the 3D commands and not used.
void BindSpriteTexture(OpenGLLumiveil* device, int sprite, int secondSprite, int mode);
