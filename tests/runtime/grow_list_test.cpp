#include "runtime/grow_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/runtime_string.h"

namespace {

std::vector<int> CapacitiesWhileAppending(GrowList<int>& list, int appends) {
    std::vector<int> seen;
    for (int i = 0; i < appends; ++i) {
        int before = list.items == nullptr ? -1 : list.capacity;
        void* old = list.items;
        list.Append(i);
        if (list.items != old || list.capacity != before) seen.push_back(list.capacity);
    }
    return seen;
}

TEST(GrowList, DefaultGrowth) {
    GrowList<int> list;
    EXPECT_EQ(list.items, nullptr);
    // The 512th append already reallocates (to 512 again), the 513th grows.
    EXPECT_EQ(CapacitiesWhileAppending(list, 1025),
              (std::vector<int>{512, 512, 640, 768, 896, 1024, 1152}));
    for (int i = 0; i < 1025; ++i) ASSERT_EQ(list[i], i);
}

TEST(GrowList, SmallSteps) {
    GrowList<int> list;
    list.growStep = 16;
    list.initialCapacity = 8;
    EXPECT_EQ(CapacitiesWhileAppending(list, 16), (std::vector<int>{8, 8, 16, 32}));
}

TEST(GrowList, ReserveZeroAllocatesInitialCapacity) {
    GrowList<int> list;
    list.Reserve(0);
    EXPECT_EQ(list.capacity, 512);
    EXPECT_EQ(list.count, 0);
}

TEST(GrowList, RemoveMovesLastIntoPlace) {
    GrowList<char> list;
    for (char c : {'a', 'b', 'c'}) list.Append(c);
    list.RemoveAt(0);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list[0], 'c');
    EXPECT_EQ(list[1], 'b');
}

// Strings are moved on growth and deep-copied on assignment: the sanitizer
// build would show a shallow copy as a double free or a use after free.
TEST(GrowList, ElementsOwningMemorySurviveGrowthAndCopies) {
    GrowList<RuntimeString> list;
    list.initialCapacity = 2;
    list.growStep = 2;
    for (int i = 0; i < 9; ++i) list.Append(RuntimeString(i));
    list.Append(list[0]);  // an element of the list itself, while it grows
    GrowList<RuntimeString> copy;
    copy = list;
    list.Release();
    ASSERT_EQ(copy.count, 10);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(copy[i].GetCString(), std::to_string(i));
    EXPECT_STREQ(copy[9].data, "0");

    GrowList<RuntimeString> empty;
    int capacity = copy.capacity;
    copy = empty;
    EXPECT_EQ(copy.count, 0);
    EXPECT_EQ(copy.capacity, capacity);
    EXPECT_EQ(copy.growStep, 128);  // growth settings stay the owner's
}

// Growth hands each element's own storage over instead of copying it.
TEST(GrowList, GrowthMovesOwnedStorage) {
    GrowList<GrowList<RuntimeString>> sections;
    sections.initialCapacity = 1;
    sections.growStep = 1;
    GrowList<RuntimeString> first;
    first.Append(RuntimeString("kept"));
    sections.Append(first);
    const RuntimeString* firstItems = sections[0].items;
    const char* text = sections[0][0].data;
    for (int s = 1; s < 5; ++s) sections.Append(GrowList<RuntimeString>());
    ASSERT_EQ(sections.capacity, 6);
    EXPECT_EQ(sections[0].items, firstItems);
    EXPECT_EQ(sections[0][0].data, text);
    EXPECT_STREQ(sections[0][0].data, "kept");
}

TEST(GrowList, NestedLists) {
    GrowList<GrowList<RuntimeString>> sections;
    sections.initialCapacity = 1;
    sections.growStep = 1;
    for (int s = 0; s < 4; ++s) {
        GrowList<RuntimeString> section;
        section.Append(RuntimeString(s));
        sections.Append(section);
    }
    EXPECT_STREQ(sections[3][0].data, "3");
    EXPECT_STREQ(sections[0][0].data, "0");
}

}  // namespace
