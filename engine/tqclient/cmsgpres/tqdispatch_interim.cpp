// Interim helpers until the dispatcher core is merged (removed then).
#include "tqcontct.h"
#include "tqevent_dispatch.h"
#include "tqtcp.h"
#include "toolkit/tqmem.h"
#include <string.h>

// Reads fields out of a dispatched event's list, or takes them from it, and passes contact lookups
// and event delivery on with the event's user.
TQRESULT tqDispatchGuid(TQ_DISPATCH *d, TQ_GUID *guid)
{
    const char *t = tqTcpFieldText(d->fields, 6017);
    if (!t || strlen(t) != 38) return 0xD143;
    return tqGuidFromText(t, guid);
}
char *tqDispatchTakeText(TQ_DISPATCH *d, uint16_t tag)
{
    RKF_FIELD *f = tqFieldFind(tag, d->fields);
    if (!f || (f->type != 10 && f->type != 13)) return nullptr;
    char *t = (char *)f->value;
    // The caller owns the text now; the emptied field, marked deleted, no longer points at it.
    f->value = 0; f->length = 0; f->tag = RKF_TAG_DELETED; f->method = 1; f->type = 10;
    return t;
}
RKF_FIELD *tqDispatchTakeList(TQ_DISPATCH *, uint16_t) { return nullptr; }
uint32_t tqDispatchNumber(TQ_DISPATCH *d, uint16_t tag, uint32_t fallback)
{
    uint32_t v = 0;
    // A field holding 0 counts as absent and yields the fallback.
    return tqTcpFieldNumber(d->fields, tag, &v) && v ? v : fallback;
}
const char *tqDispatchText(TQ_DISPATCH *d, uint16_t tag) { return tqTcpFieldText(d->fields, tag); }
TQRESULT tqDispatchContact(TQ_DISPATCH *d, const char *dn, RKMM_HANDLE *contact)
{
    return tqContactGetForDN(d->user, dn, contact);
}
int tqDispatchRaiseCopy(TQ_DISPATCH *d, RKMM_HANDLE copy)
{
    // Marked before the raise, so the mark stays even if raising fails.
    d->delivered = 1;
    return tqEventRaise(d->user, &copy);
}
