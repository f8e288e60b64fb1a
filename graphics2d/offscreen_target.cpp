// Off-screen targets. The device has no drawing surfaces of its own, so a
// target borrows the top-left corner of the back page: selecting it saves
// that corner into kScratchSprite, clears it to the key colour and shows the
// target's picture there; ending it captures the corner into the target's
// sprite and puts the saved screen back. A target never outlives its frame.
#include <cstdint>
#include <vector>

#include "frame/gp2x/hardware.h"
#include "frame/gp2x/screen_driver.h"
#include "graphics2d/device2d.h"
#include "graphics2d/rgba_image.h"

namespace {
// The texture side of a target: the smallest power of two not below side,
// and at least 2.
int64_t TextureSide(int side) {
    int64_t p = 2;
    while (p < side) p *= 2;
    return p;
}

// The largest texture side that a sprite record keeps in 16 bits.
constexpr int64_t kMaxTextureSide = 16384;

// The page work of selecting and ending a target is copying, not drawing:
// it happens opaquely whatever blending the program has set.
class OpaqueWhile {
  public:
    OpaqueWhile() : saved_(static_cast<int16_t>(screenDriver.plotAlpha)) {
        screenDriver.SetPlotAlpha(0);
    }
    ~OpaqueWhile() { screenDriver.SetPlotAlpha(saved_); }
    OpaqueWhile(const OpaqueWhile&) = delete;
    OpaqueWhile& operator=(const OpaqueWhile&) = delete;

  private:
    int16_t saved_;
};
}  // namespace

void OpenGLLumiveil::CreateOffscreenTarget(int n, int sprite, int w, int h) {
    if (static_cast<unsigned>(n) >= kOffscreenTargetCount) return;
    // A side below 1 would make the draw area the whole screen while the
    // target is selected, and a huge one could never be a surface.
    if (w < 1 || h < 1) return;
    int64_t pw = TextureSide(w), ph = TextureSide(h);
    if (pw > kMaxTextureSide || ph > kMaxTextureSide || pw * ph * 2 > kUpperPhysicalSize) return;
    DeleteSprite(sprite);
    // A fully transparent picture: every pixel the key, every row keyed.
    std::vector<uint8_t> blank(static_cast<size_t>(pw * ph * 4), 0);
    RgbaImage image;
    image.width = static_cast<int>(pw);
    image.height = static_cast<int>(ph);
    image.data = blank.data();
    image.capacity = static_cast<int>(blank.size());
    sprites[sprite].SurfaceFromImage(image, keyColor, nullptr);
    image.data = nullptr;
    offscreenTargets[n].spriteIndex = sprite;
    SpriteInfo& info = spriteInfo[sprite];
    info.width = static_cast<int16_t>(w);
    info.height = static_cast<int16_t>(h);
    info.textureWidth = static_cast<int16_t>(pw);
    info.textureHeight = static_cast<int16_t>(ph);
}

void OpenGLLumiveil::SelectOffscreenTarget(int n) {
    if (static_cast<unsigned>(n) >= kOffscreenTargetCount) return;
    int sprite = offscreenTargets[n].spriteIndex;
    // A sprite deleted since (or never made) has no area to borrow.
    int w = spriteInfo[sprite].width, h = spriteInfo[sprite].height;
    if (w < 1 || h < 1) return;
    if (currentTarget >= 0) RestoreMainScreen();
    currentTarget = n;
    SetDrawArea(0, 0, w, h);
    CaptureSprite(kScratchSprite, 0, 0, w, h);
    OpaqueWhile opaque;
    FillBox(0, 0, static_cast<float>(w), static_cast<float>(h), keyColor);
    BlitSprite(sprite, 0, 0);
}

void OpenGLLumiveil::RestoreMainScreen() {
    if (currentTarget >= 0 && currentTarget < kOffscreenTargetCount) {
        int sprite = offscreenTargets[currentTarget].spriteIndex;
        const SpriteInfo& info = spriteInfo[sprite];
        CaptureSprite(sprite, 0, 0, info.width, info.height);
        OpaqueWhile opaque;
        FillBox(0, 0, info.textureWidth, info.textureHeight, 0);
        // The saved screen comes back whole: its pixels that happen to equal
        // the key colour are screen, not holes.
        SpriteSurface& saved = sprites[kScratchSprite];
        saved.hasKey = 0;
        BlitSprite(kScratchSprite, 0, 0);
    }
    SetDrawArea(0, 0, 0, 0);
    currentTarget = -1;
}
