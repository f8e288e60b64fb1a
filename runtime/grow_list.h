// GrowList: the engine's one growable array. Owners reach the fields
// directly; the operations are the growth rules every instance shares.
#pragma once

#include <new>
#include <type_traits>
#include <utility>

template <class T>
class GrowList {
  public:
    T* items = nullptr;
    int count = 0;
    int capacity = 0;
    int growStep = 128;
    int initialCapacity = 512;

    GrowList() = default;
    GrowList(const GrowList& other) { *this = other; }
    // Takes the array over whole, with its growth settings; other is left
    // without one.
    GrowList(GrowList&& other) noexcept
        : items(other.items),
          count(other.count),
          capacity(other.capacity),
          growStep(other.growStep),
          initialCapacity(other.initialCapacity) {
        other.items = nullptr;
        other.count = 0;
        other.capacity = 0;
    }
    ~GrowList() { Release(); }

    // Growth and initial sizes are the owner's, not copied with the elements.
    GrowList& operator=(const GrowList& other) {
        if (&other == this) return *this;
        Reserve(other.count);
        for (int i = 0; i < other.count; ++i) items[i] = other.items[i];
        count = other.count;
        return *this;
    }

    // Reserving n at or above capacity reallocates, so appending into the last
    // free slot already grows the array.
    void Reserve(int n) {
        if (n < capacity) return;
        int newCapacity = n <= initialCapacity ? initialCapacity : growStep * (n / growStep + 1);
        T* grown = new T[newCapacity]();
        for (int i = 0; i < count; ++i) MoveInto(grown[i], items[i]);
        delete[] items;
        items = grown;
        capacity = newCapacity;
    }

    void Append(const T& x) {
        if (&x >= items && &x < items + capacity) {
            T copy(x);  // x is one of ours and may move with the array
            Reserve(count + 1);
            items[count] = copy;
        } else {
            Reserve(count + 1);
            items[count] = x;
        }
        count += 1;
    }

    // The former last element takes the removed one's place.
    void RemoveAt(int i) {
        count -= 1;
        items[i] = items[count];
    }

    void Release() {
        delete[] items;
        items = nullptr;
        capacity = 0;
        count = 0;
    }

    T& operator[](int i) { return items[i]; }
    const T& operator[](int i) const { return items[i]; }

  private:
    // Growth would otherwise copy every string and list the elements own,
    // each time the array grows. Elements whose move cannot fail are moved
    // into place; the others are assigned as before.
    static void MoveInto(T& to, T& from) {
        if constexpr (std::is_nothrow_move_constructible_v<T>) {
            to.~T();
            new (&to) T(std::move(from));
        } else {
            to = from;
        }
    }
};
