// The planner's search nodes and the containers they move through: a pool
// that hands out preallocated nodes, a fixed-capacity double-ended list that
// keeps the open nodes sorted, and a hash table of node chains keyed by cell
// that holds the closed ones. Nothing here allocates while a search runs;
// the planner sizes all three before it starts.
#pragma once

#include <cstdint>
#include <new>

struct Node {
    Node* parent;  // predecessor on the route, none for the start
    int32_t x;
    int32_t y;
    float f;     // ordering value
    float g;     // cost from the start
    Node* next;  // next node of the same hash bucket
};

// Nodes go back by number, not by identity: the planner returns all of them
// at once, after which the pool hands them out from the first again.
class NodeFactory {
  public:
    int32_t count = 0;
    Node** nodes = nullptr;  // each node allocated on its own, contents unset
    int32_t next = 0;        // index of the next node to hand out

    NodeFactory() = default;
    NodeFactory(const NodeFactory&) = delete;
    NodeFactory& operator=(const NodeFactory&) = delete;
    virtual ~NodeFactory();

    // Replaces the pool with n fresh nodes; false for n below 1, and false
    // (with an empty pool) when memory runs out.
    bool AllocateNodes(int32_t n);
    // The next node, or none when the pool is used up.
    Node* Allocate();
    void GiveBack() {
        if (next > 0) --next;
    }

  private:
    void FreeNodes();
};

// Element i (from the head) lives in slot (head + i) % capacity. Insertion or
// removal away from both ends rebuilds the order from slot 0 in the second
// array, and the two arrays swap roles.
template <class T>
class FixedDeque {
  public:
    T* buffer = nullptr;
    T* scratch = nullptr;
    uint32_t capacity = 0;
    uint32_t head = 0;
    uint32_t tail = 0;  // one past the last element
    uint8_t empty = 1;  // head == tail is empty when set, full otherwise

    FixedDeque() = default;
    FixedDeque(const FixedDeque&) = delete;
    FixedDeque& operator=(const FixedDeque&) = delete;
    virtual ~FixedDeque() { FreeArrays(); }

    // Drops the elements and the arrays and makes n empty slots; false (and
    // no slots) when memory runs out.
    bool Allocate(uint32_t n) {
        FreeArrays();
        Clear();
        if (n == 0) return true;
        buffer = new (std::nothrow) T[n];
        scratch = new (std::nothrow) T[n];
        if (buffer == nullptr || scratch == nullptr) {
            FreeArrays();
            return false;
        }
        capacity = n;
        return true;
    }

    uint32_t Size() const {
        if (empty) return 0;
        return head < tail ? tail - head : tail + capacity - head;
    }
    // A deque without slots counts as full, so nothing is ever written
    // into an array it does not have.
    bool IsFull() const { return Size() == capacity; }
    T& operator[](uint32_t i) const { return buffer[(head + i) % capacity]; }

    bool InsertAt(uint32_t i, T element) {
        uint32_t size = Size();
        if (i > size || IsFull()) return false;
        if (i == size) {
            buffer[tail] = element;
            tail = tail + 1 == capacity ? 0 : tail + 1;
        } else if (i == 0) {
            head = head == 0 ? capacity - 1 : head - 1;
            buffer[head] = element;
        } else {
            uint32_t n = 0;
            for (uint32_t k = 0; k < i; ++k) scratch[n++] = (*this)[k];
            scratch[n++] = element;
            for (uint32_t k = i; k < size; ++k) scratch[n++] = (*this)[k];
            Rebuilt(n);
        }
        empty = 0;
        return true;
    }

    bool EraseAt(uint32_t i) {
        uint32_t size = Size();
        if (i >= size) return false;
        if (i == size - 1) {
            tail = tail == 0 ? capacity - 1 : tail - 1;
        } else if (i == 0) {
            head = head + 1 == capacity ? 0 : head + 1;
        } else {
            uint32_t n = 0;
            for (uint32_t k = 0; k < size; ++k)
                if (k != i) scratch[n++] = (*this)[k];
            Rebuilt(n);
        }
        if (head == tail) empty = 1;
        return true;
    }

    // Takes the last element out; the caller makes sure there is one.
    T PopBack() {
        T element = (*this)[Size() - 1];
        EraseAt(Size() - 1);
        return element;
    }

    void Clear() {
        head = 0;
        tail = 0;
        empty = 1;
    }

  private:
    // scratch holds the n elements from slot 0: it becomes the buffer.
    void Rebuilt(uint32_t n) {
        T* old = buffer;
        buffer = scratch;
        scratch = old;
        head = 0;
        tail = n == capacity ? 0 : n;
    }

    void FreeArrays() {
        delete[] buffer;
        delete[] scratch;
        buffer = nullptr;
        scratch = nullptr;
        capacity = 0;
    }
};

// 2^bits chains of nodes linked through Node::next. The bucket of a cell
// takes the low bits / 2 bits of x and of y, so neighbouring cells spread
// over the buckets.
class NodeHashTable {
  public:
    Node** buckets = nullptr;
    uint32_t bits = 0;  // even, at most 24

    NodeHashTable();
    // The copy shares the other's chains: only the bucket array is new.
    NodeHashTable(const NodeHashTable& other);
    NodeHashTable& operator=(const NodeHashTable& other);
    virtual ~NodeHashTable() { delete[] buckets; }

    // Frees the bucket array (the nodes stay where they are) and makes
    // 2^bits empty buckets: b is clamped to [0, 24] and rounded down to even.
    uint32_t Resize(int32_t b);
    uint32_t BucketCount() const { return 1u << bits; }
    uint32_t ComputeBucket(int32_t x, int32_t y) const;
    // Puts node at the front of its chain; false for none and for a node
    // already in that chain.
    bool InsertNode(Node* node);
    int32_t CountNodes() const;
    // Gives one node back to the factory for every node held, then empties
    // every bucket.
    void ClearBuckets(NodeFactory& factory);
    void ZeroBuckets();
};

// A position in a NodeHashTable: the node and the pointer that points at it,
// so that the node can be unlinked without walking its chain again.
struct NodeHashCursor {
    NodeHashTable* table;
    int32_t bucket = 0;
    Node* node = nullptr;
    Node** link = nullptr;

    explicit NodeHashCursor(NodeHashTable& t) : table(&t) {}

    // The first node of the cell's chain at (x, y), or none.
    Node* Find(int32_t x, int32_t y);
    Node* UnlinkCurrent();
    // Whole-table walk: chains in bucket order, each from its first node.
    Node* First();
    Node* Next();
    // Moves on like Next and unlinks the node it was on, which it returns.
    Node* UnlinkAndAdvance();

  private:
    // The first node of the first non-empty bucket from b on.
    Node* SeekBucket(uint32_t b);
};
