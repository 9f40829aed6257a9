// Handing an event to the event callback of the user who owns the session.
#include "toolkit/rkmemory.h"
#include "tqevent.h"
#include "tquser.h"

int tqEventRaise(RKMM_HANDLE user, RKMM_HANDLE *event)
{
    if (!event || !*event) return 0;
    int answer = 0;
    TQ_USER *u = nullptr;
    // The user's handle stays locked while the callback runs, so that the
    // record outlives the call; the user lock itself is not taken.
    if (user && RKMEM_LOCK(user, &u) == 0) {
        TQ_EVENT_CALLBACK callback = u ? u->callback : nullptr;
        uint32_t code = 0;
        if (callback && TQGetEventType(*event, &code) == 0) answer = callback(*event, code, u->callbackData);
        RKMM_UNLOCK(user);
    }
    TQReleaseEvent(event);
    return answer;
}
