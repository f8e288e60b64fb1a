#include "runtime/math_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include "runtime/isaac.h"
#include "runtime/number_text.h"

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

// A NaN made from numbers is the handheld ARM's default NaN, positive, on
// every CPU; a NaN argument comes back as it was given, sign and payload.
TEST(MathCommands, NaNResultsAreTheHandhelds) {
    const double kInf = std::numeric_limits<double>::infinity();
    const uint64_t kHandheldNaN = 0x7FF8000000000000u;
    const double made[] = {SQUAREROOT(-1),  POWER(-8, 0.5),    SINEDEG(kInf),
                           COSINEDEG(-kInf), TANGENTDEG(kInf), SQUAREROOT(-kInf)};
    for (double v : made) EXPECT_EQ(Bits(v), kHandheldNaN);
    EXPECT_STREQ(NumberToText(SQUAREROOT(-1)).GetCString(), "nan");
    EXPECT_STREQ(NumberToText(POWER(-8, 0.5)).GetCString(), "nan");

    uint64_t negativeBits = 0xFFF8000000000456u;
    double negative;
    std::memcpy(&negative, &negativeBits, sizeof negative);
    const double passed[] = {SQUAREROOT(negative),   SINEDEG(negative),     COSINEDEG(negative),
                             TANGENTDEG(negative),   ARCSINEDEG(negative),  ARCCOSINEDEG(negative),
                             ARCTANDEG(negative, 1), ARCTANDEG(1, negative), POWER(negative, 2),
                             POWER(2, negative)};
    for (double v : passed) EXPECT_EQ(Bits(v), negativeBits);
    EXPECT_STREQ(NumberToText(-SQUAREROOT(-1)).GetCString(), "-nan");
    EXPECT_EQ(POWER(negative, 0), 1);
}

// Ordered distance in units in the last place.
uint64_t UlpsApart(double a, double b) {
    auto ordered = [](double v) {
        int64_t bits = static_cast<int64_t>(Bits(v));
        return bits < 0 ? INT64_MIN - bits : bits;
    };
    int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -static_cast<uint64_t>(d) : static_cast<uint64_t>(d);
}

// What the trigonometry and POWER promise: exactly the handheld's results on
// its own CPU family, within 2 ulp of them on a PC. The inputs are ones where
// a PC whose C library picks its fused multiply-add variants (most x86-64
// machines since 2013) lands 1 or 2 ulp away; the values are the handheld's,
// its C library's on ARMv5TE.
#if defined(__arm__)
constexpr uint64_t kUlpsFromHandheld = 0;
#else
constexpr uint64_t kUlpsFromHandheld = 2;
#endif

TEST(MathCommands, TrigonometryAndPowerStayWithTheHandheld) {
    struct Case {
        double (*command)(double);
        double x;
        double handheld;
    };
    const Case cases[] = {
        {SINEDEG, -711.66, 0.14504698508823394},
        {SINEDEG, -711.38, 0.14988047541347393},
        {SINEDEG, -709.92, 0.17502305897527626},
        {COSINEDEG, -663.95, 0.55846921887452139},
        {COSINEDEG, -659.35, 0.49014328931471229},
        {COSINEDEG, -649.22, 0.32919627623696068},
        {TANGENTDEG, -630, -2333034193313624.5},
        {TANGENTDEG, -540, 3.6739403974420594e-16},
        {TANGENTDEG, -450, -3266247870639073.5},
        {ARCSINEDEG, -0.9608, -73.904307505376977},
        {ARCSINEDEG, -0.85533, -58.796210901364013},  // 2 ulp
        {ARCSINEDEG, -0.51163, -30.772464340211751},  // 2 ulp
        {ARCCOSINEDEG, -0.96354, 164.48061869534081},
        {ARCCOSINEDEG, -0.5948, 126.49837586633585},    // 2 ulp
        {ARCCOSINEDEG, -0.56543, 124.43215660543378},   // 2 ulp
    };
    for (const Case& c : cases)
        EXPECT_LE(UlpsApart(c.command(c.x), c.handheld), kUlpsFromHandheld) << c.x;

    struct TwoArgumentCase {
        double (*command)(double, double);
        double a, b;
        double handheld;
    };
    const TwoArgumentCase twoArgumentCases[] = {
        {ARCTANDEG, -0.92074, 0.3, -71.953101773574758},
        {ARCTANDEG, -0.59724, 0.3, -63.329135314762937},  // 2 ulp
        {ARCTANDEG, 0.59724, 0.3, 63.329135314762937},    // 2 ulp
        {POWER, 1.52, 2.7, 3.0972601686086625},
        {POWER, 2.314, 2.7, 9.6334324727187877},
        {POWER, 3.934, 2.7, 40.369443263013594},
        {POWER, 0.17, -0.35, 1.8592717795212907},
        {POWER, 1.157, -0.35, 0.95024003595760309},
        {POWER, 1.807, -0.35, 0.8129515184920586},
    };
    for (const TwoArgumentCase& c : twoArgumentCases)
        EXPECT_LE(UlpsApart(c.command(c.a, c.b), c.handheld), kUlpsFromHandheld)
            << c.a << " " << c.b;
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
