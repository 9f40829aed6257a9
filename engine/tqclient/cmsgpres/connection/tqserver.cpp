// The server address record: host and port of the messaging server,
// reference-counted, and the export that reports them.
#include "tqclient/cmsgpres/core/tqapi.h"
#include "toolkit/rkmemory.h"
#include "tqtcpconn.h"
#include "toolkit/tqmem.h"

// The new record starts with one reference and no address; tqServerSetAddress fills it. The owner
// handle is only stored, without taking a reference here.
TQRESULT tqServerCreate(RKMM_HANDLE owner, RKMM_HANDLE *out)
{
    if (!out) return TQ_ERR_ARG;
    *out = 0;
    TQ_SERVER *s = nullptr;
    RKMM_HANDLE h = 0;
    TQRESULT r = RkmemTestAllocLocked((uint32_t)sizeof(TQ_SERVER), &h, (void **)&s, 1, __FILE__, __LINE__);
    if (r) return r;
    s->owner = owner;
    s->references = 1;
    RKMM_UNLOCK(h);
    *out = h;
    return 0;
}

TQRESULT tqServerSetAddress(RKMM_HANDLE record, const char *host, uint16_t port)
{
    TQ_SERVER *s = nullptr;
    if (!record || RKMEM_LOCK(record, &s) || !s) return TQ_ERR_ARG;
    char *copy = nullptr;
    // The new host is copied before the old one is freed, so a failed copy leaves the former host
    // and port together. A null host clears the name but still sets the port.
    TQRESULT r = host ? tqStrDup(&copy, host, 0) : 0;
    if (!r) {
        tqMemFree(&s->host);
        s->host = copy;
        s->port = port;
    }
    RKMM_UNLOCK(record);
    return r;
}

void tqServerRelease(RKMM_HANDLE *record)
{
    if (!record || !*record) return;
    TQ_SERVER *s = nullptr;
    if (RKMEM_LOCK(*record, &s) || !s) return;
    // With three references the count drops to 2 and only the caller's handle is cleared; with
    // one, the host and the record are freed.
    if (s->references > 1) {
        s->references--;
        RKMM_UNLOCK(*record);
        *record = 0;
        return;
    }
    tqMemFree(&s->host);
    RKMM_UNLOCK(*record);
    RKMEM_FREE(record);
    *record = 0;
}

extern "C" int TQAPI TQGetServerInfo(RKMM_HANDLE record, void *buffer, uint32_t size, uint16_t *port)
{
    if (!record || !buffer || !port) return TQ_ERR_ARG;
    TQ_SERVER *s = nullptr;
    if (RKMEM_LOCK(record, &s) || !s) return TQ_ERR_ARG;
    // A record without a host reports an empty text. The port is filled in even if copying the
    // text fails.
    TQRESULT r = tqApiTextGet(s->host ? s->host : "", buffer, size);
    *port = s->port;
    RKMM_UNLOCK(record);
    return r;
}
