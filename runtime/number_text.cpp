#include "runtime/number_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/truncate.h"

char fixedFormatBuffer[512];

// The "%-#.*g" conversion, built from %e and %f as the C standard defines %g.
// glibc's own %#g drops the fraction digits when rounding carries into a new
// power of ten (9999999999.5 gives "1.e+10"); this gives "1.000000000e+10".
static void FormatG(double value, int digits, char* buffer) {
    if (!std::isfinite(value)) {
        std::snprintf(buffer, 64, "%-#.*g", digits, value);
        return;
    }
    std::snprintf(buffer, 64, "%#.*e", digits - 1, value);
    int exponent = std::atoi(std::strchr(buffer, 'e') + 1);
    if (exponent >= -4 && exponent < digits)
        std::snprintf(buffer, 64, "%#.*f", digits - 1 - exponent, value);
}

char* FormatNumber(double value, int digits, char* buffer) {
    // Negative zero reads as zero: the steps below would leave a lone "-".
    if (value == 0) value = 0.0;
    if (digits < 1) digits = 1;
    if (digits > 17) digits = 17;  // the 64-byte buffer holds any double then
    FormatG(value, digits, buffer);

    // "0.5" -> ".5" and "-0.25" -> "-.25".
    char* p = buffer[0] == '-' ? buffer + 1 : buffer;
    if (p[0] == '0' && p[1] == '.') std::memmove(p, p + 1, std::strlen(p));

    char* e = std::strchr(buffer, 'e');
    if (e == nullptr) {
        size_t len = std::strlen(buffer);
        while (len > 2 && buffer[len - 1] == '0') buffer[--len] = 0;
        if (buffer[len - 1] == '.') buffer[--len] = 0;
    } else if (e > buffer && e[-1] == '.') {
        std::memmove(e - 1, e, std::strlen(e) + 1);
    }
    return buffer;
}

RuntimeString& RuntimeString::AssignNumber(double value) {
    Reserve(64);
    FormatNumber(value, 10, data);
    if (std::strcmp(data, ".0") == 0) std::strcpy(data, "0");
    RecountLength();
    return *this;
}

RuntimeString& RuntimeString::AssignNumber(float value) {
    return AssignNumber(static_cast<double>(value));
}

RuntimeString& RuntimeString::AssignInteger(int value) {
    Reserve(64);
    length = static_cast<uint32_t>(std::snprintf(data, 64, "%d", value));
    return *this;
}

RuntimeString NumberToText(double value) {
    RuntimeString text;
    text.AssignNumber(value);
    return text;
}

RuntimeString NumberToText(float value) {
    return NumberToText(static_cast<double>(value));
}

RuntimeString IntegerToText(int value) {
    RuntimeString text;
    text.AssignInteger(value);
    return text;
}

double TextToNumber(const RuntimeString& text) {
    return std::strtod(text.data, nullptr);
}

// The program chooses width and decimals, so the text is built in pieces
// that cannot overrun: the number with its decimals, then the padding that
// "%<width>.<decimals>f" would add, and the whole cut to the 511 bytes the
// result's buffer serves. Negative decimals count as none. Past 1100
// decimals every digit of a double is 0, so those are counted, not printed,
// and still push the padding as the full text would.
RuntimeString FORMATFIXED(double width, double decimals, double value) {
    constexpr int kPrintedDecimals = 1100;
    RuntimeString result;
    int w = TruncateToInt(width);
    int d = TruncateToInt(decimals);
    if (d < 0) d = 0;
    int64_t zeros = std::isfinite(value) && d > kPrintedDecimals ? d - kPrintedDecimals : 0;
    std::snprintf(fixedFormatBuffer, sizeof fixedFormatBuffer, "%%.%df",
                  std::min(d, kPrintedDecimals));

    char body[1500];
    int printed = std::snprintf(body, sizeof body, fixedFormatBuffer, value);
    if (printed < 0) printed = 0;
    if (printed > static_cast<int>(sizeof body) - 1) printed = sizeof body - 1;

    const uint32_t limit = 511;
    result.Reserve(256);
    int64_t field = w < 0 ? -static_cast<int64_t>(w) : w;
    int64_t length = printed + zeros;
    int64_t pad = field > length ? field - length : 0;
    uint32_t at = 0;
    auto put = [&](const char* bytes, int64_t step, int64_t count) {
        for (; count > 0 && at < limit; --count, bytes += step) result.data[at++] = *bytes;
    };
    if (w >= 0) put(" ", 0, pad);
    put(body, 1, printed);
    put("0", 0, zeros);
    if (w < 0) put(" ", 0, pad);
    result.data[at] = 0;
    result.RecountLength();
    return result;
}

double NUMBERTEXTLENGTH(double value) {
    return static_cast<double>(NumberToText(value).length);
}
