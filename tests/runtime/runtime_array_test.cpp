/*
 * Checks RuntimeArray's sizing, layout, storage reuse, redimensioning, copying and bounds errors.
 * Dimension takes four double sizes and sets the sizes, the used-dimension count, the capacity and
 * the strides. At then maps an index tuple to data + i + j·stride1 + k·stride2 + l·stride3, or
 * fails with error 9. Redimension keeps the elements both shapes share. Fatal errors are checked
 * as death tests through EXPECT_FATAL_ERROR.
 */
#include "runtime/runtime_array.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <type_traits>

#include "runtime/expect_fatal.h"
#include "runtime/runtime_string.h"

namespace {

// Copying is compile-time forbidden; contents are copied through Assign.
static_assert(!std::is_copy_constructible_v<RuntimeArray<double>>);
static_assert(!std::is_copy_assignable_v<RuntimeArray<double>>);
static_assert(!std::is_move_constructible_v<RuntimeArray<RuntimeString>>);

struct Record {
    int level;
    double score;
    RuntimeString name;
};

// d holds the arguments given to Dimension, and dims the sizes expected after conversion. used is
// the expected usedDimensions, and the two capacities are expected for double elements and for
// other element types.
struct Shape {
    double d[4];
    int dims[4];
    int used;
    int numberCapacity;
    int otherCapacity;
};

// Sizes below 1 but not negative become 0 (0.5 → 0), while -2 stays. An infinite size becomes
// INT32_MAX without error when dim0 is 0.
const Shape kShapes[] = {
    {{10, 0, 0, 0}, {10, 0, 0, 0}, 1, 16, 64},
    {{3, 4, 0, 0}, {3, 4, 0, 0}, 2, 16, 64},
    {{0, 0, 0, 0}, {0, 0, 0, 0}, 0, 8, 64},
    {{0.5, 0, 0, 0}, {0, 0, 0, 0}, 0, 8, 64},
    {{0, 5, 0, 0}, {0, 5, 0, 0}, 2, 8, 64},
    {{5, 0.5, 0, 0}, {5, 0, 0, 0}, 2, 8, 64},
    {{2.7, 2.7, 0, 0}, {2, 2, 0, 0}, 2, 8, 64},
    {{8, 0, 0, 0}, {8, 0, 0, 0}, 1, 16, 64},
    {{2, 3, 4, 5}, {2, 3, 4, 5}, 4, 128, 128},
    {{4, 0, 3, 0}, {4, 0, 3, 0}, 3, 16, 64},
    {{5, -2, 0, 0}, {5, -2, 0, 0}, 2, 8, 64},
    {{64, 0, 0, 0}, {64, 0, 0, 0}, 1, 72, 128},
    {{0, INFINITY, 0, 0}, {0, INT32_MAX, 0, 0}, 2, 8, 64},
};

// Every index tuple the rules accept for a shape: 0 only where a size is 0.
template <class F>
void ForEachValidIndex(const int* dims, F f) {
    // A level of size 0 still takes index 0. A dim0 of 0, or any negative size, gives no indices
    // because its loop never runs.
    auto limit = [](int size) { return size == 0 ? 1 : size; };
    for (int i = 0; i < dims[0]; ++i)
        for (int j = 0; j < limit(dims[1]); ++j)
            for (int k = 0; k < limit(dims[2]); ++k)
                for (int l = 0; l < limit(dims[3]); ++l) f(i, j, k, l);
}

template <class T>
void CheckShape(const Shape& s, int expectedCapacity) {
    SCOPED_TRACE(testing::Message()
                 << "DIM " << s.d[0] << " " << s.d[1] << " " << s.d[2] << " " << s.d[3]);
    RuntimeArray<T> a;
    a.Dimension(s.d[0], s.d[1], s.d[2], s.d[3]);
    EXPECT_EQ(a.dim0, s.dims[0]);
    EXPECT_EQ(a.dim1, s.dims[1]);
    EXPECT_EQ(a.dim2, s.dims[2]);
    EXPECT_EQ(a.dim3, s.dims[3]);
    EXPECT_EQ(a.usedDimensions, s.used);
    EXPECT_EQ(a.capacity, expectedCapacity);
    EXPECT_EQ(a.stride1, s.dims[0]);
    // Zero sizes count as 1 in the strides, so index 0 at a size-0 level still lands on a slot.
    EXPECT_EQ(a.stride2, s.dims[0] * std::max(1, s.dims[1]));
    // Every valid element has its own slot inside the storage.
    std::set<T*> seen;
    ForEachValidIndex(s.dims, [&](int i, int j, int k, int l) {
        T* p = a.At(i, j, k, l);
        EXPECT_EQ(p, a.data + i + j * a.stride1 + k * a.stride2 + l * a.stride3);
        EXPECT_LT(p - a.data, a.capacity);
        EXPECT_TRUE(seen.insert(p).second);
    });
}

TEST(RuntimeArray, DimensionSetsSizesCapacityAndLayout) {
    for (const Shape& s : kShapes) {
        CheckShape<double>(s, s.numberCapacity);
        CheckShape<RuntimeString>(s, s.otherCapacity);
        CheckShape<uint8_t>(s, s.otherCapacity);
    }
    RuntimeArray<double> a;
    a.Dimension(3, 4, 0, 0);
    // 2 + 3 × stride1 (3) = 11.
    EXPECT_EQ(a.At(2, 3, 0, 0), a.data + 11);
}

// 15 doubles stay inside the object; 16 move to allocated storage.
TEST(RuntimeArray, NumbersUpToSixteenLiveInsideTheObject) {
    RuntimeArray<double> a;
    a.Dimension(15, 0, 0, 0);
    EXPECT_EQ(a.data, a.inlineStorage);
    a.Dimension(16, 0, 0, 0);
    EXPECT_NE(a.data, a.inlineStorage);
    a.Dimension(0.5, 0, 0, 0);  // no elements: back inside, whatever the capacity was
    EXPECT_EQ(a.data, a.inlineStorage);
    EXPECT_EQ(a.capacity, 8);
}

// Shrinking through Dimension reuses the block and keeps capacity 104. It clears every slot up to
// capacity, not only the first 10. Record slots return to zero fields and an empty name.
TEST(RuntimeArray, SmallerDimensionKeepsTheBlockAndClearsAllOfIt) {
    RuntimeArray<double> a;
    a.Dimension(100, 0, 0, 0);
    for (int i = 0; i < a.capacity; ++i) a.data[i] = i + 1;
    double* block = a.data;
    a.Dimension(10, 0, 0, 0);
    EXPECT_EQ(a.data, block);
    EXPECT_EQ(a.capacity, 104);
    for (int i = 0; i < 104; ++i) EXPECT_EQ(a.data[i], 0) << i;

    RuntimeArray<Record> r;
    r.Dimension(70, 0, 0, 0);
    for (int i = 0; i < r.capacity; ++i) r.data[i] = Record{i, 0.5, "some name"};
    Record* records = r.data;
    r.Dimension(3, 0, 0, 0);
    EXPECT_EQ(r.data, records);
    for (int i = 0; i < r.capacity; ++i) {
        EXPECT_EQ(r.data[i].level, 0);
        EXPECT_EQ(r.data[i].score, 0);
        EXPECT_EQ(r.data[i].name.GetLength(), 0u);
    }
}

// Redimension keeps each element whose index fits both the old and the new shape; every other slot
// reads as zero or empty.
TEST(RuntimeArray, RedimensionKeepsTheCommonRange) {
    struct Case {
        double from[4];
        double to[4];
    };
    // Inline and allocated storage on either side, and sizes that drop a
    // dimension or add one.
    const Case cases[] = {
        {{3, 3, 0, 0}, {2, 4, 0, 0}},     {{5, 0, 0, 0}, {2, 2, 0, 0}},
        {{20, 20, 0, 0}, {30, 10, 0, 0}}, {{3, 3, 0, 0}, {40, 2, 0, 0}},
        {{4, 5, 6, 0}, {3, 0, 7, 0}},     {{2, 3, 4, 5}, {3, 2, 5, 4}},
        {{6, 6, 0, 0}, {6, 0.5, 0, 0}},   {{6, 6, 0, 0}, {6, -2, 0, 0}},
        {{6, 6, 0, 0}, {0.5, 6, 0, 0}},   {{5, -2, 0, 0}, {5, 3, 0, 0}},
        {{2, 0, 3, 0}, {2, 0, 3, 0}},     {{3, 0, 4, 2}, {2, 0.5, 5, 3}},
        {{4, 2, 0, 3}, {4, 3, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.from[0] << "x" << c.from[1] << "x" << c.from[2] << "x" << c.from[3]
                     << " -> " << c.to[0] << "x" << c.to[1] << "x" << c.to[2] << "x" << c.to[3]);
        RuntimeArray<double> numbers;
        RuntimeArray<Record> records;
        numbers.Dimension(c.from[0], c.from[1], c.from[2], c.from[3]);
        records.Dimension(c.from[0], c.from[1], c.from[2], c.from[3]);
        int oldDims[4] = {numbers.dim0, numbers.dim1, numbers.dim2, numbers.dim3};
        // One decimal digit per level, so a kept value shows where it came from.
        auto value = [](int i, int j, int k, int l) { return 1 + i + 10 * j + 100 * k + 1000 * l; };
        ForEachValidIndex(oldDims, [&](int i, int j, int k, int l) {
            *numbers.At(i, j, k, l) = value(i, j, k, l);
            records.At(i, j, k, l)->name = RuntimeString(value(i, j, k, l));
        });

        numbers.Redimension(c.to[0], c.to[1], c.to[2], c.to[3]);
        records.Redimension(c.to[0], c.to[1], c.to[2], c.to[3]);
        int newDims[4] = {numbers.dim0, numbers.dim1, numbers.dim2, numbers.dim3};
        EXPECT_EQ(newDims[0], static_cast<int>(c.to[0] >= 1 ? c.to[0] : 0));
        EXPECT_EQ(records.dim1, newDims[1]);
        // The shared sizes: a level whose shared size is 0 keeps its index 0
        // and the levels below it, as DIM keeps them apart; a negative one
        // keeps nothing.
        int n[4];
        // The shared size of each level is the smaller of the new request and the old size.
        for (int d = 0; d < 4; ++d) n[d] = static_cast<int>(std::min(c.to[d], 1.0 * oldDims[d]));
        ForEachValidIndex(newDims, [&](int i, int j, int k, int l) {
            int idx[4] = {i, j, k, l};
            bool kept = n[0] > 0 && i < n[0];
            for (int d = 1; d < 4; ++d) kept &= idx[d] < (n[d] == 0 ? 1 : n[d]);
            double expected = kept ? value(i, j, k, l) : 0;
            EXPECT_EQ(*numbers.At(i, j, k, l), expected) << i << "," << j << "," << k << "," << l;
            EXPECT_EQ(
                records.At(i, j, k, l)->name.Compare(kept ? RuntimeString(expected).data : ""), 0);
        });
    }
}

// Element (i, j) moves from i + 3j to i + 2j. Rows j = 0..2 keep their first two values (1 2, 4 5,
// 7 8), and the new row j = 3 is zero.
TEST(RuntimeArray, RedimensionOfThreeByThreeToTwoByFour) {
    RuntimeArray<double> a;
    a.Dimension(3, 3, 0, 0);
    for (int i = 0; i < 9; ++i) a.data[i] = i + 1;
    a.Redimension(2, 4, 0, 0);
    const double expected[8] = {1, 2, 4, 5, 7, 8, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a.data[i], expected[i]) << i;
}

// Assign copies into separate storage, and assigning an array to itself leaves its contents.
// AssignList makes a one-dimensional array of the given values; a count of 0 empties it.
TEST(RuntimeArray, AssignCopiesSizesAndElements) {
    RuntimeArray<double> source;
    source.Dimension(5, 4, 0, 0);
    for (int i = 0; i < 20; ++i) source.data[i] = i * 0.5;
    RuntimeArray<double> copy;
    copy.Assign(source);
    EXPECT_EQ(copy.dim0, 5);
    EXPECT_EQ(copy.dim1, 4);
    EXPECT_NE(copy.data, source.data);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(copy.data[i], i * 0.5);
    copy.Assign(copy);
    EXPECT_EQ(copy.data[19], 9.5);

    const double values[3] = {7, -1, 2.5};
    copy.AssignList(3, values);
    EXPECT_EQ(copy.dim0, 3);
    EXPECT_EQ(copy.usedDimensions, 1);
    EXPECT_EQ(*copy.At(2, 0, 0, 0), 2.5);
    copy.AssignList(0, nullptr);
    EXPECT_EQ(copy.dim0, 0);
}

TEST(RuntimeArray, GetDimensionSize) {
    RuntimeArray<double> a;
    a.Dimension(2, 3, 4, 5);
    // The level index is cut toward zero (1.9 → 1, -0.5 → 0), and levels outside 0..3 give 0.
    const double cases[][2] = {{0, 2}, {1.9, 3}, {2, 4}, {3, 5}, {4, 0}, {-1, 0}, {-0.5, 2}};
    for (const auto& c : cases) EXPECT_EQ(a.GetDimensionSize(c[0]), c[1]) << c[0];
}

// Error 9 is checked before any Dimension, past a size, below 0, and at index 1 of a level sized
// 0.5 (which became 0). A negative size invalidates every index.
TEST(RuntimeArrayDeathTest, IndexOutsideTheSizesIsError9) {
    RuntimeArray<double> a;
    EXPECT_FATAL_ERROR(a.At(0, 0, 0, 0), 9);  // no storage yet
    a.Dimension(10, 0, 0, 0);
    EXPECT_FATAL_ERROR(a.At(10, 0, 0, 0), 9);
    EXPECT_FATAL_ERROR(a.At(-1, 0, 0, 0), 9);
    EXPECT_FATAL_ERROR(a.At(0, 1, 0, 0), 9);
    EXPECT_FATAL_ERROR(a.At(0, 0, 0, -1), 9);
    a.Dimension(3, 4, 0, 0);
    EXPECT_FATAL_ERROR(a.At(3, 0, 0, 0), 9);
    EXPECT_FATAL_ERROR(a.At(0, 4, 0, 0), 9);
    a.Dimension(5, 0.5, 0, 0);
    EXPECT_FATAL_ERROR(a.At(4, 1, 0, 0), 9);
    a.Dimension(5, -2, 0, 0);
    EXPECT_FATAL_ERROR(a.At(0, 0, 0, 0), 9);
    RuntimeArray<RuntimeString> empty;
    empty.Dimension(0.5, 0, 0, 0);
    EXPECT_FATAL_ERROR(empty.At(0, 0, 0, 0), 9);
}

// Error 7 comes when the element count or byte size cannot be had. 3e8 doubles take 2.4e9 bytes,
// an infinite size in dim0 or dim3 fails, and 65536 × 65536 strings is 2^32 elements.
TEST(RuntimeArrayDeathTest, StorageThatCannotBeHadIsError7) {
    RuntimeArray<double> a;
    EXPECT_FATAL_ERROR(a.Dimension(1e10, 0, 0, 0), 7);
    EXPECT_FATAL_ERROR(a.Dimension(1e5, 1e5, 1e5, 1e5), 7);
    EXPECT_FATAL_ERROR(a.Dimension(3e8, 0, 0, 0), 7);  // 2.4 GB: beyond 32-bit memory
    EXPECT_FATAL_ERROR(a.Dimension(1.0 / 0.0, 0, 0, 0), 7);
    EXPECT_FATAL_ERROR(a.Dimension(2, 0, 0, 1.0 / 0.0), 7);
    RuntimeArray<RuntimeString> s;
    EXPECT_FATAL_ERROR(s.Dimension(65536, 65536, 0, 0), 7);
}

}  // namespace
