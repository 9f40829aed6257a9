// The contact exports that read presence from the contact's status record.
#include <string.h>

#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqcontct.h"
#include "userstat.h"

namespace {

// Runs `read` on the contact's status record under the record's lock.
template <typename F> TQRESULT withStatus(RKMM_HANDLE contact, F read)
{
    RKMM_HANDLE status = 0;
    TQRESULT r = tqContactStatusRecord(contact, &status);
    TQ_STATUS *s = nullptr;
    if (!r) r = tqStatusLock(status, &s);
    if (!r) {
        read(s);
        tqStatusUnlock(status);
    }
    // Reached on failure too, so a record handle obtained before a failed lock is still given
    // back; the record's own lock has already been left here.
    tqStatusRelease(&status);
    return r;
}

// The record's capability flags.
TQRESULT capabilitiesOf(RKMM_HANDLE contact, uint32_t *flags)
{
    return withStatus(contact, [&](TQ_STATUS *s) { *flags = s->capabilities; });
}

} // namespace

// The status and text come from tqStatusRefresh, which runs after the record's lock is released;
// `holds` is therefore a snapshot taken just before it. A held contact with code 1 returns success
// with *status 0 and without the refreshed text. The reference to the record goes back before the
// refresh result is examined, so the error return does not leak it.
extern "C" int TQAPI TQGetContactStatus(RKMM_HANDLE contact, uint16_t *status, void *buffer, uint32_t size)
{
    if (!contact || !status) return TQ_ERR_ARG;
    *status = 0;
    if (buffer) tqApiTextGet(nullptr, buffer, size);
    RKMM_HANDLE record = 0;
    TQRESULT r = tqContactStatusRecord(contact, &record);
    if (r) return r;
    uint16_t holds = 0, code = 0;
    char text[128];
    TQ_STATUS *s = nullptr;
    r = tqStatusLock(record, &s);
    if (!r) {
        holds = s->holds;
        tqStatusUnlock(record);
        r = tqStatusRefresh(record, &code, text, sizeof text);
    }
    tqStatusRelease(&record);
    if (r) return r;
    // A held contact that is offline reads as not yet known.
    if (holds && code == 1) return 0;
    *status = code;
    return buffer ? tqApiTextGet(text, buffer, size) : 0;
}

extern "C" int TQAPI TQGetContactCapabilityFlags(RKMM_HANDLE contact, uint32_t *flags)
{
    if (!contact || !flags) return TQ_ERR_ARG;
    *flags = 0;
    return capabilitiesOf(contact, flags);
}

extern "C" int TQAPI TQIsContactMobile(RKMM_HANDLE contact, int *mobile)
{
    if (!contact || !mobile) return TQ_ERR_ARG;
    *mobile = 0;
    uint32_t flags = 0;
    TQRESULT r = capabilitiesOf(contact, &flags);
    // Only bit 0 counts: flags 6 gives 0, flags 7 gives 1.
    if (!r) *mobile = flags & 1;
    return r;
}

extern "C" int TQAPI TQIsContactSubscribed(RKMM_HANDLE contact, int *subscribed)
{
    if (!contact || !subscribed) return TQ_ERR_ARG;
    *subscribed = 0;
    // Either count being nonzero is enough, and || reduces them to 0 or 1. On failure the lambda
    // never runs, so the 0 set above stays.
    return withStatus(contact, [&](TQ_STATUS *s) { *subscribed = s->subscriptions || s->listUses; });
}
