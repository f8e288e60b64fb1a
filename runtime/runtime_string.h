// RuntimeString: the engine's mutable, growable, NUL-terminated byte string.
//
// Every empty string points at one shared read-only buffer, so declaring a
// string allocates nothing; owned buffers grow in 512-byte steps. There is no
// sharing between strings: every copy copies the bytes.
#pragma once

#include <cstddef>
#include <cstdint>

// Shared, zero-filled and never written: the text of every string that has not
// allocated yet. Whether a string still uses it is decided by address.
extern const char kEmptyStringBuffer[16];

class RuntimeString {
  public:
    char* data;
    uint32_t capacity;
    uint32_t length;

    constexpr RuntimeString()
        : data(const_cast<char*>(kEmptyStringBuffer)), capacity(0), length(0) {}
    RuntimeString(const char* s);  // NOLINT: raw texts convert implicitly
    RuntimeString(const RuntimeString& o);
    // Hands the buffer over and leaves o empty; no bytes are shared.
    RuntimeString(RuntimeString&& o) noexcept
        : data(o.data), capacity(o.capacity), length(o.length) {
        o.data = const_cast<char*>(kEmptyStringBuffer);
        o.capacity = 0;
        o.length = 0;
    }
    explicit RuntimeString(int v);
    explicit RuntimeString(float v);
    explicit RuntimeString(double v);
    ~RuntimeString();

    RuntimeString& operator=(const RuntimeString& o) { return Assign(o); }
    RuntimeString& operator=(const char* s) { return Assign(s); }

    // Makes room for n text bytes plus the NUL: below capacity nothing happens,
    // otherwise the capacity becomes (n & ~511) + 512.
    void Reserve(uint32_t n);
    char* GetBuffer(uint32_t n);
    void RecountLength();

    RuntimeString& Assign(const char* s);
    RuntimeString& Assign(const RuntimeString& o);
    RuntimeString& AssignExact(const char* s);
    RuntimeString& AssignNumber(double v);
    RuntimeString& AssignNumber(float v);
    RuntimeString& AssignInteger(int v);

    RuntimeString& Append(const char* s);
    RuntimeString& Append(const RuntimeString& o);
    RuntimeString& Append(int v);
    RuntimeString& Append(float v);
    RuntimeString& Append(double v);

    const char* GetCString() const { return length != 0 ? data : ""; }
    uint32_t GetLength() const { return length; }
    uint32_t GetCharAt(uint32_t i) const {
        return length == 0 ? 0u : static_cast<unsigned char>(data[i]);
    }
    void SetCharAt(uint32_t i, uint8_t b) { data[i] = static_cast<char>(b); }

    // strcmp of data with a raw text.
    int Compare(const char* s) const;

    // In-place edits used by the text commands and their callers.
    void TrimControlTail();
    void Truncate(int position);
    void ForwardSlashes();

  private:
    void FreeBuffer();
    ptrdiff_t OffsetInside(const char* p) const;
};
