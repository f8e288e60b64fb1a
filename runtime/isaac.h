// The ISAAC random number generator (256-word state) behind RANDOMINT.
//
// Start-up seeds it once from the millisecond clock; each RANDOMINT runs one
// whole generation pass and uses only its first word.
#pragma once

#include <cstdint>

struct IsaacState {
    int count;  // 256 after seeding; kept for the record's layout only
    uint32_t results[256];
    uint32_t memory[256];
    uint32_t a;  // accumulator
    uint32_t b;  // last result
    uint32_t c;  // pass counter
};

extern IsaacState isaacState;

// Fills the state from seed: the seed is first stirred into memory, then
// ISAAC's own initialisation runs on top of it with the results words left
// by the previous seeding or pass (all zero at start-up) as its seed words.
void IsaacSeed(uint32_t seed);

// One generation pass; returns results[0].
uint32_t IsaacGenerate();

// ISAAC's own initialisation with results[] as the seed words: starting from
// the eight mixing words given, it scrambles results[] and then memory[] into
// memory[], runs one pass and sets count. With a zeroed state and eight words
// of 0x9E3779B9 this is the published generator's initialisation.
void IsaacInitFromResults(uint32_t words[8]);
