// The user's own presence and status text: "setstatus", which keeps them
// in the user object and the own status record, and the getter, which
// reads the record.
#include <stdio.h>
#include <string.h>

#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "userstat.h"

// Adds an interface text given and not empty; the list owns the copy.
static TQRESULT tqStatusAddText(RKF_FIELD **req, uint16_t tag, const void *text, char **keep)
{
    char *copy = nullptr;
    TQRESULT r = tqApiTextDup(text, &copy);
    if (r || !copy || !copy[0]) {
        tqMemFree(&copy);
        return r;
    }
    if (keep && tqStrDup(keep, copy, 0)) r = TQ_ERR_NOMEM;
    if (!r) r = tqFieldAdd(req, tag, (uint32_t)strlen(copy) + 1, 0, 0, (uintptr_t)copy, RKF_TYPE_TEXT);
    if (r) tqMemFree(&copy);
    return r;
}

extern "C" int TQAPI TQSetUserStatus(RKMM_HANDLE user, uint16_t status, const void *text, const void *autoReply)
{
    if (!user) return TQ_ERR_ARG;
    RKF_FIELD *req = nullptr;
    char *kept = nullptr, number[8];
    snprintf(number, sizeof number, "%u", (unsigned)status);
    char *copy = nullptr;
    TQRESULT r = tqStrDup(&copy, number, 0);
    if (!r) r = tqFieldAdd(&req, TQ_TAG_STATUS, (uint32_t)strlen(number) + 1, 0, 0, (uintptr_t)copy, RKF_TYPE_TEXT);
    if (r) tqMemFree(&copy);
    if (!r) r = tqStatusAddText(&req, TQ_TAG_STATUS_TEXT, text, &kept);
    if (!r) r = tqStatusAddText(&req, TQ_TAG_TEXT, autoReply, nullptr);
    if (!r) r = tqTcpRequest(user, "setstatus", req, nullptr, TQ_REPLY_OPTIONAL);
    tqFieldListFree(&req);
    if (!r) {
        TQ_USER *u = nullptr;
        r = tqUserLock(user, &u);
        if (!r) {
            u->ownStatus = status;
            tqMemFree(&u->ownStatusText);
            u->ownStatusText = kept;
            kept = nullptr;
            tqUserUnlock(user);
        }
        if (!r) r = tqUserOwnStatusStore(user);
    }
    tqMemFree(&kept);
    return r;
}

extern "C" int TQAPI TQGetUserStatus(RKMM_HANDLE user, uint16_t *status, void *buffer, uint32_t size)
{
    if (!user || !status) return TQ_ERR_ARG;
    if (buffer) tqApiTextGet(nullptr, buffer, size);
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    // Until a login makes the own status record, the object's own values.
    RKMM_HANDLE record = u->ownStatusRecord;
    if (!record || tqStatusAddRef(record)) {
        *status = u->ownStatus;
        if (buffer) r = tqApiTextGet(u->ownStatusText, buffer, size);
        tqUserUnlock(user);
        return r;
    }
    tqUserUnlock(user);
    // The record, as presence events and the reset after a drop left it.
    char *text = nullptr;
    r = tqStatusGetOfDN(user, record, nullptr, status, buffer ? &text : nullptr);
    tqStatusRelease(&record);
    if (!r && buffer) r = tqApiTextGet(text, buffer, size);
    tqMemFree(&text);
    return r;
}
