// Freed memory made unusable for the length of a test step. While it is
// on, this program's operator delete fills each block it is given with a
// pattern and keeps the block from being reused: a pointer read from it
// faults and a reference count read from it is positive, so that code
// linked into the program that reaches an object after its memory has gone
// (through a pointer it does not own) faults at once instead of reading
// what happened to be left there. Programs that use it add freedmemory.cpp
// to their sources.
#ifndef FREEDMEMORY_H
#define FREEDMEMORY_H

void FreedMemoryPoison(bool on);

// Turns it on for the scope it lives in.
class FreedMemoryPoisoned {
public:
    FreedMemoryPoisoned() { FreedMemoryPoison(true); }
    ~FreedMemoryPoisoned() { FreedMemoryPoison(false); }
    FreedMemoryPoisoned(const FreedMemoryPoisoned &) = delete;
    FreedMemoryPoisoned &operator=(const FreedMemoryPoisoned &) = delete;
};

#endif
