#include "frame/gp2x/upper_memory.h"

#include <gtest/gtest.h>

#include <cstring>

#include "frame/gp2x/hardware.h"

namespace {
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Every test starts from a freshly set-up pool and leaves none behind.
class UpperMemoryTest : public testing::Test {
  protected:
    void SetUp() override {
        ReleaseUpperMemory();
        CaptureStdout();
        InitUpperMemory();
        GetCapturedStdout();
        ASSERT_NE(upperBase, nullptr);
    }
    void TearDown() override { ReleaseUpperMemory(); }

    uint8_t* Block(int index) { return upperBase + index * 1024; }

    int BlockOf(void* p) { return static_cast<int>((static_cast<uint8_t*>(p) - upperBase) / 1024); }
};

TEST_F(UpperMemoryTest, FirstFitInWholeBlocks) {
    void* one = UpperMalloc(1);
    EXPECT_EQ(one, upperBase);
    EXPECT_EQ(upperBlockTable[0], 1u);
    EXPECT_EQ(UpperMalloc(1024), Block(1));
    void* two = UpperMalloc(1025);
    EXPECT_EQ(two, Block(2));
    EXPECT_EQ(upperBlockTable[2], 2u);
    EXPECT_EQ(UpperMalloc(1), Block(4));
    // A freed run is found again by the next allocation that fits.
    UpperFree(two);
    EXPECT_EQ(UpperMalloc(2048), Block(2));
}

TEST_F(UpperMemoryTest, FailuresPrintAndReturnNull) {
    // 16,385 blocks fit in no free stretch; a size of 0 asks for 4,194,304.
    for (unsigned size : {0x1000001u, 0u}) {
        CaptureStdout();
        EXPECT_EQ(UpperMalloc(size), nullptr) << size;
        EXPECT_EQ(GetCapturedStdout(), "UpperMalloc out of mem!") << size;
    }
    EXPECT_EQ(UpperMalloc(0x1000000), upperBase);  // exactly the largest stretch
}

// The free stretches after set-up, filled in first-fit order; the last run
// ends on the last block, after which the walk must stop at the table's end.
TEST_F(UpperMemoryTest, FreeStretchesAndTheLastBlock) {
    struct Stretch {
        int first, blocks;
    } stretches[] = {{0, 16384}, {16896, 516}, {17562, 2410}, {20122, 2406}, {22560, 10208}};
    for (const Stretch& s : stretches) {
        EXPECT_EQ(UpperMalloc(s.blocks * 1024), Block(s.first)) << s.first;
        EXPECT_EQ(upperBlockTable[s.first], static_cast<uint32_t>(s.blocks));
    }
    CaptureStdout();
    EXPECT_EQ(UpperMalloc(1), nullptr);
    EXPECT_EQ(GetCapturedStdout(), "UpperMalloc out of mem!");
}

TEST_F(UpperMemoryTest, ReservedRegionsSitAtTheirPhysicalAddresses) {
    struct Region {
        uint32_t phys;
        uint32_t blocks;
    } regions[] = {{0x3600000, 32}, {0x3000000, 512}, {0x3381000, 150}, {0x3101000, 150}};
    for (const Region& r : regions) {
        int block = static_cast<int>((r.phys - 0x2000000) / 1024);
        EXPECT_EQ(upperBlockTable[block], r.blocks);
        EXPECT_EQ(static_cast<uint32_t>(UpperToPhysical(Block(block))), r.phys);
    }
    EXPECT_EQ(UpperToPhysical(upperBase), 0x2000000);
    // The pool and a page mapped on its own reach the same bytes.
    auto* page = static_cast<uint8_t*>(MapPhysicalMemory(devMemFd, 0x3101000, 0x25800));
    ASSERT_NE(page, nullptr);
    Block(17412)[5] = 0x5A;
    EXPECT_EQ(page[5], 0x5A);
    page[0x257FF] = 0xA5;
    EXPECT_EQ(Block(17412)[0x257FF], 0xA5);
}

TEST_F(UpperMemoryTest, SizesAndFrees) {
    auto* p = static_cast<uint8_t*>(UpperMalloc(1500));
    EXPECT_EQ(GetUpperSize(p), 2048);
    EXPECT_EQ(GetUpperSize(p + 1024), 0);

    // A pointer into a later block of the run frees nothing.
    UpperFree(p + 1024);
    EXPECT_EQ(GetUpperSize(p), 2048);

    CaptureStderr();
    UpperFree(p + 10);
    std::string said = GetCapturedStderr();
    EXPECT_NE(said.find("delete error: "), std::string::npos) << said;
    EXPECT_EQ(GetUpperSize(p), 0);

    int outside = 0;
    CaptureStderr();
    UpperFree(&outside);
    EXPECT_EQ(GetUpperSize(&outside), -1);
    EXPECT_EQ(GetUpperSize(nullptr), -1);
    said = GetCapturedStderr();
    EXPECT_NE(said.find("UpperFree of not UpperMalloced mem: "), std::string::npos) << said;
    EXPECT_NE(said.find("GetUpperSize of not UpperMalloced mem: "), std::string::npos) << said;
}

TEST_F(UpperMemoryTest, ZeroedAllocationAndSecondSetUp) {
    auto* dirty = static_cast<uint8_t*>(UpperMalloc(3000));
    std::memset(dirty, 0xEE, 3000);
    UpperFree(dirty);
    auto* clean = static_cast<uint8_t*>(UpperMallocZeroed(3000));
    ASSERT_EQ(clean, dirty);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(clean[i], 0) << i;

    InitUpperMemory();  // set up already: keeps every allocation
    EXPECT_EQ(GetUpperSize(clean), 3072);
}

TEST_F(UpperMemoryTest, NothingIsHandedOutBeforeSetUp) {
    ReleaseUpperMemory();
    EXPECT_EQ(upperBase, nullptr);
    CaptureStdout();
    EXPECT_EQ(UpperMalloc(1), nullptr);
    EXPECT_EQ(GetCapturedStdout(), "UpperMalloc out of mem!");
}
}  // namespace
