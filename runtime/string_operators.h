// Comparison and concatenation of texts with texts and numbers. Texts compare
// byte by byte as unsigned bytes; a text compared with a number is read as a
// number first (TextToNumber). Truth results are the doubles 1.0 and 0.0.
#pragma once

#include <cstdlib>
#include <cstring>

#include "runtime/number_text.h"
#include "runtime/runtime_string.h"

namespace text_detail {
inline const char* Bytes(const RuntimeString& s) {
    return s.data;
}
inline const char* Bytes(const char* s) {
    return s;
}
inline double Number(const RuntimeString& s) {
    return std::strtod(s.data, nullptr);
}
inline double Number(const char* s) {
    return std::strtod(s, nullptr);
}
inline double Number(double v) {
    return v;
}
inline double Number(float v) {
    return v;
}
inline double Number(int v) {
    return v;
}
inline double Truth(bool b) {
    return b ? 1.0 : 0.0;
}
}  // namespace text_detail

// Texts with texts: every member takes a RuntimeString or a raw text on
// either side.
template <class L, class R>
double TextEquals(const L& l, const R& r) {
    return text_detail::Truth(std::strcmp(text_detail::Bytes(l), text_detail::Bytes(r)) == 0);
}
inline double TextEquals(const RuntimeString& l, const RuntimeString& r) {
    if (l.length != r.length) return 0.0;
    return text_detail::Truth(std::strcmp(l.data, r.data) == 0);
}
template <class L, class R>
double TextDiffers(const L& l, const R& r) {
    return text_detail::Truth(std::strcmp(text_detail::Bytes(l), text_detail::Bytes(r)) != 0);
}
template <class L, class R>
double TextLess(const L& l, const R& r) {
    return text_detail::Truth(std::strcmp(text_detail::Bytes(l), text_detail::Bytes(r)) < 0);
}
template <class L, class R>
double TextGreater(const L& l, const R& r) {
    return text_detail::Truth(std::strcmp(text_detail::Bytes(l), text_detail::Bytes(r)) > 0);
}
template <class L, class R>
double TextLessOrEqual(const L& l, const R& r) {
    return text_detail::Truth(std::strcmp(text_detail::Bytes(l), text_detail::Bytes(r)) <= 0);
}
template <class L, class R>
double TextGreaterOrEqual(const L& l, const R& r) {
    return text_detail::Truth(std::strcmp(text_detail::Bytes(l), text_detail::Bytes(r)) >= 0);
}

// Texts with numbers: one side a RuntimeString or raw text, the other a
// double, float or int; the relation reads left to right as written. NaN on
// either side makes every relation false but NotEqual.
enum class Relation { Equal, NotEqual, Less, Greater, LessOrEqual, GreaterOrEqual };

template <class L, class R>
double CompareTextWithNumber(Relation relation, const L& left, const R& right) {
    double a = text_detail::Number(left);
    double b = text_detail::Number(right);
    switch (relation) {
        case Relation::Equal:
            return text_detail::Truth(a == b);
        case Relation::NotEqual:
            return text_detail::Truth(a != b);
        case Relation::Less:
            return text_detail::Truth(a < b);
        case Relation::Greater:
            return text_detail::Truth(a > b);
        case Relation::LessOrEqual:
            return text_detail::Truth(a <= b);
        case Relation::GreaterOrEqual:
            return text_detail::Truth(a >= b);
    }
    return 0.0;
}

// -1 when the text's number is below value, 1 when above, else 0 (NaN too).
int OrderTextWithNumber(const RuntimeString& text, const double& value);

// Concatenation: a new string of left's text followed by right's, allocated
// once from the left operand. No member joins two numbers.
RuntimeString Concatenate(const RuntimeString& l, const RuntimeString& r);
RuntimeString Concatenate(const RuntimeString& l, const char* r);
RuntimeString Concatenate(const RuntimeString& l, int r);
RuntimeString Concatenate(const RuntimeString& l, float r);
RuntimeString Concatenate(const RuntimeString& l, double r);
RuntimeString Concatenate(const char* l, const RuntimeString& r);
RuntimeString Concatenate(const char* l, const char* r);
RuntimeString Concatenate(const char* l, int r);
RuntimeString Concatenate(const char* l, float r);
RuntimeString Concatenate(const char* l, double r);
RuntimeString Concatenate(int l, const RuntimeString& r);
RuntimeString Concatenate(int l, const char* r);
RuntimeString Concatenate(float l, const RuntimeString& r);
RuntimeString Concatenate(float l, const char* r);
RuntimeString Concatenate(double l, const RuntimeString& r);
RuntimeString Concatenate(double l, const char* r);

template <class R>
RuntimeString operator+(const RuntimeString& l, const R& r) {
    return Concatenate(l, r);
}
inline RuntimeString operator+(const char* l, const RuntimeString& r) {
    return Concatenate(l, r);
}
