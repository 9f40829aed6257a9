// Event handlers of modules not built yet: the event reaches the callback
// as it came. Each module replaces its entries with its own handlers.
#include "tqevent_dispatch.h"

TQRESULT tqEvtPresence(TQ_DISPATCH *) { return 0; }

TQRESULT tqEvtChatName(TQ_DISPATCH *) { return 0xD152; }
TQRESULT tqEvtChatOwner(TQ_DISPATCH *) { return 0xD152; }
TQRESULT tqChatApplyConfAttributes(RKMM_HANDLE, RKF_FIELD *) { return 0; }
TQRESULT tqChatSetOwnRightsFromEvent(RKMM_HANDLE, uint32_t) { return 0; }

// An offered file is consumed without callback until files exist.
TQRESULT tqEvtFileOffered(TQ_DISPATCH *d) { d->suppress = 1; return 0; }

