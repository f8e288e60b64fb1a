/*
 * Unit tests for the planner's node containers, checked down to exact slot and link positions.
 * NodeFactory hands out nodes from a fixed pool by a running index that GiveBack walks back.
 * FixedDeque is a ring buffer of set capacity with a head slot and a one-past-the-end tail slot,
 * and one test follows it against std::deque. NodeHashTable chains nodes per cell bucket, and
 * NodeHashCursor finds, walks and unlinks them. The clearing test ties the pool and the table
 * together: emptying a table returns one pool node for each node it held.
 */
#include "planner/node_containers.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <set>
#include <vector>

namespace {

// A node at cell (x, y) with every other field zero or null.
Node MakeNode(int32_t x, int32_t y) {
    return Node{nullptr, x, y, 0.0f, 0.0f, nullptr};
}

// Follows next from the head of the bucket that (x, y) falls in, so other cells sharing that
// bucket appear too, in link order.
std::vector<Node*> Chain(const NodeHashTable& table, int32_t x, int32_t y) {
    std::vector<Node*> chain;
    for (Node* n = table.buckets[table.ComputeBucket(x, y)]; n != nullptr; n = n->next)
        chain.push_back(n);
    return chain;
}

TEST(NodeFactory, HandsOutItsNodesInOrderUntilGivenBack) {
    NodeFactory factory;
    EXPECT_EQ(factory.Allocate(), nullptr);  // no pool yet
    EXPECT_FALSE(factory.AllocateNodes(0));
    EXPECT_FALSE(factory.AllocateNodes(-5));
    ASSERT_TRUE(factory.AllocateNodes(3));

    Node* a = factory.Allocate();
    Node* b = factory.Allocate();
    Node* c = factory.Allocate();
    EXPECT_EQ(std::set<Node*>({a, b, c}).size(), 3u);
    EXPECT_EQ(factory.Allocate(), nullptr);
    // next counts the nodes handed out, so a pool of three stops at 3.
    EXPECT_EQ(factory.next, 3);

    // Given back by number: all three back means the first comes out again.
    for (int i = 0; i < 5; ++i) factory.GiveBack();
    // Five give-backs with only three nodes out still stop at zero.
    EXPECT_EQ(factory.next, 0);
    EXPECT_EQ(factory.Allocate(), a);

    // A failed resize changes nothing; a real one restarts the pool.
    EXPECT_FALSE(factory.AllocateNodes(0));
    // The rejected size leaves the count and the one outstanding node (next 1) as they were.
    EXPECT_EQ(factory.count, 3);
    EXPECT_EQ(factory.next, 1);
    ASSERT_TRUE(factory.AllocateNodes(2));
    EXPECT_EQ(factory.next, 0);
    EXPECT_EQ(factory.count, 2);
}

TEST(FixedDeque, FrontInsertionsWrapAroundTheSlots) {
    Node p = MakeNode(0, 0), q = MakeNode(1, 0), r = MakeNode(2, 0);
    FixedDeque<Node*> deque;
    ASSERT_TRUE(deque.Allocate(4));
    for (Node* n : {&p, &q, &r}) ASSERT_TRUE(deque.InsertAt(0, n));
    // Each front insertion moves head back one slot, wrapping from 0 to 3: p lands in slot 0, q in
    // 3 and r in 2, leaving head 2 at the first element and tail 1 just after the last.
    EXPECT_EQ(deque.buffer[0], &p);
    EXPECT_EQ(deque.buffer[3], &q);
    EXPECT_EQ(deque.buffer[2], &r);
    EXPECT_EQ(deque.head, 2u);
    EXPECT_EQ(deque.tail, 1u);
    // Indexing counts from head, so the newest front insertion is element 0.
    EXPECT_EQ(deque[0], &r);
    EXPECT_EQ(deque[1], &q);
    EXPECT_EQ(deque[2], &p);

    // Erasing element 0 advances head from 2 to 3, leaving q then p.
    ASSERT_TRUE(deque.EraseAt(0));
    EXPECT_EQ(deque.head, 3u);
    EXPECT_EQ(deque[0], &q);
    EXPECT_FALSE(deque.InsertAt(3, &r));  // past the end

    // Fill it: no position takes another element.
    ASSERT_TRUE(deque.InsertAt(2, &r));
    ASSERT_TRUE(deque.InsertAt(1, &r));
    EXPECT_TRUE(deque.IsFull());
    // With four elements, 0 to 4 are all valid positions; each is refused only because the deque
    // is full.
    for (uint32_t i = 0; i <= 4; ++i) EXPECT_FALSE(deque.InsertAt(i, &p)) << i;
}

TEST(FixedDeque, ErasingTheLastElementWithTailAtZeroTakesTheTopSlot) {
    FixedDeque<int> deque;
    ASSERT_TRUE(deque.Allocate(3));
    // Appending at Size() fills slots 0, 1 and 2 and wraps tail from 3 to 0.
    for (int v : {1, 2, 3}) deque.InsertAt(deque.Size(), v);
    EXPECT_EQ(deque.tail, 0u);
    // PopBack steps tail back from 0 to the top slot 2.
    EXPECT_EQ(deque.PopBack(), 3);
    EXPECT_EQ(deque.tail, 2u);
    EXPECT_EQ(deque.Size(), 2u);
}

TEST(FixedDeque, WithoutSlotsNothingGoesIn) {
    FixedDeque<int> deque;
    // Before Allocate there are no slots, so both calls fail and the size stays 0.
    EXPECT_FALSE(deque.InsertAt(0, 7));
    EXPECT_FALSE(deque.EraseAt(0));
    EXPECT_EQ(deque.Size(), 0u);
}

// Random insertions and removals at every position, including invalid ones,
// against std::deque with a capacity check.
TEST(FixedDeque, FollowsAStandardDequeThroughRandomEdits) {
    std::mt19937 random(20261214);
    for (uint32_t capacity = 1; capacity <= 6; ++capacity) {
        FixedDeque<int> deque;
        ASSERT_TRUE(deque.Allocate(capacity));
        std::deque<int> model;
        for (int step = 0; step < 2000; ++step) {
            // i runs up to size + 1, so inserts past the end and erases at size are tried and must
            // fail.
            uint32_t i = random() % (model.size() + 2);
            if (random() % 2) {
                bool fits = i <= model.size() && model.size() < capacity;
                ASSERT_EQ(deque.InsertAt(i, step), fits) << capacity << " insert " << i;
                if (fits) model.insert(model.begin() + i, step);
            } else {
                bool exists = i < model.size();
                ASSERT_EQ(deque.EraseAt(i), exists) << capacity << " erase " << i;
                if (exists) model.erase(model.begin() + i);
            }
            ASSERT_EQ(deque.Size(), model.size());
            // empty is a field and must agree with the model after every step.
            ASSERT_EQ(deque.empty, model.empty());
            for (uint32_t k = 0; k < model.size(); ++k) ASSERT_EQ(deque[k], model[k]);
        }
    }
}

TEST(NodeHashTable, ResizeKeepsAnEvenNumberOfBitsUpTo24) {
    struct Case {
        int32_t requested;
        uint32_t bits;
        uint32_t lastBucketOfCorner;  // bucket of (4095, 4095)
    };
    // An odd request rounds down to even and 24 is the cap; 1, 0 and negatives give 0 bits and one
    // bucket. At 24 bits each coordinate takes 12, so (4095, 4095) sets every bit: 0xFFFFFF.
    const Case cases[] = {{25, 24, 0xFFFFFF}, {24, 24, 0xFFFFFF}, {9, 8, 0xFF}, {8, 8, 0xFF},
                          {1, 0, 0},          {0, 0, 0},          {-3, 0, 0}};
    for (const Case& c : cases) {
        NodeHashTable table;
        EXPECT_EQ(table.Resize(c.requested), c.bits) << c.requested;
        EXPECT_EQ(table.BucketCount(), 1u << c.bits);
        EXPECT_EQ(table.ComputeBucket(4095, 4095), c.lastBucketOfCorner);
        EXPECT_EQ(table.CountNodes(), 0);
    }
    NodeHashTable table;
    table.Resize(8);
    // At 8 bits x gives the low four bits and y the next four: (3, 5) is 3 | 5 << 4 = 83, and (19,
    // 37) masks to the same 3 and 5.
    EXPECT_EQ(table.ComputeBucket(3, 5), 3u | 5u << 4);
    EXPECT_EQ(table.ComputeBucket(19, 37), 3u | 5u << 4);
}

TEST(NodeHashTable, CellsOfOneBucketChainNewestFirst) {
    NodeHashTable table;
    table.Resize(8);
    // (1, 1) and (17, 17) share bucket 1 | 1 << 4 = 17, while (2, 1) goes to bucket 18.
    Node a = MakeNode(1, 1), b = MakeNode(17, 17), other = MakeNode(2, 1);
    EXPECT_FALSE(table.InsertNode(nullptr));
    ASSERT_TRUE(table.InsertNode(&a));
    ASSERT_TRUE(table.InsertNode(&other));
    ASSERT_TRUE(table.InsertNode(&b));
    EXPECT_EQ(Chain(table, 1, 1), (std::vector<Node*>{&b, &a}));

    // A node already in its chain is not inserted twice.
    EXPECT_FALSE(table.InsertNode(&a));
    EXPECT_EQ(Chain(table, 1, 1), (std::vector<Node*>{&b, &a}));
    EXPECT_EQ(table.CountNodes(), 3);

    NodeHashCursor cursor(table);
    EXPECT_EQ(cursor.Find(1, 1), &a);
    EXPECT_EQ(cursor.Find(17, 17), &b);
    // (33, 33) also maps to bucket 17 but matches no node, and after a failed Find the cursor has
    // nothing to unlink.
    EXPECT_EQ(cursor.Find(33, 33), nullptr);
    EXPECT_EQ(cursor.UnlinkCurrent(), nullptr);

    ASSERT_EQ(cursor.Find(1, 1), &a);
    EXPECT_EQ(cursor.UnlinkCurrent(), &a);
    EXPECT_EQ(Chain(table, 1, 1), (std::vector<Node*>{&b}));
    ASSERT_EQ(cursor.Find(17, 17), &b);
    EXPECT_EQ(cursor.UnlinkCurrent(), &b);
    EXPECT_EQ(Chain(table, 1, 1), (std::vector<Node*>{}));
    // Only (2, 1) is left.
    EXPECT_EQ(table.CountNodes(), 1);
}

TEST(NodeHashTable, ClearingGivesOneNodeBackPerEntry) {
    NodeFactory factory;
    ASSERT_TRUE(factory.AllocateNodes(10));
    NodeHashTable table;
    // Two bits give four buckets, so the seven nodes share chains.
    table.Resize(2);
    for (int i = 0; i < 7; ++i) {
        Node* n = factory.Allocate();
        *n = MakeNode(i, i * 3);
        ASSERT_TRUE(table.InsertNode(n));
    }
    factory.Allocate();  // one held outside the table
    table.ClearBuckets(factory);
    // Eight nodes were handed out and seven given back, so next drops to 1.
    EXPECT_EQ(factory.next, 1);
    EXPECT_EQ(table.CountNodes(), 0);
}

TEST(NodeHashCursor, WalksAndUnlinksEveryNodeOnce) {
    NodeHashTable table;
    table.Resize(4);
    std::vector<Node> nodes;
    // x runs 0 to 4 and y over 0, 4, 8 and 12: 20 distinct cells in 4 buckets.
    for (int32_t i = 0; i < 20; ++i) nodes.push_back(MakeNode(i % 5, i / 5 * 4));
    for (Node& n : nodes) ASSERT_TRUE(table.InsertNode(&n));

    NodeHashCursor cursor(table);
    std::set<Node*> seen;
    for (Node* n = cursor.First(); n != nullptr; n = cursor.Next()) seen.insert(n);
    EXPECT_EQ(seen.size(), nodes.size());

    // A copy shares the chains: it sees the same nodes.
    NodeHashTable copy(table);
    EXPECT_EQ(copy.CountNodes(), 20);
    NodeHashTable assigned;
    assigned = table;
    NodeHashTable& same = assigned;
    // Assigning a table to itself through a reference must keep its bits and chains.
    assigned = same;
    EXPECT_EQ(assigned.bits, 4u);
    EXPECT_EQ(assigned.CountNodes(), 20);

    seen.clear();
    cursor.First();
    while (Node* n = cursor.UnlinkAndAdvance()) seen.insert(n);
    // Unlinking while walking visits each node once and leaves the table empty.
    EXPECT_EQ(seen.size(), nodes.size());
    EXPECT_EQ(table.CountNodes(), 0);
    EXPECT_EQ(cursor.First(), nullptr);

    // Unlike ClearBuckets, ZeroBuckets is given no factory, and the copy then counts no nodes.
    copy.ZeroBuckets();
    EXPECT_EQ(copy.CountNodes(), 0);
}

}  // namespace
