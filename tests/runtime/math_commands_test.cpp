#include "runtime/math_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "runtime/isaac.h"

namespace {

uint64_t Bits(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

TEST(MathCommands, DegreeConstantsAreTheExactDoubles) {
    EXPECT_EQ(Bits(kDegreesToRadians), 0x3F91DF46A2529D39u);
    EXPECT_EQ(Bits(kRadiansToDegrees), 0x404CA5DC1A63C1F8u);
}

TEST(MathCommands, TrigonometryInDegreesGivesTheExactDoubles) {
    struct Case {
        double (*command)(double);
        double x;
        double expected;
    };
    const Case cases[] = {
        {SINEDEG, 30, 0.49999999999999994},
        {COSINEDEG, 60, 0.5000000000000001},
        {TANGENTDEG, 45, 0.9999999999999999},
        {ARCSINEDEG, 0.5, 30.000000000000004},
        {ARCSINEDEG, 1.5, 90},
        {ARCSINEDEG, 1, 90},
        {ARCSINEDEG, -1, -90},
        {ARCSINEDEG, -7, -90},
        {ARCCOSINEDEG, -2, 180},
        {ARCCOSINEDEG, 1, 0},
        {ARCCOSINEDEG, 0, 90},
        {SQUAREROOT, 2, 1.4142135623730951},
    };
    for (const Case& c : cases) EXPECT_EQ(c.command(c.x), c.expected) << c.x;
    EXPECT_EQ(ARCTANDEG(1, 1), 45);
    EXPECT_EQ(ARCTANDEG(0, -1), 180);
    EXPECT_EQ(POWER(2, 10), 1024);
    EXPECT_EQ(POWER(2, -1), 0.5);
    EXPECT_TRUE(std::isnan(SQUAREROOT(-1)));
    EXPECT_TRUE(std::isnan(ARCSINEDEG(NAN)));
}

TEST(MathCommands, AbsoluteKeepsNegativeZero) {
    EXPECT_EQ(ABSOLUTE(-2.5), 2.5);
    EXPECT_EQ(ABSOLUTE(3), 3);
    EXPECT_EQ(Bits(ABSOLUTE(-0.0)), Bits(-0.0));
    EXPECT_EQ(ABSOLUTE(-INFINITY), INFINITY);
}

TEST(MathCommands, IntRemainder) {
    const double cases[][3] = {
        {7, 3, 1},
        {-7, 3, -1},
        {7, -3, 1},
        {-7, -3, -1},
        {7, 0, 0},
        {7, 0.5, 0},
        {7.9, 2.5, 1},
        {-2147483648.0, -1, 0},
        {-2147483648.0, -1.5, 0},
        {1e10, 7, 1},
        {-1e10, 2147483647, -1},
        {5, NAN, 0},
        {NAN, 5, 0},
        {2147483647, -2147483648.0, 2147483647},
    };
    for (const auto& c : cases) EXPECT_EQ(INTREMAINDER(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST(MathCommands, BoxesOverlap) {
    const double cases[][9] = {
        {0, 0, 10, 10, 10, 0, 5, 5, 1},        {0, 0, 10, 10, 11, 0, 5, 5, 0},
        {10, 10, -10, -10, 0, 0, 5, 5, 1},     {0, 0, 10, 10, 0, 10, 5, 5, 1},
        {0, 0, 10, 10, 0, 10.5, 5, 5, 0},      {0, 0, 10, 10, 2, 2, 1, 1, 1},
        {0, 0, 10, 10, 12, 12, -1.5, -1.5, 0}, {0, 0, 10, 10, 12, 12, -2, -2, 1},
        {0, 0, 0, 0, 0, 0, 0, 0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BOXESOVERLAP(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]), c[8])
            << c[0] << "," << c[1] << "," << c[2] << "," << c[3] << " / " << c[4] << "," << c[5]
            << "," << c[6] << "," << c[7];
}

// ISAAC's own initialisation from a zeroed state, as the published generator
// does it.
void InitLikeTheReference() {
    isaacState = IsaacState{};
    uint32_t words[8];
    for (uint32_t& w : words) w = 0x9E3779B9;
    IsaacInitFromResults(words);
}

// The stream of Debian's Math::Random::ISAAC for the all-zero seed. It hands
// out each pass's results from the last word to the first.
std::vector<uint32_t> PerlIsaacWords(int count) {
    std::vector<uint32_t> words;
    char command[200];
    std::snprintf(command, sizeof command,
                  "perl -MMath::Random::ISAAC -e "
                  "'$r = Math::Random::ISAAC->new(); print $r->irand, \"\\n\" for 1..%d'",
                  count);
    FILE* pipe = popen(command, "r");
    if (pipe == nullptr) return words;
    unsigned long word;
    while (std::fscanf(pipe, "%lu", &word) == 1) words.push_back(static_cast<uint32_t>(word));
    pclose(pipe);
    return words;
}

TEST(Isaac, MatchesThePublishedStream) {
    const int kPasses = 4;
    std::vector<uint32_t> perl = PerlIsaacWords(256 * kPasses);
    ASSERT_EQ(perl.size(), 256u * kPasses) << "Math::Random::ISAAC (libmath-random-isaac-perl)";

    InitLikeTheReference();
    EXPECT_EQ(isaacState.count, 256);
    for (int pass = 0; pass < kPasses; ++pass) {
        if (pass > 0) {
            EXPECT_EQ(IsaacGenerate(), isaacState.results[0]);
        }
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(isaacState.results[i], perl[256 * pass + 255 - i])
                << "pass " << pass << " word " << i;
    }

    // The first words of the published test vector, the pass after seeding.
    InitLikeTheReference();
    EXPECT_EQ(IsaacGenerate(), 0xf650e4c8u);
    EXPECT_EQ(isaacState.results[1], 0xe448e96du);
}

// Seeding as at start-up: on a state that has never run.
void SeedFresh(uint32_t seed) {
    isaacState = IsaacState{};
    IsaacSeed(seed);
}

TEST(Isaac, SeedCarriesIntoTheStream) {
    SeedFresh(2147483647);
    EXPECT_EQ(isaacState.count, 256);
    std::vector<uint32_t> first;
    for (int i = 0; i < 8; ++i) first.push_back(IsaacGenerate());
    SeedFresh(2147483647);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(IsaacGenerate(), first[i]);
    SeedFresh(2147483646);
    EXPECT_NE(IsaacGenerate(), first[0]);
    // Even the seed 0 is stirred in before ISAAC's own initialisation.
    InitLikeTheReference();
    uint32_t reference = isaacState.results[0];
    SeedFresh(0);
    EXPECT_NE(isaacState.results[0], reference);
    // A later seeding also takes in the results the generator holds.
    SeedFresh(2147483647);
    IsaacSeed(2147483647);
    EXPECT_NE(IsaacGenerate(), first[0]);
}

TEST(MathCommands, RandomIntTakesTheNextWordModuloNPlusOne) {
    const uint32_t kWord = 0xf650e4c8;  // next word after the reference seeding
    struct Case {
        double n;
        double expected;
    };
    const Case cases[] = {
        {6, kWord % 7}, {6.9, kWord % 7},      {1000000, kWord % 1000001},
        {0.5, 0},       {4294967294.0, kWord}, {4294967295.0, kWord},
        {1e12, kWord},  {INFINITY, kWord},
    };
    for (const Case& c : cases) {
        InitLikeTheReference();
        EXPECT_EQ(RANDOMINT(c.n), c.expected) << c.n;
        EXPECT_EQ(isaacState.c, 2u) << "one pass per call";
    }
    // Sizes of zero and below give 0 and leave the generator alone.
    InitLikeTheReference();
    for (double n : {0.0, -5.0, -0.0, double(NAN)}) EXPECT_EQ(RANDOMINT(n), 0) << n;
    EXPECT_EQ(RANDOMINT(1e12), kWord);

    SeedFresh(12345);
    bool seen[3] = {};
    for (int i = 0; i < 200; ++i) {
        double r = RANDOMINT(2.9);
        ASSERT_TRUE(r == 0 || r == 1 || r == 2) << r;
        seen[static_cast<int>(r)] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);
}

}  // namespace
