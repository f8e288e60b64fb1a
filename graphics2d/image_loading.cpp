/*
 * Fills the 2D device's sprite slots, screen slots and fonts from image files. LoadPicture is the
 * one decoding path: it empties the target surface, decodes with ReadImageFile (the BMP reader,
 * then the PNG reader only when that answers 0), gives the RGBA pixels and key colour to
 * SurfaceFromImage and frees the decoded image. The program commands resolve the name in place
 * before calling the device loaders, and LoadSpriteFile records the picture's size in spriteInfo,
 * so a width of 0 there marks a sprite that did not load.
 */
#include "graphics2d/image_loading.h"

#include <cstdio>

#include "frame/archive.h"
#include "frame/gp2x/screen_driver.h"
#include "frame/truncate.h"
#include "graphics2d/bitmap_font.h"
#include "graphics2d/device2d.h"
#include "graphics2d/draw_commands.h"
#include "graphics2d/image_files.h"

namespace {
// Decodes the file into surface; the width and height of the picture, 0 x 0
// when no reader took it. The decoded pixels never outlive the call.
struct Picture {
    int width;
    int height;
};

Picture LoadPicture(SpriteSurface& surface, const char* path, int32_t key, PixelRect* rect) {
    surface.ReleaseSurface();
    RgbaImage image;
    Picture picture{0, 0};
    // A reader that answers 1 with an empty image counts as a failure, so callers only need to
    // test the width.
    if (ReadImageFile(image, path, key) != 0 && image.width != 0 && image.height != 0) {
        surface.SurfaceFromImage(image, static_cast<uint32_t>(key), rect);
        picture = Picture{image.width, image.height};
    }
    // Runs on both paths, so pixels a failed reader left behind are freed as well.
    FreeImage(image);
    return picture;
}

// Both sprite loaders: the slot is empty whatever happens next.
void LoadSpriteCommand(RuntimeString& file, double sprite, uint32_t key, bool say) {
    // A negative slot means the number is outside the table: nothing happens, not even the
    // deletion.
    int s = SpriteSlot(sprite);
    if (s < 0) return;
    device2D->DeleteSprite(s);
    if (ResolveInPlace(file) == 0) {
        if (say) std::printf("LOADSPRITE: failed to open file: %s\n", file.GetCString());
        return;
    }
    device2D->LoadSpriteFile(s, file.GetCString(), key);
}

}  // namespace

void NoBackground() {
    device2D->FreeScreenSlot(0);
    screenDriver.ClearBackPage();
}

int ReadImageFile(RgbaImage& image, const char* path, int32_t key) {
    return ReadBmpFile(image, path, key) != 0 || ReadPngImage(image, path, key) != 0 ? 1 : 0;
}

void SpriteSurface::LoadSurfaceFile(const char* file, uint32_t key, PixelRect* rect) {
    LoadPicture(*this, file, static_cast<int32_t>(key), rect);
}

int OpenGLLumiveil::LoadSpriteFile(int sprite, const char* path, uint32_t key) {
    DeleteSprite(sprite);
    Picture picture = LoadPicture(sprites[sprite], path, static_cast<int32_t>(key), nullptr);
    if (picture.width == 0) return 0;
    SpriteInfo& info = spriteInfo[sprite];
    // A loaded picture fills its texture exactly, unlike an off-screen target's, so the visible
    // size and the texture size are set alike.
    info.width = info.textureWidth = static_cast<int16_t>(picture.width);
    info.height = info.textureHeight = static_cast<int16_t>(picture.height);
    return 1;
}

int OpenGLLumiveil::LoadScreenSlot(int n, const char* path) {
    // Screen slots load with kNoKey, so no pixel of a background turns transparent.
    return LoadPicture(screens[n], path, kNoKey, nullptr).width != 0 ? 1 : 0;
}

void LOADSPRITE(RuntimeString& file, double sprite) {
    LoadSpriteCommand(file, sprite, device2D->keyColor, true);
}

void LOADSPRITESILENT(RuntimeString& file, double sprite) {
    LoadSpriteCommand(file, sprite, kDefaultKeyColor, false);
}

void LOADFRAMESTRIP(const RuntimeString& file, double sprite, double frameWidth,
                    double frameHeight) {
    int s = SpriteSlot(sprite);
    if (s < 0) return;
    // LOADSPRITE rewrites its argument with the resolved path; the copy leaves the caller's const
    // string as it was.
    RuntimeString copy(file);
    LOADSPRITE(copy, sprite);
    // The width is above 0 only when the load succeeded, so a failed load never gets a cell size.
    if (device2D->MeasureSprite(s).width > 0)
        device2D->SetFrameSize(s, TruncateToInt(frameWidth), TruncateToInt(frameHeight));
}

void READFONT(RuntimeString& file, double n) {
    SELECTFONT(n);
    // ReadFontFile runs only when the name resolved; a failure at either step falls back to the
    // built-in font in the same slot.
    if (ResolveInPlace(file) == 0 || device2D->ReadFontFile(currentFont, file.GetCString()) == 0)
        LoadDefaultFont(*device2D, currentFont);
}

void LOADBACKGROUND(RuntimeString& file) {
    std::puts("Loadbmp");
    std::puts("Shoeboxing");
    if (ResolveInPlace(file) == 0) {
        std::puts("failed");
        NoBackground();
        return;
    }
    std::puts("OK?");
    // A loaded picture is shown at once; a failed load leaves no background rather than an older
    // one.
    if (device2D->LoadScreenSlot(0, file.GetCString()) != 0)
        device2D->DrawScreenSlot(0);
    else
        NoBackground();
}
