/*
 * Implements ISAAC over the single global state. IsaacSeed stirs the seed into memory with Mix,
 * then IsaacInitFromResults scrambles results[] and then memory[] into memory[] through
 * ScrambleInto and runs one IsaacGenerate pass. Each IsaacGenerate pass rewrites all 256 memory
 * and results words and returns only results[0].
 */
#include "runtime/isaac.h"

IsaacState isaacState;

namespace {

constexpr uint32_t kGoldenRatio = 0x9E3779B9;

// ISAAC's eight-word mix.
void Mix(uint32_t w[8]) {
    w[0] ^= w[1] << 11, w[3] += w[0], w[1] += w[2];
    w[1] ^= w[2] >> 2, w[4] += w[1], w[2] += w[3];
    w[2] ^= w[3] << 8, w[5] += w[2], w[3] += w[4];
    w[3] ^= w[4] >> 16, w[6] += w[3], w[4] += w[5];
    w[4] ^= w[5] << 10, w[7] += w[4], w[5] += w[6];
    w[5] ^= w[6] >> 4, w[0] += w[5], w[6] += w[7];
    w[6] ^= w[7] << 8, w[1] += w[6], w[7] += w[0];
    w[7] ^= w[0] >> 9, w[2] += w[7], w[0] += w[1];
}

// Adds eight words of source to w, mixes, and stores w into memory, for each
// group of eight.
void ScrambleInto(uint32_t w[8], const uint32_t* source) {
    IsaacState& s = isaacState;
    for (int i = 0; i < 256; i += 8) {
        for (int k = 0; k < 8; ++k) w[k] += source[i + k];
        Mix(w);
        for (int k = 0; k < 8; ++k) s.memory[i + k] = w[k];
    }
}

}  // namespace

uint32_t IsaacGenerate() {
    IsaacState& s = isaacState;
    s.c += 1;
    s.b += s.c;
    for (int i = 0; i < 256; ++i) {
        uint32_t x = s.memory[i];
        switch (i & 3) {
            case 0:
                s.a ^= s.a << 13;
                break;
            case 1:
                s.a ^= s.a >> 6;
                break;
            case 2:
                s.a ^= s.a << 2;
                break;
            case 3:
                s.a ^= s.a >> 16;
                break;
        }
        // Adds the word half the table away, so word i is paired with word (i + 128) mod 256.
        s.a += s.memory[(i + 128) & 255];
        uint32_t y = s.memory[(x >> 2) & 255] + s.a + s.b;
        s.memory[i] = y;
        // Bits 10 to 17 of the freshly stored y pick the slot, so memory[i] must be written before
        // this lookup.
        s.b = s.memory[(y >> 10) & 255] + x;
        s.results[i] = s.b;
    }
    return s.results[0];
}

void IsaacInitFromResults(uint32_t words[8]) {
    for (int n = 0; n < 4; ++n) Mix(words);
    ScrambleInto(words, isaacState.results);
    ScrambleInto(words, isaacState.memory);
    IsaacGenerate();
    isaacState.count = 256;
}

void IsaacSeed(uint32_t seed) {
    IsaacState& s = isaacState;
    s.a = s.b = s.c = 0;
    uint32_t w[8];
    for (uint32_t& word : w) word = kGoldenRatio;
    for (int i = 0; i < 256; i += 8) {
        // Only w[0] takes the seed, once per group of eight, so the seed is added 32 times in all,
        // each followed by a Mix.
        w[0] += seed;
        Mix(w);
        for (int k = 0; k < 8; ++k) s.memory[i + k] = w[k];
    }
    IsaacInitFromResults(w);
}
