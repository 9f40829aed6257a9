// The order in which a thread may take the session's locks: user, contact
// list, contact, status cache, status record. Each take and release is
// noted per thread; a take of a lower rank while a higher one is held (and
// the lower one is not held already) is an inversion: it is counted,
// reported on stderr and, in debug builds, stops the program.
#ifndef TQLOCKRANK_H
#define TQLOCKRANK_H

#include <atomic>
#include <stdint.h>

enum TQ_LOCK_RANK {
    TQ_RANK_USER = 1,
    TQ_RANK_CONTACT_LIST = 2,
    TQ_RANK_CONTACT = 3,
    TQ_RANK_STATUS_CACHE = 4,
    TQ_RANK_STATUS_RECORD = 5,
};

void tqRankEnter(TQ_LOCK_RANK rank);
void tqRankLeave(TQ_LOCK_RANK rank);
// Inversions seen since the process started (tests expect none).
extern std::atomic<uint32_t> tqRankInversions;

#endif
