// A table of object handles with a number each, for the passes that meet
// thousands of objects at once (a list build, a release of every item):
// open addressing, at most half full, so that a lookup costs the same
// however many there are and nothing is allocated per entry.
#ifndef TQHANDLETAB_H
#define TQHANDLETAB_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "tqenv2.h"

// Slots for `n` entries at most half full: a power of two.
inline size_t tqTableSlots(size_t n)
{
    size_t size = 16;
    while (size < 2 * n + 2) size <<= 1;
    return size;
}

class TqHandleTable {
public:
    // Room for `expected` entries before it grows. Throws std::bad_alloc.
    explicit TqHandleTable(size_t expected = 0) : slots_(tqTableSlots(expected)) {}

    // The number kept for the handle, or -1.
    int64_t find(RKMM_HANDLE h) const
    {
        size_t mask = slots_.size() - 1;
        for (size_t i = slotOf(h) & mask; slots_[i].h; i = (i + 1) & mask)
            if (slots_[i].h == h) return slots_[i].value;
        return -1;
    }
    bool contains(RKMM_HANDLE h) const { return find(h) >= 0; }
    // Adds a handle (not 0) with its number unless it is there already.
    // Throws std::bad_alloc, and the table stays as it was.
    void add(RKMM_HANDLE h, uint32_t value = 0)
    {
        if (!h || contains(h)) return;
        if (2 * (count_ + 1) + 2 > slots_.size()) {
            std::vector<Slot> grown(tqTableSlots(count_ + 1));
            grown.swap(slots_);
            for (const Slot &s : grown)
                if (s.h) place(s);
        }
        place({h, value});
        count_++;
    }
    size_t size() const { return count_; }

private:
    struct Slot {
        RKMM_HANDLE h = 0; // 0: empty
        uint32_t value = 0;
    };
    static size_t slotOf(RKMM_HANDLE h) { return (size_t)(((uint64_t)h * 0x9E3779B97F4A7C15ull) >> 32); }
    void place(const Slot &s)
    {
        size_t mask = slots_.size() - 1, i = slotOf(s.h) & mask;
        while (slots_[i].h) i = (i + 1) & mask;
        slots_[i] = s;
    }

    std::vector<Slot> slots_;
    size_t count_ = 0;
};

#endif
