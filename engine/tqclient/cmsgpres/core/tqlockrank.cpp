// Per-thread record of the ranked locks held, for the lock-order check.
#include "tqlockrank.h"

#include <assert.h>
#include <stdio.h>

std::atomic<uint32_t> tqRankInversions{0};

namespace {

const int kDepth = 64;
thread_local uint8_t t_held[kDepth];
thread_local int t_count = 0;

} // namespace

void tqRankEnter(TQ_LOCK_RANK rank)
{
    bool again = false;
    uint8_t highest = 0;
    for (int i = 0; i < t_count; i++) {
        if (t_held[i] == rank) again = true;
        if (t_held[i] > highest) highest = t_held[i];
    }
    // A lock the thread holds already is taken again without waiting.
    if (!again && highest > rank) {
        tqRankInversions++;
        fprintf(stderr, "lock order: rank %d taken while rank %d is held\n", (int)rank, (int)highest);
        assert(!"lock order inversion");
    }
    if (t_count < kDepth) t_held[t_count++] = (uint8_t)rank;
}

void tqRankLeave(TQ_LOCK_RANK rank)
{
    for (int i = t_count - 1; i >= 0; i--) {
        if (t_held[i] != rank) continue;
        for (int j = i; j + 1 < t_count; j++) t_held[j] = t_held[j + 1];
        t_count--;
        return;
    }
}
