// Location and title of a status record ("getlocation"), and the contact
// exports that read them and the network address ("getaddress").
#include <string.h>

#include <string>

#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqcontct.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "userstat.h"

namespace {

// Replaces a kept text with a copy; an empty or absent text keeps none.
void replaceText(char **kept, const char *text)
{
    // The old text is freed before the copy is made, so the new text must not point into it.
    tqMemFree(kept);
    if (text && *text) tqStrDup(kept, text, 0);
}

TQRESULT fetchLocation(RKMM_HANDLE record)
{
    TQ_STATUS *s = nullptr;
    std::string dn;
    RKMM_HANDLE user = 0;
    TQRESULT r = tqStatusLock(record, &s);
    if (r) return r;
    // DN and user are copied out so that the request can go out without the record lock.
    dn = s->dn;
    user = s->user;
    tqStatusUnlock(record);
    // The own location is asked for without a DN.
    RKF_FIELD *req = nullptr, *reply = nullptr;
    bool answered = false;
    if (!tqUserIsOwnDn(user, dn.c_str())) r = tqFieldAddText(&req, TQ_TAG_UID, dn.c_str());
    if (!r) r = tqStatusSend(user, "getlocation", req, &reply, &answered);
    tqFieldListFree(&req);
    // Without an answer the kept location stays as it was and the result is still 0.
    if (!r && answered && tqStatusLock(record, &s) == 0) {
        RKF_FIELD *details = tqFieldNested(reply, TQ_TAG_REPLY_DATA);
        // An answer replaces all three values together: a location, title or number it does not
        // carry clears the kept one, so old and new parts never mix.
        replaceText(&s->location, tqFieldText(details, TQ_TAG_LOCATION));
        replaceText(&s->title, tqFieldText(details, TQ_TAG_TITLE));
        uint32_t value = 0;
        s->locationValue = tqFieldNumber(details, TQ_TAG_LOCATION_VALUE, &value) ? (uint16_t)value : 0;
        tqStatusUnlock(record);
    }
    tqFieldListFree(&reply);
    return r;
}

} // namespace

TQRESULT tqStatusGetLocation(RKMM_HANDLE record, bool refresh, char **location, uint16_t *value, char **title)
{
    *location = *title = nullptr;
    *value = 0;
    // Without refresh the kept values are returned and the server is not asked. A record that has
    // none gives 0 with null texts.
    TQRESULT r = refresh ? fetchLocation(record) : 0;
    TQ_STATUS *s = nullptr;
    if (!r) r = tqStatusLock(record, &s);
    if (r) return r;
    if (s->location) r = tqStrDup(location, s->location, 0);
    if (!r && s->title) r = tqStrDup(title, s->title, 0);
    *value = s->locationValue;
    tqStatusUnlock(record);
    // If the title cannot be copied, the location already copied is freed too, so after an error
    // the caller has no texts to free.
    if (r) {
        tqMemFree(location);
        tqMemFree(title);
    }
    return r;
}

// Changes the cached record alone and sends nothing. All three values change under one lock, and
// an empty or null text removes the kept one.
TQRESULT tqStatusSetLocation(RKMM_HANDLE record, const char *location, uint16_t value, const char *title)
{
    TQ_STATUS *s = nullptr;
    TQRESULT r = tqStatusLock(record, &s);
    if (r) return r;
    replaceText(&s->location, location);
    replaceText(&s->title, title);
    s->locationValue = value;
    tqStatusUnlock(record);
    return 0;
}

extern "C" int TQAPI TQGetContactLocationAndTitle(RKMM_HANDLE contact, void *location, uint32_t size, uint16_t *kind,
                                                  void *title, uint32_t titleSize)
{
    if (!contact || !location || !kind) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, location, size);
    if (title) tqApiTextGet(nullptr, title, titleSize);
    *kind = 0;
    RKMM_HANDLE record = 0;
    char *where = nullptr, *what = nullptr;
    uint16_t value = 0;
    TQRESULT r = tqContactStatusRecord(contact, &record);
    // Refreshes on each call, so this export waits for a server request.
    if (!r) r = tqStatusGetLocation(record, true, &where, &value, &what);
    // The texts are copies owned by this function, so the record can be released before they are
    // used.
    tqStatusRelease(&record);
    // Without a location nothing is reported, not even the title.
    if (!r && where) {
        r = tqApiTextGet(where, location, size);
        // The kind is set only once the location was delivered; otherwise it stays 0. An error
        // from the title comes after both and leaves them in place.
        if (!r) *kind = value;
        if (!r && title && what) r = tqApiTextGet(what, title, titleSize);
    }
    tqMemFree(&where);
    tqMemFree(&what);
    return r;
}

extern "C" int TQAPI TQGetContactLocation(RKMM_HANDLE contact, void *location, uint32_t size, uint16_t *kind)
{
    // A null title makes the other export skip the title in both places.
    return TQGetContactLocationAndTitle(contact, location, size, kind, nullptr, 0);
}

extern "C" int TQAPI TQGetContactAddress(RKMM_HANDLE contact, void *buffer, uint32_t size)
{
    if (!contact || !buffer) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, buffer, size);
    uint16_t code = 0;
    // The status decides whether to ask at all: codes 2 to 5 go on to the request, while 1 or 6
    // returns 0 without one.
    TQRESULT r = TQGetContactStatus(contact, &code, nullptr, 0);
    // Only a user who is there has an address.
    if (r || code < 2 || code > 5) return r;
    RKMM_HANDLE user = 0;
    TQ_CONTACT *c = nullptr;
    r = tqContactLock(contact, &c);
    if (r) return r;
    // The name is copied while the contact is locked, because the request is made after the
    // unlock.
    std::string dn = c->name;
    user = c->user;
    tqContactUnlock(contact);
    RKF_FIELD *req = nullptr, *reply = nullptr;
    bool answered = false;
    r = tqFieldAddText(&req, TQ_TAG_DN, dn.c_str());
    if (!r) r = tqStatusSend(user, "getaddress", req, &reply, &answered);
    tqFieldListFree(&req);
    // The address is read from the top level of the reply, unlike the location, which sits in a
    // nested TQ_TAG_REPLY_DATA list.
    if (!r && answered) r = tqApiTextGet(tqFieldText(reply, TQ_TAG_CLIENT_ADDRESS), buffer, size);
    tqFieldListFree(&reply);
    return r;
}
