// Handing an event to the event callback of the user who owns the session.
#include "toolkit/rkmemory.h"
#include "tqevent.h"
#include "tqclient/cmsgpres/session/tquser.h"

namespace {

// The callbacks running on this thread, innermost first, each with the user
// it was raised for. Nothing else clears them: a callback that logs out,
// drops the listener or logs in again is still running on this thread.
struct Frame {
    RKMM_HANDLE user;
    Frame *outer;
};
thread_local Frame *tqCallbackFrames;

} // namespace

bool tqEventInCallbackOf(RKMM_HANDLE user)
{
    for (Frame *f = tqCallbackFrames; f; f = f->outer)
        if (f->user == user) return true;
    return false;
}

int tqEventRaise(RKMM_HANDLE user, RKMM_HANDLE *event)
{
    if (!event || !*event) return 0;
    int answer = 0;
    TQ_USER *u = nullptr;
    // The record outlives the callback: the callback may not release the
    // user (tqEventInCallbackOf), and a release elsewhere first stops the
    // threads that raise events (tqobjref.h). The handle lock only counts
    // the use in the memory test; the user lock is not taken.
    if (user && RKMEM_LOCK(user, &u) == 0) {
        TQ_EVENT_CALLBACK callback = u ? u->callback : nullptr;
        uint32_t code = 0;
        if (callback && TQGetEventType(*event, &code) == 0) {
            Frame frame{user, tqCallbackFrames};
            tqCallbackFrames = &frame;
            answer = callback(*event, code, u->callbackData);
            tqCallbackFrames = frame.outer;
        }
        RKMM_UNLOCK(user);
    }
    TQReleaseEvent(event);
    return answer;
}
