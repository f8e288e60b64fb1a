/*
 * Holds the ordering of a text against a number and every Concatenate overload. Each Concatenate
 * forwards to Join, which turns the left operand into a new RuntimeString and appends the right
 * operand to it. The left operand becomes a copy of the text or the number's text form. The caller
 * receives that one string, and neither operand is changed.
 */
#include "runtime/string_operators.h"

int OrderTextWithNumber(const RuntimeString& text, const double& value) {
    double n = TextToNumber(text);
    // NaN on either side fails both tests and gives 0. Text with no leading number reads as 0, so
    // "abc" against 5 gives -1.
    if (n < value) return -1;
    if (n > value) return 1;
    return 0;
}

namespace {
// The left operand becomes the result, as its own copy or number text.
RuntimeString Start(const RuntimeString& l) {
    return RuntimeString(l);
}
RuntimeString Start(const char* l) {
    return RuntimeString(l);
}
RuntimeString Start(int l) {
    return IntegerToText(l);
}
RuntimeString Start(float l) {
    return NumberToText(l);
}
RuntimeString Start(double l) {
    return NumberToText(l);
}

template <class L, class R>
RuntimeString Join(const L& l, const R& r) {
    // Append's overloads pick the form of a number on the right. An int goes through
    // IntegerToText, while float and double use the 10-digit NumberToText form.
    RuntimeString result = Start(l);
    result.Append(r);
    return result;
}
}  // namespace

RuntimeString Concatenate(const RuntimeString& l, const RuntimeString& r) {
    return Join(l, r);
}
RuntimeString Concatenate(const RuntimeString& l, const char* r) {
    return Join(l, r);
}
RuntimeString Concatenate(const RuntimeString& l, int r) {
    return Join(l, r);
}
RuntimeString Concatenate(const RuntimeString& l, float r) {
    return Join(l, r);
}
RuntimeString Concatenate(const RuntimeString& l, double r) {
    return Join(l, r);
}
RuntimeString Concatenate(const char* l, const RuntimeString& r) {
    return Join(l, r);
}
RuntimeString Concatenate(const char* l, const char* r) {
    return Join(l, r);
}
RuntimeString Concatenate(const char* l, int r) {
    return Join(l, r);
}
RuntimeString Concatenate(const char* l, float r) {
    return Join(l, r);
}
RuntimeString Concatenate(const char* l, double r) {
    return Join(l, r);
}
RuntimeString Concatenate(int l, const RuntimeString& r) {
    return Join(l, r);
}
RuntimeString Concatenate(int l, const char* r) {
    return Join(l, r);
}
RuntimeString Concatenate(float l, const RuntimeString& r) {
    return Join(l, r);
}
RuntimeString Concatenate(float l, const char* r) {
    return Join(l, r);
}
RuntimeString Concatenate(double l, const RuntimeString& r) {
    return Join(l, r);
}
RuntimeString Concatenate(double l, const char* r) {
    return Join(l, r);
}
