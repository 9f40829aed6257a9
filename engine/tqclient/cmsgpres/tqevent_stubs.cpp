// Event handlers of modules not built yet: the event reaches the callback
// as it came. Each module replaces its entries with its own handlers.
#include "tqevent_dispatch.h"

TQRESULT tqEvtNotification(TQ_DISPATCH *) { return 0; }
