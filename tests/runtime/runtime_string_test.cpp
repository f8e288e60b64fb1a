#include "runtime/runtime_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(RuntimeString, DefaultUsesSharedEmptyBuffer) {
    RuntimeString s;
    EXPECT_EQ(s.data, kEmptyStringBuffer);
    EXPECT_EQ(s.capacity, 0u);
    EXPECT_EQ(s.length, 0u);
    EXPECT_STREQ(s.GetCString(), "");
    EXPECT_EQ(s.GetCharAt(0), 0u);
}

TEST(RuntimeString, NonDefaultConstructionAlwaysAllocates) {
    RuntimeString fromEmpty("");
    EXPECT_NE(fromEmpty.data, kEmptyStringBuffer);
    EXPECT_EQ(fromEmpty.capacity, 512u);
    RuntimeString empty;
    RuntimeString copy(empty);
    EXPECT_EQ(copy.capacity, 512u);
    EXPECT_EQ(copy.length, 0u);
}

TEST(RuntimeString, ReserveGrowsInSteps) {
    struct Case {
        uint32_t before, request, after;
    } cases[] = {{0, 0, 512},      {0, 511, 512},   {512, 511, 512},
                 {512, 512, 1024}, {0, 1000, 1024}, {1024, 1024, 1536}};
    for (const Case& c : cases) {
        RuntimeString s;
        if (c.before) s.Reserve(c.before - 1);
        ASSERT_EQ(s.capacity, c.before);
        s.Reserve(c.request);
        EXPECT_EQ(s.capacity, c.after) << c.before << " " << c.request;
    }
    RuntimeString kept("abc");
    kept.Reserve(512);
    EXPECT_EQ(kept.capacity, 1024u);
    EXPECT_STREQ(kept.data, "abc");
}

TEST(RuntimeString, ReserveThatWouldWrapFailsAsOutOfMemory) {
    RuntimeString s;
    EXPECT_THROW(s.Reserve(UINT32_MAX), std::bad_alloc);
    EXPECT_EQ(s.data, kEmptyStringBuffer);
}

TEST(RuntimeString, AppendingByteByByteReallocatesAtBoundaries) {
    RuntimeString s;
    std::vector<uint32_t> growth;
    uint32_t last = 0;
    for (int i = 0; i < 1600; ++i) {
        s.Append("x");
        if (s.capacity != last) growth.push_back(s.length);
        last = s.capacity;
    }
    EXPECT_EQ(growth, (std::vector<uint32_t>{1, 512, 1024, 1536}));
    EXPECT_EQ(s.length, 1600u);
    EXPECT_EQ(std::strlen(s.data), 1600u);
}

TEST(RuntimeString, AssignKeepsBufferAndAssignExactFits) {
    RuntimeString s(std::string(2000, 'a').c_str());
    EXPECT_EQ(s.capacity, 2048u);
    s.Assign("abc");
    EXPECT_EQ(s.capacity, 2048u);
    EXPECT_EQ(s.length, 3u);
    s.AssignExact("abc");
    EXPECT_EQ(s.capacity, 4u);
    EXPECT_EQ(s.length, 3u);
    s.Append("d");
    EXPECT_EQ(s.capacity, 512u);
    EXPECT_STREQ(s.data, "abcd");
}

// An exact buffer whose size is a multiple of 512 is full all the same: the
// next append moves the text to the next step.
TEST(RuntimeString, AppendAfterAssignExactOfAnySize) {
    for (uint32_t n : {3u, 511u, 65535u, 131071u, 200703u}) {
        const std::string text(n, 'e');
        RuntimeString s;
        s.AssignExact(text.c_str());
        ASSERT_EQ(s.capacity, n + 1);
        s.Append("bc");
        EXPECT_EQ(s.capacity, ((n + 2) & ~511u) + 512u) << n;
        EXPECT_EQ(std::string(s.data, s.length + 1), text + "bc" + '\0');
    }
}

TEST(RuntimeString, BufferWriteAndRecount) {
    RuntimeString s;
    std::strcpy(s.GetBuffer(10), "abc");
    s.RecountLength();
    EXPECT_EQ(s.length, 3u);
    RuntimeString e;
    e.RecountLength();
    EXPECT_EQ(e.length, 0u);
}

TEST(RuntimeString, BytesAreUnsigned) {
    RuntimeString s("\xE9t\xC3");
    EXPECT_EQ(s.GetCharAt(0), 233u);
    s.SetCharAt(1, 0);
    EXPECT_EQ(s.length, 3u);  // stale until recounted
    s.RecountLength();
    EXPECT_EQ(s.length, 1u);
}

// Sources inside the receiver's own buffer read the text as it was before the
// call, even when the buffer moves (the sanitizer build catches a stale read).
TEST(RuntimeString, OverlappingSources) {
    std::string big(400, 'q');
    RuntimeString s(big.c_str());
    s.Append(s);
    EXPECT_EQ(s.length, 800u);
    EXPECT_EQ(std::string(s.data), big + big);

    RuntimeString r(big.c_str());
    r.Append(r.data + 100);  // raw text inside the buffer, buffer moves
    EXPECT_EQ(std::string(r.data), big + std::string(300, 'q'));

    RuntimeString t("hello world");
    t.Assign(t.data + 6);
    EXPECT_STREQ(t.data, "world");
    RuntimeString& same = t;
    t = same;
    EXPECT_STREQ(t.data, "world");
}

// Long texts built by appending keep the 512-byte capacity rule and every
// byte, whether the piece comes from outside, from the receiver's own text
// (its tail, its second half, all of it) or is the receiver itself, and
// whether or not the append crosses a capacity step.
TEST(RuntimeString, LongAppendsKeepTextAndCapacityRule) {
    enum Source { kOutside, kOwnTail, kOwnHalf, kOwnWhole, kSelf };
    struct Case {
        Source source;
        size_t pieceLength;  // outside pieces and own tails
    } cases[] = {{kOutside, 1},  {kOutside, 5},  {kOutside, 700}, {kOwnTail, 37},
                 {kOwnHalf, 0},  {kOwnWhole, 0}, {kSelf, 0}};
    for (const Case& c : cases) {
        std::string model = "seed:0123456789abcdefghijklmnopqrstuvwxyz";
        RuntimeString s(model.c_str());
        std::string outside;
        for (size_t i = 0; i < c.pieceLength; ++i) outside += static_cast<char>('a' + i % 26);
        for (int step = 0; model.size() < 150000; ++step) {
            if (c.source == kOutside) {
                s.Append(outside.c_str());
                model += outside;
            } else if (c.source == kSelf) {
                s.Append(s);
                model += model;
            } else {
                size_t from = c.source == kOwnTail   ? model.size() - c.pieceLength
                              : c.source == kOwnHalf ? model.size() / 2
                                                     : 0;
                s.Append(s.data + from);
                model += model.substr(from);
            }
            ASSERT_EQ(s.length, model.size()) << c.source << " step " << step;
            ASSERT_EQ(s.capacity, (s.length & ~511u) + 512u) << c.source << " step " << step;
        }
        EXPECT_EQ(s.length, model.size()) << c.source;
        EXPECT_EQ(s.capacity, (s.length & ~511u) + 512u) << c.source;
        EXPECT_EQ(std::string(s.data, s.length + 1), model + '\0') << c.source;
    }
}

// A text written through GetBuffer and not yet recounted: a raw text is
// appended at the text's NUL, and the length grows by the piece only; room
// is made for what lies beyond the length too.
TEST(RuntimeString, AppendToUncountedBufferGoesAtTheNul) {
    RuntimeString s;
    std::strcpy(s.GetBuffer(10), "abc");
    s.Append("de");
    EXPECT_STREQ(s.data, "abcde");
    EXPECT_EQ(s.length, 2u);

    RuntimeString full;
    std::memset(full.GetBuffer(10), 'f', 511);
    full.data[511] = 0;
    full.Append("gh");
    EXPECT_EQ(full.capacity, 1024u);
    EXPECT_EQ(std::string(full.data), std::string(511, 'f') + "gh");
}

// A NUL stored inside a counted text does not move the end: the piece goes
// behind the counted bytes, which all stay, and the NUL at the length stays.
TEST(RuntimeString, AppendAfterStoredNulGoesAtTheLength) {
    RuntimeString s("abc");
    s.SetCharAt(1, 0);
    s.Append("d");
    EXPECT_EQ(s.length, 4u);
    EXPECT_EQ(std::string(s.data, 5), std::string("a\0cd\0", 5));
}

TEST(RuntimeString, MoveLeavesSourceEmpty) {
    RuntimeString a("text");
    RuntimeString b(std::move(a));
    EXPECT_STREQ(b.data, "text");
    EXPECT_EQ(a.data, kEmptyStringBuffer);  // NOLINT: checking the moved-from state
}

}  // namespace
