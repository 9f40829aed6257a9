// Event handlers of modules not built yet: the event reaches the callback
// as it came. Each module replaces its entries with its own handlers.
#include "tqevent_dispatch.h"

TQRESULT tqEvtPresence(TQ_DISPATCH *) { return 0; }

TQRESULT tqEvtConference(TQ_DISPATCH *) { return 0; }
TQRESULT tqEvtConfClosed(TQ_DISPATCH *) { return 0; }
TQRESULT tqEvtConfJoined(TQ_DISPATCH *) { return 0; }
TQRESULT tqEvtConfLeft(TQ_DISPATCH *) { return 0; }
TQRESULT tqEvtMessage(TQ_DISPATCH *) { return 0; }
TQRESULT tqEvtConfInvite(TQ_DISPATCH *) { return 0; }
TQRESULT tqEvtConfInviteNotify(TQ_DISPATCH *) { return 0; }
TQRESULT tqEvtConfReject(TQ_DISPATCH *) { return 0; }
TQRESULT tqEvtBroadcast(TQ_DISPATCH *) { return 0; }
TQRESULT tqEvtConfAttributes(TQ_DISPATCH *) { return 0; }
TQRESULT tqEvtConfTopic(TQ_DISPATCH *) { return 0; }
TQRESULT tqEvtConfRights(TQ_DISPATCH *) { return 0; }
TQRESULT tqEvtConfRemoved(TQ_DISPATCH *) { return 0; }

// An offered file is consumed without callback until files exist.
TQRESULT tqEvtFileOffered(TQ_DISPATCH *d) { d->suppress = 1; return 0; }

TQRESULT tqEvtNotification(TQ_DISPATCH *) { return 0; }
