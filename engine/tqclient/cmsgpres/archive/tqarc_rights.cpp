// The user's archive right and the archive server's address, from the
// stored login reply.
#include <string.h>

#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqarc.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/session/tquser.h"

namespace {

bool mayArchive(TQ_USER *u)
{
    // Only the exact text "1" grants the right. A missing field, an empty text or "01" all mean
    // no.
    const char *right = tqFieldText(u->stored, TQ_TAG_ARCHIVE_RIGHT);
    return right && !strcmp(right, "1");
}

} // namespace

extern "C" int TQAPI TQCanArchiveSearch(RKMM_HANDLE user, uint32_t *allowed)
{
    if (!user || !allowed) return TQ_ERR_ARG;
    *allowed = 0;
    TQ_USER *u = nullptr;
    // The stored login reply is read between lock and unlock, because mayArchive looks straight
    // into the user's field list.
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    *allowed = mayArchive(u) ? 1 : 0;
    tqUserUnlock(user);
    return 0;
}

extern "C" int TQAPI TQGetArchiveAddressPort(RKMM_HANDLE user, void *buffer, uint32_t size, uint16_t *port)
{
    if (!user || !buffer || !port) return TQ_ERR_ARG;
    *port = 0;
    tqApiTextGet(nullptr, buffer, size);
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    // The right is tested before the address is looked at, so a user without it gets the error and
    // a port of 0.
    if (!mayArchive(u)) {
        r = TQ_ERR_ARC_NO_RIGHT;
    } else {
        const char *host = tqFieldText(u->stored, TQ_TAG_ARCHIVE_HOST);
        r = host ? tqApiTextGet(host, buffer, size) : TQ_ERR_ARC_NO_HOST;
        RKF_FIELD *f = tqFieldFind(TQ_TAG_ARCHIVE_PORT, u->stored);
        uint32_t value = 0;
        // The port is looked up even if the host was missing, so TQ_ERR_ARC_NO_HOST can come with
        // a port filled in. A field marked RKF_METHOD_OMIT counts as absent and leaves the port at
        // 0.
        if (f && f->method != RKF_METHOD_OMIT && tqFieldNumber(u->stored, TQ_TAG_ARCHIVE_PORT, &value))
            *port = (uint16_t)value;
    }
    tqUserUnlock(user);
    return r;
}
