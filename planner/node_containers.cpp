/*
 * Implements the planner's storage recycling and the out-of-line members of the node pool, the
 * hash table and the cursor. TakeStorage and GiveStorage share a mutex-guarded set of at most
 * eight kept blocks totalling at most 1 MiB. A request is served from a kept block of exactly its
 * size before it falls back to malloc or calloc. The pool and the bucket arrays get and return
 * their memory through TakeArray and GiveArray, so an array of a repeated size comes back from the
 * kept blocks. The cursor keeps the pointer that refers to its node, so a node can be unlinked
 * without walking its chain again.
 */
#include "planner/node_containers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// Enough for the whole of a plan on a grid of a hundred cells a side; larger
// grids go back to the system, where a search costs far more than the pages.
constexpr size_t kKeptBytes = size_t{1} << 20;
constexpr int kKeptBlocks = 8;

struct KeptBlock {
    void* block;
    size_t bytes;
};

// Kept blocks outlive every planner: they are still reachable at exit.
std::mutex keptMutex;
KeptBlock kept[kKeptBlocks];
size_t keptBytes = 0;

// Zeroed so every bucket starts as an empty chain; failure throws std::bad_alloc instead of
// returning a null array.
Node** EmptyBuckets(uint32_t count) {
    Node** buckets = TakeArray<Node*>(count, true);
    if (buckets == nullptr) throw std::bad_alloc();
    return buckets;
}

}  // namespace

void* TakeStorage(size_t bytes, bool zeroed) {
    {
        std::lock_guard<std::mutex> lock(keptMutex);
        // Only an exact byte-size match is reused, from the first such slot; a recycled block may
        // hold old data, so zeroed clears it by hand.
        for (KeptBlock& k : kept) {
            if (k.block == nullptr || k.bytes != bytes) continue;
            void* block = k.block;
            k.block = nullptr;
            keptBytes -= bytes;
            return zeroed ? std::memset(block, 0, bytes) : block;
        }
    }
    // calloc, since pages fresh from the system come zeroed without being
    // touched: those a search never reaches stay untouched.
    return zeroed ? std::calloc(bytes, 1) : std::malloc(bytes);
}

void GiveStorage(void* block, size_t bytes) {
    if (block == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(keptMutex);
        // A block that would push the total past 1 MiB, or that finds all eight slots taken, is
        // freed; with 900 KiB kept, a 200 KiB block is freed.
        if (keptBytes + bytes <= kKeptBytes) {
            for (KeptBlock& k : kept) {
                if (k.block != nullptr) continue;
                k = {block, bytes};
                keptBytes += bytes;
                return;
            }
        }
    }
    std::free(block);
}

size_t KeptStorageBytes() {
    std::lock_guard<std::mutex> lock(keptMutex);
    return keptBytes;
}

void FreeKeptStorage() {
    std::lock_guard<std::mutex> lock(keptMutex);
    for (KeptBlock& k : kept) {
        std::free(k.block);
        k.block = nullptr;
    }
    keptBytes = 0;
}

NodeFactory::~NodeFactory() {
    FreeNodes();
}

void NodeFactory::FreeNodes() {
    GiveArray(nodes, static_cast<size_t>(count));
    nodes = nullptr;
    count = 0;
}

bool NodeFactory::AllocateNodes(int32_t n) {
    if (n < 1) return false;
    // The old pool goes back before the new one is taken, so a failed allocation leaves count 0
    // and no nodes.
    FreeNodes();
    next = 0;
    nodes = TakeArray<Node>(static_cast<size_t>(n));
    if (nodes == nullptr) return false;
    count = n;
    return true;
}

NodeHashTable::NodeHashTable() : buckets(EmptyBuckets(1)) {}

NodeHashTable::NodeHashTable(const NodeHashTable& other)
    : buckets(EmptyBuckets(other.BucketCount())), bits(other.bits) {
    std::copy(other.buckets, other.buckets + BucketCount(), buckets);
}

NodeHashTable::~NodeHashTable() {
    GiveArray(buckets, BucketCount());
}

NodeHashTable& NodeHashTable::operator=(const NodeHashTable& other) {
    if (&other == this) return *this;
    GiveArray(buckets, BucketCount());
    bits = other.bits;
    // bits is copied first so that BucketCount sizes the new array like the other's.
    buckets = EmptyBuckets(BucketCount());
    std::copy(other.buckets, other.buckets + BucketCount(), buckets);
    return *this;
}

uint32_t NodeHashTable::Resize(int32_t b) {
    if (b > 24) b = 24;
    if (b < 0) b = 0;
    GiveArray(buckets, BucketCount());
    // For example, b = 7 gives bits 6: 64 buckets, indexed by 3 bits of x and 3 bits of y.
    bits = static_cast<uint32_t>(b) & ~1u;
    buckets = EmptyBuckets(BucketCount());
    return bits;
}

uint32_t NodeHashTable::ComputeBucket(int32_t x, int32_t y) const {
    // With bits 6: s = 3, m = 7, and (x, y) = (10, 5) gives 2 | (5 << 3) = 42. With bits 0, every
    // cell maps to bucket 0.
    uint32_t s = bits / 2;
    uint32_t m = (1u << s) - 1;
    return (static_cast<uint32_t>(x) & m) | ((static_cast<uint32_t>(y) & m) << s);
}

bool NodeHashTable::InsertNode(Node* node) {
    if (node == nullptr) return false;
    Node** first = &buckets[ComputeBucket(node->x, node->y)];
    // The duplicate test is by identity within this chain only; another node for the same cell is
    // still inserted.
    for (Node* n = *first; n != nullptr; n = n->next)
        if (n == node) return false;
    node->next = *first;
    *first = node;
    return true;
}

int32_t NodeHashTable::CountNodes() const {
    int32_t n = 0;
    for (uint32_t b = 0; b < BucketCount(); ++b)
        for (Node* node = buckets[b]; node != nullptr; node = node->next) ++n;
    return n;
}

void NodeHashTable::ClearBuckets(NodeFactory& factory) {
    // Gives back one pool slot per chained node, by count only, through the factory's next index.
    for (int32_t n = CountNodes(); n > 0; --n) factory.GiveBack();
    ZeroBuckets();
}

void NodeHashTable::ZeroBuckets() {
    std::fill(buckets, buckets + BucketCount(), nullptr);
}

Node* NodeHashCursor::Find(int32_t x, int32_t y) {
    bucket = static_cast<int32_t>(table->ComputeBucket(x, y));
    link = &table->buckets[bucket];
    for (node = *link; node != nullptr; node = node->next) {
        if (node->x == x && node->y == y) return node;
        link = &node->next;
    }
    // On a miss both node and link are null, so a following UnlinkCurrent does nothing.
    link = nullptr;
    return nullptr;
}

Node* NodeHashCursor::UnlinkCurrent() {
    if (node == nullptr) return nullptr;
    *link = node->next;
    return node;
}

Node* NodeHashCursor::SeekBucket(uint32_t b) {
    for (; b < table->BucketCount(); ++b) {
        if (table->buckets[b] != nullptr) {
            bucket = static_cast<int32_t>(b);
            link = &table->buckets[b];
            return node = *link;
        }
    }
    node = nullptr;
    link = nullptr;
    return nullptr;
}

Node* NodeHashCursor::First() {
    return SeekBucket(0);
}

Node* NodeHashCursor::Next() {
    if (node == nullptr) return nullptr;
    if (node->next != nullptr) {
        link = &node->next;
        return node = node->next;
    }
    return SeekBucket(static_cast<uint32_t>(bucket) + 1);
}

Node* NodeHashCursor::UnlinkAndAdvance() {
    Node* current = node;
    if (current == nullptr) return nullptr;
    *link = current->next;
    // The link that pointed at the old node now points at its successor.
    if (current->next != nullptr)
        node = current->next;
    else
        SeekBucket(static_cast<uint32_t>(bucket) + 1);
    return current;
}
