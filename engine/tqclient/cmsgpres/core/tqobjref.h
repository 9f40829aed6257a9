// Reference counts and locks of the engine's objects: one pattern for each
// kind of object. A new module picks the kind its object is and copies it.
//
// 1. Objects handed to the caller or carried by events, and so used from
//    the caller's threads, the listener and the transfer workers: contacts
//    and folders, conferences, chat rooms, files, messages, notifications,
//    events, history files and the archive's objects.
//    - `std::atomic<uint16_t> references`, 1 when made (placement new on the
//      zero-filled record), raised only by tqRefAcquire, which refuses to
//      raise it from 0, and lowered only by tqRefRelease; the caller whose
//      release returns true takes the object apart, and nobody else can
//      reach it by then. A table that finds objects for the caller
//      (tqcontct.cpp's registry, the conference table) holds no reference:
//      it hands out tqRefAcquire's, so an object on its way out is skipped.
//    - Fields that change after creation sit under the record's SV_LOCK
//      (tqobjlock.h), taken through the module's lock function. Objects
//      whose fields are fixed once made (messages, notifications, events,
//      archive objects) have no lock. History files keep the lock they
//      had before this pattern: a kind word checked against the other
//      handles a caller may pass, and a plain semaphore that is never held
//      across the event callback (tqhist.h).
// 2. Records a user keeps for itself and never hands out: status records
//    in the status cache (an atomic count changed under the cache lock
//    only, so a lookup and the last release cannot cross), the connection
//    (an atomic count: the listener thread holds one so that a release
//    from inside the callback is safe) and the server address (one owner).
// 3. Objects of one caller: a plain count and a kind word checked against
//    the other handles the caller may pass (0xD120). The directory search,
//    whose reply is awaited without its lock while the caller may use it,
//    keeps the count under its own semaphore, raised for the request on
//    its way; the room search and its result batches are used by the
//    caller's thread only and take no lock. Objects with no thread and no
//    events of their own (web meetings) have neither count nor lock.
//
// RKMEM_LOCK keeps nothing alive: outside the memory-test mode it only
// reads the pointer, and in that mode it counts the use for the reports (a
// locked block can still be freed). What keeps a record alive is a
// reference of kind 1 or the lock of what keeps it (kinds 2 and 3); a
// user record is kept by the caller's rule that a user is released after
// the calls on it and on its objects have returned, by a release that
// stops the listener and the transfer workers before it frees anything,
// and by the refusal of a release from inside the user's own callback.
#ifndef TQOBJREF_H
#define TQOBJREF_H

#include <atomic>
#include <stdint.h>

// Raises the count unless it is 0 (the object is on its way out); false
// then, and the caller must not use the object.
inline bool tqRefAcquire(std::atomic<uint16_t> &count)
{
    uint16_t n = count.load();
    while (n && !count.compare_exchange_weak(n, (uint16_t)(n + 1))) {
    }
    return n != 0;
}

// Lowers the count by one, never below 0; true for the release that took
// it to 0, whose caller alone takes the object apart.
inline bool tqRefRelease(std::atomic<uint16_t> &count)
{
    uint16_t n = count.load();
    while (n && !count.compare_exchange_weak(n, (uint16_t)(n - 1))) {
    }
    return n == 1;
}

#endif
