/*
 * Checks the comparison and concatenation helpers for RuntimeString against fixed cases:
 * text-with-text relations for every mix of RuntimeString and raw text operands, text-with-number
 * relations that read the text as a number, and concatenation that formats numbers and sizes the
 * result's buffer. Relations answer as the double 1.0 or 0.0, so the tests compare doubles. The
 * long-text case ties every joined result to the capacity rule used by RuntimeString: the length
 * rounded down to a multiple of 512, plus 512.
 */
#include "runtime/string_operators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// "\xE9" sorts after "z" only if bytes compare as unsigned, so that case tells a signed comparison
// apart; "b" against "abc" shows that the first differing byte decides before length does.
TEST(StringOperators, TextComparisonsAreUnsignedBytewise) {
    RuntimeString abc("abc");
    struct Case {
        const char* left;
        const char* right;
        int order;  // sign of the byte comparison
    } cases[] = {{"abc", "abd", -1}, {"abc", "abcd", -1}, {"", "a", -1},  {"", "", 0},
                 {"ABC", "abc", -1}, {"\xE9", "z", 1},    {"b", "abc", 1}};
    for (const Case& c : cases) {
        RuntimeString l(c.left), r(c.right);
        // Every operand pairing answers alike.
        double expected[] = {c.order == 0 ? 1.0 : 0.0, c.order != 0 ? 1.0 : 0.0,
                             c.order < 0 ? 1.0 : 0.0,  c.order > 0 ? 1.0 : 0.0,
                             c.order <= 0 ? 1.0 : 0.0, c.order >= 0 ? 1.0 : 0.0};
        // check is generic, so one body covers the four pairings below; got lists the relations in
        // the same order as expected, so index i in a failure message names the relation.
        auto check = [&](const auto& a, const auto& b) {
            double got[] = {TextEquals(a, b),  TextDiffers(a, b),     TextLess(a, b),
                            TextGreater(a, b), TextLessOrEqual(a, b), TextGreaterOrEqual(a, b)};
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(got[i], expected[i]) << c.left << " ? " << c.right << " #" << i;
        };
        check(l, r);
        check(l, c.right);
        check(c.left, r);
        check(c.left, c.right);
    }
    EXPECT_LT(abc.Compare("abd"), 0);
    EXPECT_EQ(abc.Compare("abc"), 0);
}

// TextEquals of two RuntimeStrings compares the stored lengths, so b, whose length is stale at 2
// after SetCharAt, differs from c of length 1 though both read "a"; against raw text the NUL ends
// b, so b equals "a".
TEST(StringOperators, EqualsOfTwoStringsReadsLengths) {
    RuntimeString a("ab"), b("ab");
    b.SetCharAt(1, 0);  // b's length is stale at 2, its text "a"
    RuntimeString c("a");
    EXPECT_EQ(TextEquals(b, c), 0.0);  // lengths differ
    EXPECT_EQ(TextEquals(b, "a"), 1.0);
    EXPECT_EQ(TextEquals(a, RuntimeString("ab")), 1.0);
}

// The text reads as a number with leading spaces skipped, trailing junk ignored, text with no
// leading number read as 0, and exponent and hexadecimal forms accepted; "4.5" against 5 is the
// only unequal case.
TEST(StringOperators, TextWithNumber) {
    struct Case {
        const char* text;
        double number;
        double equal;
    } cases[] = {{"10", 10, 1},    {" 10", 10, 1},  {"10abc", 10, 1}, {"abc", 0, 1},
                 {"1e3", 1000, 1}, {"0x10", 16, 1}, {"4.5", 5, 0}};
    for (const Case& c : cases) {
        RuntimeString s(c.text);
        EXPECT_EQ(CompareTextWithNumber(Relation::Equal, s, c.number), c.equal) << c.text;
        EXPECT_EQ(CompareTextWithNumber(Relation::Equal, c.number, c.text), c.equal) << c.text;
    }
    // Relations read left to right as written.
    EXPECT_EQ(CompareTextWithNumber(Relation::Greater, 5.0, "4.5"), 1.0);
    EXPECT_EQ(CompareTextWithNumber(Relation::Less, "4.5", 5), 1.0);
    EXPECT_EQ(CompareTextWithNumber(Relation::LessOrEqual, RuntimeString("2"), 2.0f), 1.0);
    EXPECT_EQ(CompareTextWithNumber(Relation::GreaterOrEqual, 1, RuntimeString("2")), 0.0);
    // A NaN number makes every relation false except NotEqual, and OrderTextWithNumber then
    // answers 0 rather than an order; otherwise it gives -1 or 1, with "x" read as 0 and so above
    // -1.
    double nan = std::nan("");
    for (Relation r : {Relation::Equal, Relation::Less, Relation::Greater, Relation::LessOrEqual,
                       Relation::GreaterOrEqual})
        EXPECT_EQ(CompareTextWithNumber(r, nan, "1"), 0.0);
    EXPECT_EQ(CompareTextWithNumber(Relation::NotEqual, "1", nan), 1.0);
    EXPECT_EQ(OrderTextWithNumber(RuntimeString("3"), nan), 0);
    EXPECT_EQ(OrderTextWithNumber(RuntimeString("3"), 4.0), -1);
    EXPECT_EQ(OrderTextWithNumber(RuntimeString("x"), -1.0), 1);
}

// Numbers print without a zero before the point ("a.5"), a float keeps its single-precision digits
// (0.1f gives .1000000015), and 1e20 switches to exponent form with nine decimals; two empty
// operands still allocate 512 bytes, and 520 bytes step up to 1024.
TEST(StringOperators, Concatenation) {
    RuntimeString v("v");
    EXPECT_STREQ(Concatenate("a", 0.5).data, "a.5");
    EXPECT_STREQ(Concatenate(3, "x").data, "3x");
    EXPECT_STREQ(Concatenate(v, 0.1f).data, "v.1000000015");
    EXPECT_STREQ(Concatenate(1e20, "!").data, "1.000000000e+20!");
    EXPECT_STREQ(Concatenate(2.5f, v).data, "2.5v");
    EXPECT_STREQ(Concatenate(v, -7).data, "v-7");
    EXPECT_STREQ((v + "w" + 1.5).data, "vw1.5");
    EXPECT_STREQ(("<" + v).data, "<v");
    RuntimeString empty = Concatenate(RuntimeString(), RuntimeString());
    EXPECT_EQ(empty.length, 0u);
    EXPECT_EQ(empty.capacity, 512u);
    RuntimeString big =
        Concatenate(RuntimeString(std::string(500, 'a').c_str()), std::string(20, 'b').c_str());
    EXPECT_EQ(big.length, 520u);
    EXPECT_EQ(big.capacity, 1024u);
}

// Long left texts: the joined text and the capacity its length gives, for
// every kind of right operand.
TEST(StringOperators, ConcatenationOfLongTexts) {
    // For each n, all six kinds of right operand must give the left text, its tail and a NUL, with
    // capacity (length & ~511) + 512; for n 512 with "right", length 517 gives capacity 1024.
    for (size_t n : {511, 512, 70000, 131071, 200000}) {
        const std::string left(n, 'L');
        const RuntimeString l(left.c_str());
        const RuntimeString r("right");
        const RuntimeString joined[] = {Concatenate(l, r),     Concatenate(l, "right"),
                                        Concatenate(left.c_str(), r), Concatenate(l, 42),
                                        Concatenate(l, 0.5),   Concatenate(l, 2.5f)};
        const char* tails[] = {"right", "right", "right", "42", ".5", "2.5"};
        for (size_t i = 0; i < 6; ++i) {
            const std::string expected = left + tails[i];
            // Comparing length + 1 bytes checks the terminating NUL as well as the text.
            EXPECT_EQ(std::string(joined[i].data, joined[i].length + 1), expected + '\0');
            EXPECT_EQ(joined[i].capacity, (joined[i].length & ~511u) + 512u) << n << " " << i;
        }
    }
}

}  // namespace
