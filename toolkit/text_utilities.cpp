/*
 * Small text helpers built from TEXTSLICE, Append and concatenation, with every count and position
 * passed as a double. ScrambleText and UnscrambleText share one routine and differ only in the
 * sign of its shift.
 */
#include "toolkit/text_utilities.h"

#include <string>

#include "frame/truncate.h"
#include "runtime/number_text.h"
#include "runtime/string_operators.h"
#include "runtime/text_commands.h"

RuntimeString ChooseText(const RuntimeString& a, const RuntimeString& b, double condition) {
    return condition != 0 ? b : a;
}

RuntimeString ReplaceCharAt(const RuntimeString& text, double position,
                            const RuntimeString& replacement) {
    double n = text.GetLength();
    if (position == 0) return replacement + TEXTSLICE(text, 1, n);
    if (position == n - 1) return TEXTSLICE(text, 0, n - 1) + replacement;
    RuntimeString head = TEXTSLICE(text, 0, position);
    // Both TEXTSLICE calls take a start and a length. For "abcde" at position 2, head is "ab" and
    // tail is 2 characters from 3, "de".
    RuntimeString tail = TEXTSLICE(text, position + 1, n - head.GetLength() - 1);
    return head + replacement + tail;
}

RuntimeString RepeatText(const RuntimeString& text, double n) {
    RuntimeString result;
    // A fractional n rounds down, so 2.5 gives two copies, and an n of 0 or below gives the empty
    // text.
    for (double i = 1; i <= n; ++i) result.Append(text);
    return result;
}

RuntimeString RepeatTextTimes(double n, const RuntimeString& text) {
    return RepeatText(text, n);
}

RuntimeString TrimLeadingBlanks(const RuntimeString& text) {
    uint32_t first = 0;
    while (first < text.GetLength() && text.GetCharAt(first) == ' ') ++first;
    return RuntimeString(text.GetCString() + first);
}

RuntimeString FormatNumberPadded(double value, double width, double leading) {
    RuntimeString t = NumberToText(value);
    double length = t.GetLength();
    if (length >= width) return t;
    RuntimeString zeros;
    // The loop runs width − length times: a value whose text is "7" with width 3 gets two zeros,
    // giving "007".
    for (double i = 0; i <= width - length - 1; ++i) zeros.Append("0");
    return leading == 1 ? zeros + t : t + zeros;
}

RuntimeString CentreText(const RuntimeString& text, double width) {
    double length = text.GetLength();
    // The half is truncated, so an odd shortfall leaves the result one short. "abc" at width 10
    // gets 3 blanks on each side, 9 characters in all.
    double n = length < width ? TruncateToInt((width - length) * 0.5) : 1;
    RuntimeString blanks = RepeatText(" ", n);
    return blanks + text + blanks;
}

namespace {
// Reverses the text and moves every code by step within 1-255.
RuntimeString ReverseShifted(const RuntimeString& text, int step) {
    std::string out(text.GetCString(), text.GetLength());
    for (char& c : out)
        c = static_cast<char>((static_cast<unsigned char>(c) - 1 + step + 255) % 255 + 1);
    return RuntimeString(std::string(out.rbegin(), out.rend()).c_str());
}
}  // namespace

RuntimeString ScrambleText(const RuntimeString& text) {
    return ReverseShifted(text, 1);
}

RuntimeString UnscrambleText(const RuntimeString& text) {
    return ReverseShifted(text, -1);
}
