// The per-pixel rules that every drawer shares: depth test and write, texel
// fetch with colour key, and the RGB565 colour of the variant. Points, line
// steps, triangle rows and perspective spans all end here, so one variant
// shades a pixel identically whichever primitive reaches it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rasterizer/raster_target.h"
#include "rasterizer/shader_variants.h"

namespace swr {

// Where a variant keeps its varyings: u, v, then r, g, b, then light, each
// only when the variant has the feature.
template <int kFeatures>
struct VaryingLayout {
    static constexpr bool kTex = (kFeatures & kFeatureTex) != 0;
    static constexpr bool kColor = (kFeatures & kFeatureColor) != 0;
    static constexpr bool kLit = (kFeatures & kFeatureLit) != 0;
    static constexpr bool kDepth = (kFeatures & kFeatureDepth) != 0;
    static constexpr int kCount = VaryingCountOf(kFeatures);
    static constexpr int kColorAt = kTex ? 2 : 0;
    static constexpr int kLightAt = kColorAt + (kColor ? 3 : 0);
};

// The integer part of the light, limited to 0 .. 255.
inline uint32_t LightIntensity(int32_t light) {
    int32_t e = light >> 16;
    return static_cast<uint32_t>(e < 0 ? 0 : e > 255 ? 255 : e);
}

// Fields are added without masks: a factor above 1.0 carries into the
// next field up, as the handheld's code does.
inline uint16_t PackFields(uint32_t red, uint32_t green, uint32_t blue) {
    return static_cast<uint16_t>((red << 11) + (green << 5) + blue);
}

template <int kFeatures>
uint16_t PixelColor(uint16_t texel, const int32_t* varyings) {
    using L = VaryingLayout<kFeatures>;
    if constexpr (!L::kTex && !L::kColor && !L::kLit) {
        return 0xFFFF;
    } else if constexpr (L::kTex && !L::kColor) {
        return texel;  // TexLit carries its light without applying it
    } else if constexpr (!L::kTex && !L::kColor) {
        uint32_t f = LightIntensity(varyings[L::kLightAt]) * 255;
        return PackFields((f * 32) >> 16, f >> 10, (f * 32) >> 16);
    } else {
        // Each field's base is the texel's field widened to 8 bits, or full
        // 255 without a texture; the colour factors scale it.
        uint32_t baseR = L::kTex ? (uint32_t{texel} >> 11) << 3 : 255;
        uint32_t baseG = L::kTex ? ((uint32_t{texel} >> 5) & 63) << 2 : 255;
        uint32_t baseB = L::kTex ? (uint32_t{texel} & 31) << 3 : 255;
        uint32_t r = static_cast<uint32_t>(varyings[L::kColorAt]);
        uint32_t g = static_cast<uint32_t>(varyings[L::kColorAt + 1]);
        uint32_t b = static_cast<uint32_t>(varyings[L::kColorAt + 2]);
        if constexpr (L::kLit) {
            uint32_t e = LightIntensity(varyings[L::kLightAt]);
            return PackFields((e * ((r * baseR) >> 16)) >> 11, (e * ((g * baseG) >> 16)) >> 10,
                              (e * ((b * baseB) >> 16)) >> 11);
        } else {
            return PackFields((r * baseR) >> 19, (g * baseG) >> 18, (b * baseB) >> 19);
        }
    }
}

// The render state a pixel reads, taken from the globals once per primitive
// or row rather than once per pixel (a colour store could alias the key
// colour, so the compiler would have to read it again after every pixel).
template <int kFeatures>
class PixelShader {
  public:
    static constexpr uint32_t kNoKey = 0x10000;  // equal to no texel

    PixelShader()
        : color(rasterColorBuffer),
          depth(rasterDepthBuffer),
          texels(boundTexturePixels),
          width(static_cast<uint32_t>(boundTextureWidth)),
          lastColumn(width - 1),
          lastRow(static_cast<uint32_t>(boundTextureHeight) - 1),
          key(textureKeyEnabled != 0 ? uint32_t{textureKeyColor} : kNoKey) {}

    // Only the fractional 16 bits of u and v count, so any value addresses
    // a texel inside the texture; v grows upward (v = 0 is the last row).
    uint16_t Texel(int32_t u, int32_t v) const {
        uint32_t col = (lastColumn * (static_cast<uint32_t>(u) & 0xFFFF)) >> 16;
        uint32_t row = lastRow - ((lastRow * (static_cast<uint32_t>(v) & 0xFFFF)) >> 16);
        return texels[size_t{row} * width + col];
    }

    // Shades the pixel at index (the same in both buffers). The depth is
    // written before the key test, so a keyed texel still hides what lies
    // behind it.
    void Shade(ptrdiff_t index, uint32_t z, const int32_t* varyings) const {
        using L = VaryingLayout<kFeatures>;
        if constexpr (L::kDepth) {
            uint16_t d = static_cast<uint16_t>(z >> 16);
            if (depth[index] < d) return;
            depth[index] = d;
        }
        uint16_t texel = 0;
        if constexpr (L::kTex) {
            texel = Texel(varyings[0], varyings[1]);
            if (texel == key) return;
        }
        color[index] = PixelColor<kFeatures>(texel, varyings);
    }

  private:
    uint16_t* color;
    uint16_t* depth;
    const uint16_t* texels;
    uint32_t width;
    uint32_t lastColumn;
    uint32_t lastRow;
    uint32_t key;  // kNoKey when keying is off
};

template <int kFeatures>
inline void ShadePixel(int index, uint32_t z, const int32_t* varyings) {
    PixelShader<kFeatures>().Shade(index, z, varyings);
}

// Without a target (or a texture for a texture variant, or a depth buffer
// for a depth variant) a primitive draws nothing rather than write or read
// through a null pointer.
template <int kFeatures>
inline bool CanShade() {
    using L = VaryingLayout<kFeatures>;
    return rasterColorBuffer != nullptr && (!L::kTex || boundTexturePixels != nullptr) &&
           (!L::kDepth || rasterDepthBuffer != nullptr);
}

}  // namespace swr
