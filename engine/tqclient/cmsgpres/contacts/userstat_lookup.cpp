// Resolving a user id to a DN and a presence: from the status cache when
// it knows the id, else with "statuslookup", which leaves the cache as it
// was.
#include <stdlib.h>
#include <string.h>

#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqcontct.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "userstat.h"

namespace {

const size_t kIdSize = 384;

// Steps shared by the lookups: an id@domain the cache knows, or a cached
// DN, needs no request; the buffer then holds the DN. Otherwise the buffer
// keeps the id and true is returned.
bool resolve(RKMM_HANDLE user, char buffer[kIdSize])
{
    char *at = strchr(buffer, '@');
    if (at) {
        *at = 0;
        char dn[kIdSize];
        if (tqStatusCacheFind(user, buffer, at + 1, dn) == 0) {
            memcpy(buffer, dn, sizeof dn);
            return false;
        }
        *at = '@';
        return true;
    }
    RKMM_HANDLE record = 0;
    bool ask = tqStatusGet(user, buffer, false, &record) != 0;
    tqStatusRelease(&record);
    return ask;
}

} // namespace

extern "C" int TQAPI TQGetStatus(RKMM_HANDLE user, const void *id, void *dnBuffer, uint32_t dnSize, uint16_t *status,
                                 void *textBuffer, uint32_t textSize)
{
    if (dnBuffer) tqApiTextGet(nullptr, dnBuffer, dnSize);
    if (textBuffer) tqApiTextGet(nullptr, textBuffer, textSize);
    if (status) *status = 0;
    if (!user || !id || !status) return TQ_ERR_ARG;
    char buffer[kIdSize];
    TQRESULT r = tqApiTextToBuffer(id, buffer, sizeof buffer);
    if (r) return r;
    if (!buffer[0]) return TQ_ERR_ARG;

    bool ask = resolve(user, buffer);
    char *text = nullptr;
    if (ask) {
        RKF_FIELD *req = nullptr, *reply = nullptr;
        bool answered = false;
        r = tqFieldAddText(&req, TQ_TAG_UID, buffer);
        if (!r) r = tqStatusSend(user, "statuslookup", req, &reply, &answered);
        tqFieldListFree(&req);
        if (!r && !answered) r = TQ_ERR_NOT_NOW;
        RKF_FIELD *details = r ? nullptr : tqFieldNested(reply, TQ_TAG_REPLY_DATA);
        const char *dn = tqFieldText(details, TQ_TAG_DN);
        if (dn && strlen(dn) < sizeof buffer) strcpy(buffer, dn);
        else if (dn) r = TQ_ERR_TOO_LONG;
        if (!r) RkDecimalToShort(tqFieldText(details, TQ_TAG_STATUS), status);
        const char *t = tqFieldText(details, TQ_TAG_TEXT);
        if (!r && t) r = tqStrDup(&text, t, 0);
        tqFieldListFree(&reply);
    } else {
        r = tqStatusGetOfDN(user, 0, buffer, status, &text);
    }
    if (!r && textBuffer) r = tqApiTextGet(text, textBuffer, textSize);
    if (!r && dnBuffer) r = tqApiTextGet(buffer, dnBuffer, dnSize);
    tqMemFree(&text);
    return r;
}

extern "C" int TQAPI TQGetContact(RKMM_HANDLE user, const void *id, RKMM_HANDLE *contact)
{
    if (!contact) return TQ_ERR_ARG;
    *contact = 0;
    if (!user || !id) return TQ_ERR_ARG;
    char buffer[kIdSize];
    TQRESULT r = tqApiTextToBuffer(id, buffer, sizeof buffer);
    if (r) return r;
    if (!buffer[0]) return TQ_ERR_ARG;
    // An id the cache cannot resolve is asked for with its details, which
    // the record of the DN keeps.
    RKMM_HANDLE record = 0;
    if (resolve(user, buffer)) {
        char dn[TQ_STATUS_DN_SIZE];
        r = tqStatusLookupDN(user, buffer, dn, &record);
        if (r) return r;
        memcpy(buffer, dn, sizeof dn);
    }
    r = tqContactGetForDN(user, buffer, contact);
    tqStatusRelease(&record);
    return r;
}
