// The planner's search nodes and the containers they move through: a pool
// that hands out preallocated nodes, a fixed-capacity double-ended list that
// keeps the open nodes sorted, and a hash table of node chains keyed by cell
// that holds the closed ones. Nothing here allocates while a search runs;
// the planner sizes all three before it starts.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>

// Blocks for the planner's grid-sized arrays; none when memory runs out, and
// zero bytes when zeroed is set. A program that plans a route every few
// frames would otherwise hand that memory back to the system after every
// route, whenever the allocator trims its heap, and fault each page of it in
// afresh for the next one: blocks given back are kept, up to a small total,
// and handed out again for the same size.
void* TakeStorage(size_t bytes, bool zeroed);
void GiveStorage(void* block, size_t bytes);
// The bytes of the blocks kept now.
size_t KeptStorageBytes();
// Gives every kept block back to the system.
void FreeKeptStorage();

template <class T>
T* TakeArray(size_t n, bool zeroed = false) {
    return static_cast<T*>(TakeStorage(n * sizeof(T), zeroed));
}
template <class T>
void GiveArray(T* array, size_t n) {
    GiveStorage(array, n * sizeof(T));
}

struct Node {
    Node* parent;  // predecessor on the route, none for the start
    int32_t x;
    int32_t y;
    float f;     // ordering value
    float g;     // cost from the start
    Node* next;  // next node of the same hash bucket
};

// Nodes go back by number, not by identity: the planner returns all of them
// at once, after which the pool hands them out from the first again. The
// nodes lie in one block, so a pool of a million costs one allocation, and
// the pages of nodes never handed out are never touched.
class NodeFactory {
  public:
    int32_t count = 0;
    Node* nodes = nullptr;  // count nodes, contents unset
    int32_t next = 0;       // index of the next node to hand out

    NodeFactory() = default;
    NodeFactory(const NodeFactory&) = delete;
    NodeFactory& operator=(const NodeFactory&) = delete;
    virtual ~NodeFactory();

    // Replaces the pool with n fresh nodes; false for n below 1, and false
    // (with an empty pool) when memory runs out.
    bool AllocateNodes(int32_t n);
    // The next node, or none when the pool is used up.
    Node* Allocate() {
        if (nodes == nullptr || next >= count) return nullptr;
        return &nodes[next++];
    }
    void GiveBack() {
        if (next > 0) --next;
    }

  private:
    void FreeNodes();
};

// Element i (from the head) lives in slot (head + i) % capacity. Insertion or
// removal away from both ends slides the elements on its shorter side by one
// slot, so a place in the middle of the planner's sorted open list costs at
// most half the list, moved in a block.
template <class T>
class FixedDeque {
  public:
    T* buffer = nullptr;
    uint32_t capacity = 0;
    uint32_t head = 0;
    uint32_t tail = 0;  // one past the last element
    uint8_t empty = 1;  // head == tail is empty when set, full otherwise

    FixedDeque() = default;
    FixedDeque(const FixedDeque&) = delete;
    FixedDeque& operator=(const FixedDeque&) = delete;
    virtual ~FixedDeque() { FreeArray(); }

    // Drops the elements and the array and makes n empty slots; false (and
    // no slots) when memory runs out.
    bool Allocate(uint32_t n) {
        FreeArray();
        Clear();
        if (n == 0) return true;
        buffer = TakeArray<T>(n);
        if (buffer == nullptr) return false;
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
    T& operator[](uint32_t i) const { return buffer[Slot(i)]; }

    bool InsertAt(uint32_t i, T element) {
        uint32_t size = Size();
        if (i > size || IsFull()) return false;
        if (i == size) {
            buffer[tail] = element;
            tail = Following(tail);
        } else if (i == 0) {
            head = Preceding(head);
            buffer[head] = element;
        } else if (i < size - i) {
            head = Preceding(head);
            SlideTowardHead(1, i);
            (*this)[i] = element;
        } else {
            SlideTowardTail(i, size - i);
            tail = Following(tail);
            (*this)[i] = element;
        }
        empty = 0;
        return true;
    }

    bool EraseAt(uint32_t i) {
        uint32_t size = Size();
        if (i >= size) return false;
        if (i == size - 1) {
            tail = Preceding(tail);
        } else if (i == 0) {
            head = Following(head);
        } else if (i < size - 1 - i) {
            SlideTowardTail(0, i);
            head = Following(head);
        } else {
            SlideTowardHead(i + 1, size - 1 - i);
            tail = Preceding(tail);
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
    // head + i stays below twice the capacity, so one subtraction wraps it.
    uint32_t Slot(uint32_t i) const {
        uint32_t slot = head + i;
        return slot >= capacity ? slot - capacity : slot;
    }
    uint32_t Following(uint32_t slot) const { return slot + 1 == capacity ? 0 : slot + 1; }
    uint32_t Preceding(uint32_t slot) const { return slot == 0 ? capacity - 1 : slot - 1; }

    // Moves elements first to first + count - 1 one slot nearer the head.
    // Runs that do not cross the end of the array move in one block.
    void SlideTowardHead(uint32_t first, uint32_t count) {
        uint32_t from = Slot(first);
        uint32_t to = Preceding(from);
        if (to < from && from + count <= capacity) {
            std::copy(buffer + from, buffer + from + count, buffer + to);
            return;
        }
        for (; count > 0; --count) {
            buffer[to] = buffer[from];
            to = from;
            from = Following(from);
        }
    }

    // Moves elements first to first + count - 1 one slot nearer the tail.
    void SlideTowardTail(uint32_t first, uint32_t count) {
        if (count == 0) return;
        uint32_t from = Slot(first + count - 1);
        uint32_t to = Following(from);
        if (to > from && count <= to) {
            std::copy_backward(buffer + to - count, buffer + to, buffer + to + 1);
            return;
        }
        for (; count > 0; --count) {
            buffer[to] = buffer[from];
            to = from;
            from = Preceding(from);
        }
    }

    void FreeArray() {
        GiveArray(buffer, capacity);
        buffer = nullptr;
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
    virtual ~NodeHashTable();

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
