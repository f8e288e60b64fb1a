// RuntimeArray: the compiled program's array of up to four dimensions, for
// numbers, texts, bytes and record types alike.
//
// Sizes and indices come from the program. Every access is checked (error 9
// ends the program), and a DIM whose storage cannot be had ends it with error
// 7. Storage grows in fixed steps and never shrinks on DIM, so a program that
// re-dimensions an array to similar sizes reuses its block; arrays of up to
// 15 numbers live inside the array object itself.
//
// The array of numbers may point into its own object, so arrays are never
// copied or moved implicitly: Assign is the one copy.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "frame/truncate.h"

// Out of line so that At's success path stays a handful of compares.
[[noreturn]] void RuntimeArrayIndexError();    // error 9
[[noreturn]] void RuntimeArrayStorageError();  // error 7

// The storage pointer, and for numbers the small block inside the object.
template <class T>
struct RuntimeArrayStorage {
    static constexpr int kCapacityStep = 64;
    static constexpr int kInlineCapacity = 0;
    T* data = nullptr;
    T* InlineBlock() { return nullptr; }
};

template <>
struct RuntimeArrayStorage<double> {
    static constexpr int kCapacityStep = 8;
    static constexpr int kInlineCapacity = 16;
    double* data = nullptr;
    double inlineStorage[16] = {};
    double* InlineBlock() { return inlineStorage; }
};

template <class T>
class RuntimeArray : public RuntimeArrayStorage<T> {
    using Storage = RuntimeArrayStorage<T>;
    using Storage::InlineBlock;
    using Storage::kCapacityStep;
    using Storage::kInlineCapacity;

  public:
    using Storage::data;
    int stride1 = 0;
    int stride2 = 0;
    int stride3 = 0;
    int dim0 = 0;
    int dim1 = 0;
    int dim2 = 0;
    int dim3 = 0;
    int usedDimensions = 0;
    int capacity = 0;

    RuntimeArray() = default;
    RuntimeArray(const RuntimeArray&) = delete;
    RuntimeArray& operator=(const RuntimeArray&) = delete;
    ~RuntimeArray() { ReleaseStorage(); }

    // DIM: every element is reset, at least those within the new capacity.
    void Dimension(double d0, double d1, double d2, double d3) {
        // A first size below 1 (or NaN) means no elements, and the storage
        // goes back to its smallest form whatever it was.
        bool noElements = !(d0 >= 1);
        double first = noElements ? 0 : d0;
        double count =
            noElements
                ? 0
                : std::trunc(first * std::max(1.0, d1) * std::max(1.0, d2) * std::max(1.0, d3));
        // Checked before any integer sees it, so neither the count nor the
        // block size can wrap; NaN and infinities fail here too.
        if (!(count <= kMaxCount)) RuntimeArrayStorageError();
        int newCapacity = static_cast<int>(count) / kCapacityStep * kCapacityStep + kCapacityStep;

        if (noElements || capacity < newCapacity) {
            ReleaseStorage();
            T* block = newCapacity <= kInlineCapacity
                           ? InlineBlock()
                           : static_cast<T*>(std::malloc(sizeof(T) * newCapacity));
            if (block == nullptr) RuntimeArrayStorageError();
            for (int i = 0; i < newCapacity; ++i) new (block + i) T();
            data = block;
            capacity = newCapacity;
        } else {
            for (int i = 0; i < capacity; ++i) data[i] = T();
        }

        usedDimensions = d3 != 0 ? 4 : d2 != 0 ? 3 : d1 != 0 ? 2 : first != 0 ? 1 : 0;
        dim0 = TruncateToInt(first);
        dim1 = TruncateToInt(d1);
        dim2 = TruncateToInt(d2);
        dim3 = TruncateToInt(d3);
        // A size of 0 still holds index 0, so it steps like a size of 1;
        // a plain product would give distinct elements one address.
        stride1 = dim0;
        stride2 = dim0 * std::max(1, dim1);
        stride3 = stride2 * std::max(1, dim2);
    }

    // The checked element address; unused dimensions take index 0.
    T* At(int i0, int i1, int i2, int i3) {
        if (data == nullptr || i0 < 0 || i0 >= dim0 || !Within(i1, dim1) || !Within(i2, dim2) ||
            !Within(i3, dim3))
            RuntimeArrayIndexError();
        return data + (i0 + i1 * stride1 + i2 * stride2 + i3 * stride3);
    }

    // REDIM: the elements in the index range old and new sizes share keep
    // their values, the rest are reset.
    void Redimension(double d0, double d1, double d2, double d3) {
        RuntimeArray resized;
        resized.Dimension(d0, d1, d2, d3);
        if (usedDimensions > 0) {
            int n0 = TruncateToInt(std::min(d0, static_cast<double>(dim0)));
            int n1 = TruncateToInt(std::min(d1, static_cast<double>(dim1)));
            int n2 = TruncateToInt(std::min(d2, static_cast<double>(dim2)));
            int n3 = TruncateToInt(std::min(d3, static_cast<double>(dim3)));
            // A shared size of 0 still holds index 0 and steps like a size of 1,
            // as in DIM, so the levels below it are kept too; a negative one
            // keeps nothing below it.
            const int c1 = SharedSpan(n1), c2 = SharedSpan(n2), c3 = SharedSpan(n3);
            for (int i = 0; i < n0; ++i)
                for (int j = 0; j < c1; ++j)
                    for (int k = 0; k < c2; ++k)
                        for (int l = 0; l < c3; ++l) *resized.At(i, j, k, l) = *At(i, j, k, l);
        }
        // A block inside either object cannot change hands.
        if (InInlineStorage() || resized.InInlineStorage()) {
            Assign(resized);
            return;
        }
        std::swap(data, resized.data);
        std::swap(capacity, resized.capacity);
        stride1 = resized.stride1;
        stride2 = resized.stride2;
        stride3 = resized.stride3;
        dim0 = resized.dim0;
        dim1 = resized.dim1;
        dim2 = resized.dim2;
        dim3 = resized.dim3;
        usedDimensions = resized.usedDimensions;
    }

    // This array becomes a copy of other: DIM with its sizes, then its elements.
    void Assign(const RuntimeArray& other) {
        if (&other == this) return;
        Dimension(other.dim0, other.dim1, other.dim2, other.dim3);
        if (other.data == nullptr) return;
        int count = other.dim0 * std::max(1, other.dim1) * std::max(1, other.dim2) *
                    std::max(1, other.dim3);
        std::copy(other.data, other.data + count, data);
    }

    // A one-dimensional array of the n values.
    void AssignList(int n, const T* values) {
        Dimension(n, 0, 0, 0);
        for (int i = 0; i < n; ++i) *At(i, 0, 0, 0) = values[i];
    }

    double GetDimensionSize(double n) const {
        switch (TruncateToInt(n)) {
            case 0:
                return dim0;
            case 1:
                return dim1;
            case 2:
                return dim2;
            case 3:
                return dim3;
            default:
                return 0;
        }
    }

  private:
    // The largest block a 32-bit address space could give; the handheld
    // never has more, and it keeps every size below within int.
    static constexpr double kMaxCount = static_cast<double>(INT32_MAX / sizeof(T)) - kCapacityStep;

    // Index 0 of an unused dimension (size 0) is the only valid one there.
    static bool Within(int index, int size) {
        return index == 0 ? size >= 0 : index > 0 && index < size;
    }

    // How many indices of a level REDIM copies for a shared size n.
    static int SharedSpan(int n) { return n == 0 ? 1 : std::max(n, 0); }

    bool InInlineStorage() { return kInlineCapacity > 0 && data == InlineBlock(); }

    // Elements go from the last to the first, as they were made first to last.
    void ReleaseStorage() {
        if (data == nullptr) return;
        for (int i = capacity; i-- > 0;) data[i].~T();
        if (!InInlineStorage()) std::free(data);
        data = nullptr;
        capacity = 0;
    }
};
