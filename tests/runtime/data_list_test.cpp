/*
 * Tests DATA reading: DATAREWIND makes a block current and resets its position, and each read
 * takes the next item as a number or as text, converting as needed. Each block keeps its own
 * position across switches, and reading past the end, from an empty block or with no current block
 * ends with error 20.
 */
#include "runtime/data_list.h"

#include <gtest/gtest.h>

#include "runtime/expect_fatal.h"

namespace {

const DataItem kItems[] = {
    {0.5, nullptr}, {3, nullptr}, {-1e20, nullptr}, {0, "42.5abc"},
    {0, "xyz"},     {0, ""},      {0, " -7"},       {0, "hello world"},
};

TEST(DataList, ReadsItemsInOrderAsNumbersOrTexts) {
    struct Expected {
        double number;
        const char* text;
    };
    // Numbers read as text come out formatted (0.5 as ".5"), and texts read as numbers take their
    // leading number, or 0 when there is none.
    const Expected expected[] = {
        {0.5, ".5"}, {3, "3"},    {-1e20, "-1.000000000e+20"}, {42.5, "42.5abc"}, {0, "xyz"},
        {0, ""},     {-7, " -7"}, {0, "hello world"},
    };
    // The position starts at 5 to show that the rewind resets it to 0.
    DataBlock block = {kItems, 8, 5};
    DATAREWIND(block);
    EXPECT_EQ(currentDataBlock, &block);
    for (const Expected& e : expected) EXPECT_EQ(DATAREADNUMBER(), e.number) << e.text;
    EXPECT_EQ(block.position, 8);
    DATAREWIND(block);
    for (const Expected& e : expected) EXPECT_STREQ(DATAREADTEXT().GetCString(), e.text);
}

TEST(DataList, RewindSwitchesListsAndEachKeepsItsPosition) {
    DataBlock first = {kItems, 2, 0};
    DataBlock second = {kItems + 4, 2, 0};
    DATAREWIND(first);
    EXPECT_EQ(DATAREADNUMBER(), 0.5);
    DATAREWIND(second);
    EXPECT_STREQ(DATAREADTEXT().GetCString(), "xyz");
    // Switching to the second block left the first at position 1, and the rewind below resets it.
    EXPECT_EQ(first.position, 1);
    DATAREWIND(first);
    EXPECT_EQ(DATAREADNUMBER(), 0.5);
}

TEST(DataListDeathTest, ReadingPastTheEndOrBeforeARewindIsError20) {
    DataBlock block = {kItems, 1, 0};
    DATAREWIND(block);
    DATAREADNUMBER();
    EXPECT_FATAL_ERROR(DATAREADNUMBER(), 20);
    EXPECT_FATAL_ERROR(DATAREADTEXT(), 20);
    DataBlock empty = {nullptr, 0, 0};
    DATAREWIND(empty);
    EXPECT_FATAL_ERROR(DATAREADTEXT(), 20);
    EXPECT_FATAL_ERROR(
        {
            currentDataBlock = nullptr;
            DATAREADNUMBER();
        },
        20);
}

}  // namespace
