/*
 * Checks the number-to-text rules with fixed tables and compares NumberToText with a Python oracle
 * on 3000 seeded random values. It also covers integer text, text-to-number parsing, FORMATFIXED
 * padding and its 511-byte limit, and NUMBERTEXTLENGTH.
 */
#include "runtime/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>

#include "support/python_oracle.h"

namespace {

// Ten significant digits; the 0 before the point is dropped; trailing zeros and a bare point go in
// fixed form. Below 1e-4, or from 1e10 up after rounding (9999999999.5), the exponent form keeps
// all ten digits. Negative zero prints "0".
TEST(NumberText, TableOfTexts) {
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {1, "1"},
        {-1, "-1"},
        {0.5, ".5"},
        {-0.25, "-.25"},
        {10, "10"},
        {100, "100"},
        {0.05, ".05"},
        {0.0001, ".0001"},
        {0.00001, "1.000000000e-05"},
        {2.5e-5, "2.500000000e-05"},
        {1.0 / 3, ".3333333333"},
        {2.0 / 3, ".6666666667"},
        {M_PI, "3.141592654"},
        {123.456, "123.456"},
        {123456789.123, "123456789.1"},
        {1234567890, "1234567890"},
        {4294967296.0, "4294967296"},
        {9999999999.5, "1.000000000e+10"},
        {12345678901.0, "1.234567890e+10"},
        {1e20, "1.000000000e+20"},
        {-1e20, "-1.000000000e+20"},
        {1e-300, "1.000000000e-300"},
        {static_cast<double>(0.1f), ".1000000015"},
        {static_cast<double>(1.1f), "1.100000024"},
        {-0.0, "0"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Case& c : cases) EXPECT_STREQ(NumberToText(c.value).data, c.text) << c.value;
    // The float argument is widened first, so its exact binary value shows, as in the table's 0.1f
    // case.
    EXPECT_STREQ(NumberToText(0.1f).data, ".1000000015");
    EXPECT_STREQ(NumberToText(std::nan("")).data, "nan");
}

// FormatNumber alone gives ".0" for zero; AssignNumber turns that into "0", as the Python rule t
// == '.0' does.
TEST(NumberText, FormatNumberAloneGivesPointZeroForZero) {
    char buffer[64];
    EXPECT_STREQ(FormatNumber(0, 10, buffer), ".0");
    RuntimeString s("old");
    s.AssignNumber(0.0);
    EXPECT_STREQ(s.data, "0");
    s.AssignNumber(2.5f);
    EXPECT_STREQ(s.data, "2.5");
    EXPECT_EQ(s.length, 3u);
}

// Python's '%#.10g' follows the C standard; the compact rules on top are the
// engine's own and are written out again here from their description.
TEST(NumberText, AgreesWithPythonOverRandomValues) {
    std::mt19937_64 rng(12345);
    std::vector<double> values;
    std::vector<std::string> input;
    for (int i = 0; i < 3000; ++i) {
        double v;
        switch (i % 4) {
            case 0:
                // Four kinds of value, in turn: a 53-bit integer scaled down by up to 2^-79, a
                // value with one decimal place, a power of ten times 9.9999999995 (which sits on
                // the ten-digit rounding edge), and a raw bit pattern with non-finite values
                // replaced by 1.
                v = std::ldexp(static_cast<double>(rng() >> 11), -(int)(rng() % 80));
                break;
            case 1:
                v = static_cast<double>(static_cast<int64_t>(rng() % 100000000000LL)) / 10;
                break;
            case 2:
                v = std::pow(10.0, static_cast<int>(rng() % 30) - 15) *
                    ((rng() % 2) ? 9.9999999995 : 1);
                break;
            default: {
                uint64_t bits = rng();
                std::memcpy(&v, &bits, sizeof v);
                if (!std::isfinite(v)) v = 1;
            }
        }
        if (rng() % 2) v = -v;
        values.push_back(v);
        char hex[64];
        // %a gives the exact value in hex, and Python reads it back with float.fromhex, so no
        // decimal rounding comes between the two sides.
        std::snprintf(hex, sizeof hex, "%a", v);
        input.push_back(hex);
    }
    const char* program = R"(
import sys
for line in sys.stdin:
    v = float.fromhex(line.strip())
    if v == 0: v = 0.0
    t = '%#.10g' % v
    s = t[1:] if t.startswith('-') else t
    sign = '-' if t.startswith('-') else ''
    if s.startswith('0.'): s = s[1:]
    t = sign + s
    if 'e' not in t:
        while len(t) > 2 and t.endswith('0'): t = t[:-1]
        if t.endswith('.'): t = t[:-1]
    else:
        t = t.replace('.e', 'e')
    if t == '.0': t = '0'
    print(t)
)";
    std::vector<std::string> expected = RunPython(program, input);
    ASSERT_EQ(expected.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_EQ(std::string(NumberToText(values[i]).data), expected[i]) << input[i];
}

TEST(NumberText, IntegerText) {
    EXPECT_STREQ(IntegerToText(-2147483647 - 1).data, "-2147483648");
    EXPECT_EQ(IntegerToText(42).length, 2u);
    RuntimeString s;
    s.AssignInteger(7);
    EXPECT_STREQ(s.data, "7");
}

// Leading spaces are skipped, and parsing stops at the first character that cannot continue a
// number. Text with no number gives 0, and "0x10" is read as hex, giving 16.
TEST(NumberText, TextToNumber) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {{"abc", 0}, {"12abc", 12}, {"  3.5", 3.5}, {"1e3", 1000},
                 {"", 0},    {" -7x", -7},  {"0x10", 16}};
    for (const Case& c : cases) EXPECT_EQ(TextToNumber(RuntimeString(c.text)), c.value) << c.text;
    EXPECT_EQ(TextToNumber(RuntimeString()), 0);
}

// A negative width left-justifies. Fractional widths and decimals are cut toward zero (3.9, 1.9 →
// 3, 1), and NaN or negative decimals act as 0. Halves go to the even digit: 2.5 → "2", 1.25 →
// "1.2", 1.5 → "2".
TEST(NumberText, FormatFixed) {
    struct Case {
        double width, decimals, value;
        const char* text;
    } cases[] = {
        {8, 2, 3.14159, "    3.14"}, {0, 3, 2, "2.000"}, {1, 0, 2.5, "2"},
        {-6, 1, 1.25, "1.2   "},     {0, 0, 2.5, "2"},   {3.9, 1.9, 7, "7.0"},
        {NAN, NAN, 1.5, "2"},        {0, -3, 1.5, "2"},  {-1, 2, -1, "-1.00"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FORMATFIXED(c.width, c.decimals, c.value).data, c.text)
            << c.width << " " << c.decimals << " " << c.value;
}

// Widths and decimals come from programs: whatever they are, the text is cut
// to the 511 bytes of the result's buffer and nothing is written past it.
TEST(NumberText, FormatFixedNeverOverruns) {
    struct Case {
        double width, decimals, value;
        std::string text;
    } cases[] = {
        {600, 0, 5, std::string(511, ' ')},
        {513, 0, 12345, std::string(508, ' ') + "123"},
        {-2e9, 0, 5, "5" + std::string(510, ' ')},
        {0, 2e9, 1, "1." + std::string(509, '0')},
        {1e12, 1e12, 1e22, "1" + std::string(22, '0') + "." + std::string(487, '0')},
        {1500, 1200, 1, std::string(298, ' ') + "1." + std::string(211, '0')},
        {-1e12, 1e12, -INFINITY, "-inf" + std::string(507, ' ')},
    };
    for (const Case& c : cases) {
        RuntimeString s = FORMATFIXED(c.width, c.decimals, c.value);
        EXPECT_EQ(s.length, 511u);
        EXPECT_EQ(std::string(s.data), c.text) << c.width << " " << c.decimals;
    }
}

TEST(NumberText, NumberTextLength) {
    struct Case {
        double value, length;
    } cases[] = {{0, 1}, {0.5, 2}, {-0.25, 4}, {100, 3}, {1e20, 15}};
    for (const Case& c : cases) EXPECT_EQ(NUMBERTEXTLENGTH(c.value), c.length) << c.value;
}

}  // namespace
