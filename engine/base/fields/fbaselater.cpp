// Freeing large lists off the calling thread: a list the caller no longer
// needs (the stored list a new login replaces) goes to a worker that the
// engine's start sets going, so that the caller does not wait while its
// thousands of values are freed. Without the worker a list is freed at once.
#include "fbase.h"

#include <deque>

#include "../../platform/tqosworker.h"

namespace {

struct Reclaimer {
    TQ_WORKER w;
    std::deque<RKF_FIELD *> lists; // handed over, not yet freed
    bool busy = false;             // the worker is freeing one
};

// Never destroyed: a process may end with the worker still waiting, and its
// lock and condition must outlive it.
Reclaimer &reclaimer()
{
    static Reclaimer *r = new Reclaimer;
    return *r;
}

void reclaimWorker(void *)
{
    Reclaimer &a = reclaimer();
    std::unique_lock<std::mutex> g(a.w.lock);
    for (;;) {
        a.w.changed.wait(g, [&] { return a.w.stop || !a.lists.empty(); });
        // What was handed over before the stop is freed before the worker ends.
        if (a.lists.empty()) break;
        RKF_FIELD *list = a.lists.front();
        a.lists.pop_front();
        a.busy = true;
        g.unlock();
        tqFieldListFree(&list);
        g.lock();
        a.busy = false;
        a.w.changed.notify_all();
    }
}

} // namespace

TQRESULT tqFieldReclaimStart(void)
{
    Reclaimer &a = reclaimer();
    std::lock_guard<std::mutex> g(a.w.lock);
    // Deep lists are freed recursively: the stack of a connection's worker.
    return a.w.startLocked(reclaimWorker, 256 * 1024) ? 0 : RKF_ERR_NOMEM;
}

void tqFieldReclaimStop(void)
{
    reclaimer().w.end([] {});
}

void tqFieldReclaimWait(void)
{
    Reclaimer &a = reclaimer();
    std::unique_lock<std::mutex> g(a.w.lock);
    a.w.changed.wait(g, [&] { return !a.w.thread || (a.lists.empty() && !a.busy); });
}

void tqFieldListFreeLater(RKF_FIELD **list)
{
    if (!list || !*list) return;
    Reclaimer &a = reclaimer();
    {
        std::lock_guard<std::mutex> g(a.w.lock);
        if (a.w.thread && !a.w.stop) {
            try {
                a.lists.push_back(*list);
                *list = nullptr;
                a.w.changed.notify_all();
                return;
            } catch (...) {
                // No room in the queue: freed here.
            }
        }
    }
    tqFieldListFree(list);
}
