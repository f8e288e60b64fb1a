#include "runtime/runtime_string.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "runtime/number_text.h"

const char kEmptyStringBuffer[16] = {};

namespace {

// Length of a raw text as a 32-bit count; a text of 4 GiB cannot be held.
uint32_t RawLength(const char* s) {
    size_t n = std::strlen(s);
    if (n >= UINT32_MAX) throw std::bad_alloc();
    return static_cast<uint32_t>(n);
}

uint32_t AddLengths(uint32_t a, uint32_t b) {
    if (b > UINT32_MAX - 1 - a) throw std::bad_alloc();
    return a + b;
}

// Up to this capacity a buffer is exactly as large as its capacity says.
constexpr uint32_t kExactBufferLimit = 64 * 1024;
constexpr uint32_t kLargestCapacity = 0xFFFFFE00;

// Bytes allocated for a buffer of the given capacity. Above the limit,
// capacities that are multiples of 512 share blocks that each grow by half:
// a text that keeps growing then moves a bounded number of times per byte
// instead of once per 512 bytes, which would make long appends quadratic.
// The block depends on the capacity alone, so every capacity inside one
// block finds that same block again.
uint32_t BufferBytes(uint32_t capacity) {
    if (capacity <= kExactBufferLimit || capacity % 512 != 0) return capacity;
    uint64_t block = kExactBufferLimit;
    while (block < capacity) block = (block + block / 2 + 511) & ~uint64_t{511};
    return block < kLargestCapacity ? static_cast<uint32_t>(block) : kLargestCapacity;
}

}  // namespace

RuntimeString::RuntimeString(const char* s) : RuntimeString() {
    uint32_t n = RawLength(s);
    Reserve(n);
    length = n;
    std::memcpy(data, s, n);
    data[n] = 0;
}

RuntimeString::RuntimeString(const RuntimeString& o) : RuntimeString() {
    Reserve(o.length);
    length = o.length;
    std::memcpy(data, o.data, length);
    data[length] = 0;
}

RuntimeString::RuntimeString(int v) : RuntimeString() {
    AssignInteger(v);
}
RuntimeString::RuntimeString(float v) : RuntimeString() {
    AssignNumber(v);
}
RuntimeString::RuntimeString(double v) : RuntimeString() {
    AssignNumber(v);
}

// A global text released by its exit handler holds the shared empty buffer
// again by the time its destructor runs, so it is freed once.
RuntimeString::~RuntimeString() {
    FreeBuffer();
}

void RuntimeString::FreeBuffer() {
    if (data != nullptr && data != kEmptyStringBuffer) delete[] data;
}

void RuntimeString::Reserve(uint32_t n) {
    if (capacity > n) return;
    // A request this close to 4 GiB would wrap the capacity to 0.
    if (n >= UINT32_MAX - 511) throw std::bad_alloc();
    uint32_t newCapacity = (n & ~511u) + 512u;
    bool owned = data != kEmptyStringBuffer && data != nullptr;
    if (owned && BufferBytes(capacity) >= newCapacity) {
        capacity = newCapacity;  // still inside the block allocated before
        return;
    }
    char* buffer = new char[BufferBytes(newCapacity)];
    if (owned) {
        // The whole old buffer moves: the text up to its NUL, and counted
        // bytes behind a NUL that a caller stored inside the text, which an
        // append keeps.
        std::memcpy(buffer, data, capacity);
        delete[] data;
    }
    buffer[capacity] = 0;
    data = buffer;
    capacity = newCapacity;
}

char* RuntimeString::GetBuffer(uint32_t n) {
    Reserve(n);
    return data;
}

void RuntimeString::RecountLength() {
    length = capacity == 0 ? 0 : static_cast<uint32_t>(strnlen(data, capacity));
}

// A source inside this string's own buffer moves with it when Reserve
// reallocates: its offset is taken first so the text as it was is read.
ptrdiff_t RuntimeString::OffsetInside(const char* p) const {
    if (data == kEmptyStringBuffer || p < data || p >= data + capacity) return -1;
    return p - data;
}

RuntimeString& RuntimeString::Assign(const char* s) {
    uint32_t n = RawLength(s);
    ptrdiff_t inside = OffsetInside(s);
    Reserve(n);
    if (inside >= 0) s = data + inside;
    length = n;
    std::memmove(data, s, n);
    data[n] = 0;
    return *this;
}

RuntimeString& RuntimeString::Assign(const RuntimeString& o) {
    if (&o == this) return *this;
    uint32_t n = o.length;
    Reserve(n);
    length = n;
    std::memcpy(data, o.data, n);
    data[n] = 0;
    return *this;
}

RuntimeString& RuntimeString::AssignExact(const char* s) {
    uint32_t n = RawLength(s);
    char* buffer = new char[BufferBytes(n + 1)];
    std::memcpy(buffer, s, n);
    buffer[n] = 0;
    FreeBuffer();
    data = buffer;
    length = n;
    capacity = n + 1;
    return *this;
}

RuntimeString& RuntimeString::Append(const char* s) {
    uint32_t n = RawLength(s);
    uint32_t newLength = AddLengths(length, n);
    ptrdiff_t inside = OffsetInside(s);
    // Appended at the text's NUL, as a raw concatenation does. That NUL is
    // at length unless the caller wrote into the buffer without recounting;
    // only then is the text measured, so long appends stay linear.
    uint32_t at = length < capacity && data[length] == 0
                      ? length
                      : static_cast<uint32_t>(strnlen(data, capacity));
    // An uncounted text may run past length: room for it too.
    Reserve(std::max(newLength, AddLengths(at, n)));
    if (inside >= 0) s = data + inside;
    std::memmove(data + at, s, n);
    data[at + n] = 0;
    length = newLength;
    return *this;
}

RuntimeString& RuntimeString::Append(const RuntimeString& o) {
    uint32_t oldLength = length;
    uint32_t n = o.length;
    uint32_t newLength = AddLengths(oldLength, n);
    const char* src = o.data;
    ptrdiff_t inside = OffsetInside(src);
    Reserve(newLength);
    if (inside >= 0) src = data + inside;
    std::memmove(data + oldLength, src, n);
    length = newLength;
    data[length] = 0;
    return *this;
}

RuntimeString& RuntimeString::Append(int v) {
    return Append(IntegerToText(v));
}
RuntimeString& RuntimeString::Append(float v) {
    return Append(NumberToText(v));
}
RuntimeString& RuntimeString::Append(double v) {
    return Append(NumberToText(v));
}

int RuntimeString::Compare(const char* s) const {
    return std::strcmp(data, s);
}
