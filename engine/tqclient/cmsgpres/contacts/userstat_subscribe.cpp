// Presence subscriptions: counted in the status record, sent to the server
// only when the count starts or ends for a DN that the contact list does
// not already bring. Requests go out without the record lock.
#include <string.h>

#include <memory>
#include <vector>

#include "toolkit/tqmem.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqcontct.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "userstat.h"

namespace {

const uint16_t kSubscribed = 0x01;
// Counted, its "notify" gathered on the listener thread and not sent yet.
const uint16_t kNotifyGathered = 0x02;
// The most subscriptions one gathered "notify" carries.
const size_t kGatheredMost = 256;

// The subscriptions the listener thread has gathered: one reference to each
// record, all of one user. Per thread through a plain pointer: a
// thread-local object with a destructor makes the C++ runtime keep a
// thread key of its own, which it deletes when the library is unloaded at
// process exit, and that deletion waits forever for a thread that the exit
// ended while it ran its thread-end destructors.
struct Gathered {
    RKMM_HANDLE user = 0;
    std::vector<RKMM_HANDLE> records;
};
thread_local Gathered *t_gathered;

// Takes the lock of a record that is not the own DN's; *s stays null (and
// nothing is locked) for the own DN.
TQRESULT lockOther(RKMM_HANDLE record, RKMM_HANDLE *user, TQ_STATUS **s)
{
    *s = nullptr;
    if (!record) return TQ_ERR_ARG;
    if (tqStatusIsOwn(record, user)) return 0;
    return tqStatusLock(record, s);
}

TQRESULT sendForDn(RKMM_HANDLE user, const char *command, char **dn)
{
    RKF_FIELD *req = nullptr;
    TQRESULT r = tqFieldAdd(&req, TQ_TAG_DN, (uint32_t)strlen(*dn) + 1, 0, 0, (uintptr_t)*dn, RKF_TYPE_TEXT);
    if (!r) *dn = nullptr;
    if (!r) r = tqTcpRequest(user, command, req, nullptr, TQ_REPLY_OPTIONAL);
    tqFieldListFree(&req);
    tqMemFree(dn);
    return r;
}

// Sends "notify" for the record and, on success, marks it subscribed and
// counts `add` more subscriptions.
TQRESULT notify(RKMM_HANDLE user, RKMM_HANDLE record, char **dn, uint16_t add)
{
    TQRESULT r = sendForDn(user, "notify", dn);
    TQ_STATUS *s = nullptr;
    if (!r && tqStatusLock(record, &s) == 0) {
        s->flags |= kSubscribed;
        s->subscriptions = (uint16_t)(s->subscriptions + add);
        tqStatusUnlock(record);
    }
    return r;
}

} // namespace

TQRESULT tqStatusSubscribe(RKMM_HANDLE record)
{
    RKMM_HANDLE user = 0;
    TQ_STATUS *s = nullptr;
    TQRESULT r = lockOther(record, &user, &s);
    if (r || !s) return r;
    char *dn = nullptr;
    if (s->subscriptions || s->listUses) s->subscriptions++;
    else r = tqStrDup(&dn, s->dn, 0);
    tqStatusUnlock(record);
    return !r && dn ? notify(user, record, &dn, 1) : r;
}

TQRESULT tqStatusSubscribeSoon(RKMM_HANDLE record)
{
    RKMM_HANDLE user = 0;
    if (!record) return TQ_ERR_ARG;
    if (tqStatusIsOwn(record, &user)) return 0;
    // Only the listener sends what it gathers.
    if (tqTcpMayWait(user) != TQ_ERR_NOT_NOW) return tqStatusSubscribe(record);
    if (t_gathered && t_gathered->user != user) tqStatusSendGathered(true);
    TQ_STATUS *s = nullptr;
    TQRESULT r = tqStatusLock(record, &s);
    if (r) return r;
    const bool ask = !s->subscriptions && !s->listUses;
    s->subscriptions++;
    if (ask) s->flags |= kNotifyGathered;
    tqStatusUnlock(record);
    if (!ask) return 0;
    bool kept = tqStatusAddRef(record) == 0;
    if (kept) {
        try {
            if (!t_gathered) t_gathered = new Gathered;
            t_gathered->records.push_back(record);
            t_gathered->user = user;
        } catch (...) {
            tqStatusRelease(&record);
            kept = false;
        }
    }
    if (kept) {
        if (t_gathered->records.size() >= kGatheredMost) tqStatusSendGathered(true);
        return 0;
    }
    // No room to gather it: asked at once, already counted.
    char *dn = nullptr;
    if (tqStatusLock(record, &s) == 0) {
        s->flags &= (uint16_t)~kNotifyGathered;
        r = tqStrDup(&dn, s->dn, 0);
        tqStatusUnlock(record);
    }
    return !r && dn ? notify(user, record, &dn, 0) : r;
}

bool tqStatusGatheredAny() { return t_gathered && !t_gathered->records.empty(); }

void tqStatusForgetGathered()
{
    delete t_gathered;
    t_gathered = nullptr;
}

void tqStatusSendGathered(bool send)
{
    std::unique_ptr<Gathered> taken(t_gathered);
    t_gathered = nullptr;
    if (!taken || taken->records.empty()) return;
    // Those still counted and not subscribed through the list or a request
    // made since are asked for; the others have nothing left to ask.
    RKF_FIELD *req = nullptr;
    std::vector<RKMM_HANDLE> asked;
    TQRESULT r = 0;
    try {
        asked.reserve(taken->records.size());
    } catch (...) {
        r = TQ_ERR_NOMEM;
    }
    for (RKMM_HANDLE h : taken->records) {
        TQ_STATUS *s = nullptr;
        if (tqStatusLock(h, &s)) continue;
        const bool ask = (s->flags & kNotifyGathered) && s->subscriptions && !s->listUses && !(s->flags & kSubscribed);
        s->flags &= (uint16_t)~kNotifyGathered;
        if (ask && !r && (r = tqFieldAddText(&req, TQ_TAG_DN, s->dn)) == 0) asked.push_back(h);
        else if (ask && s->subscriptions) s->subscriptions--;
        tqStatusUnlock(h);
    }
    bool answered = false;
    if (!r && req) r = send ? tqStatusSend(taken->user, "notify", req, nullptr, &answered) : SV_TCP_ERR_CLOSED;
    tqFieldListFree(&req);
    // As a single "notify": subscribed when it went out, else not counted.
    for (RKMM_HANDLE h : asked) {
        TQ_STATUS *s = nullptr;
        if (tqStatusLock(h, &s)) continue;
        if (!r) s->flags |= kSubscribed;
        else if (s->subscriptions) s->subscriptions--;
        tqStatusUnlock(h);
    }
    for (RKMM_HANDLE &h : taken->records) tqStatusRelease(&h);
}

TQRESULT tqStatusUnsubscribe(RKMM_HANDLE record)
{
    RKMM_HANDLE user = 0;
    TQ_STATUS *s = nullptr;
    TQRESULT r = lockOther(record, &user, &s);
    if (r || !s) return r;
    char *dn = nullptr;
    if (s->subscriptions && --s->subscriptions == 0 && (s->flags & kSubscribed)) r = tqStrDup(&dn, s->dn, 0);
    tqStatusUnlock(record);
    if (r || !dn) return r;
    r = sendForDn(user, "unsubscribe", &dn);
    if (!r && tqStatusLock(record, &s) == 0) {
        s->flags &= (uint16_t)~kSubscribed;
        tqStatusUnlock(record);
    }
    return r;
}

TQRESULT tqStatusListRemoved(RKMM_HANDLE record)
{
    RKMM_HANDLE user = 0;
    if (!record) return TQ_ERR_ARG;
    bool own = tqStatusIsOwn(record, &user);
    TQ_STATUS *s = nullptr;
    TQRESULT r = tqStatusLock(record, &s);
    if (r) return r;
    char *dn = nullptr;
    if (s->listUses && --s->listUses == 0 && s->subscriptions && !(s->flags & kSubscribed) && !own)
        r = tqStrDup(&dn, s->dn, 0);
    tqStatusUnlock(record);
    return !r && dn ? notify(user, record, &dn, 0) : r;
}

TQRESULT tqStatusRecordsOf(RKMM_HANDLE user, RKF_FIELD *list, std::vector<RKMM_HANDLE> &records)
{
    TQRESULT r = 0;
    for (RKF_FIELD *f = list; !r && f && f->tag; f++) {
        RKMM_HANDLE record = 0;
        if (f->tag == TQ_TAG_DN && tqFieldIsText(f)) r = tqStatusGet(user, (const char *)f->value, true, &record);
        else if (f->type == RKF_TYPE_OBJECT && f->value) r = tqContactStatusRecord(f->value, &record);
        if (record) records.push_back(record);
    }
    if (r) {
        for (RKMM_HANDLE &h : records) tqStatusRelease(&h);
        records.clear();
    }
    return r;
}

static TQRESULT subscribeList(RKMM_HANDLE user, RKF_FIELD *list, bool subscribe)
{
    std::vector<RKMM_HANDLE> records;
    TQRESULT r = tqStatusRecordsOf(user, list, records);
    if (!r && !records.empty()) r = tqStatusSubscribeRecords(user, records.data(), records.size(), subscribe);
    for (RKMM_HANDLE &h : records) tqStatusRelease(&h);
    return r;
}

TQRESULT tqStatusSubscribeContacts(RKMM_HANDLE user, RKF_FIELD *contacts) { return subscribeList(user, contacts, true); }
TQRESULT tqStatusUnsubscribeContacts(RKMM_HANDLE user, RKF_FIELD *contacts)
{
    return subscribeList(user, contacts, false);
}
TQRESULT tqStatusSubscribeDNs(RKMM_HANDLE user, RKF_FIELD *dns) { return subscribeList(user, dns, true); }
TQRESULT tqStatusUnsubscribeDNs(RKMM_HANDLE user, RKF_FIELD *dns) { return subscribeList(user, dns, false); }

static TQRESULT throughContact(RKMM_HANDLE contact, TQRESULT (*op)(RKMM_HANDLE))
{
    if (!contact) return TQ_ERR_ARG;
    RKMM_HANDLE record = 0;
    TQRESULT r = tqContactStatusRecord(contact, &record);
    if (!r) r = op(record);
    tqStatusRelease(&record);
    return r;
}

TQRESULT tqContactSubscribe(RKMM_HANDLE contact) { return throughContact(contact, tqStatusSubscribe); }
TQRESULT tqContactUnsubscribe(RKMM_HANDLE contact) { return throughContact(contact, tqStatusUnsubscribe); }

extern "C" int TQAPI TQSubscribeToContact(RKMM_HANDLE contact) { return tqContactSubscribe(contact); }

extern "C" int TQAPI TQUnsubscribeFromContact(RKMM_HANDLE contact) { return tqContactUnsubscribe(contact); }

TQRESULT tqStatusSubscribeRecords(RKMM_HANDLE user, const RKMM_HANDLE *records, size_t count, bool subscribe)
{
    RKF_FIELD *req = nullptr;
    // Every record counted, and those whose server subscription starts
    // (ends) here: a failed "notify" undoes exactly these marks.
    std::vector<RKMM_HANDLE> counted, sent;
    TQRESULT r = 0;
    try {
        counted.reserve(count);
        sent.reserve(count);
    } catch (...) {
        return TQ_ERR_NOMEM;
    }
    for (size_t i = 0; !r && i < count; i++) {
        RKMM_HANDLE owner = 0;
        TQ_STATUS *s = nullptr;
        if (lockOther(records[i], &owner, &s) || !s) continue;
        bool ask = false;
        if (subscribe) {
            ask = !s->subscriptions && !s->listUses;
            if (ask) s->flags |= kSubscribed;
            s->subscriptions++;
        } else if (s->subscriptions) {
            ask = --s->subscriptions == 0 && (s->flags & kSubscribed);
            if (ask) s->flags &= (uint16_t)~kSubscribed;
        }
        counted.push_back(records[i]);
        if (ask) {
            sent.push_back(records[i]);
            r = tqFieldAddText(&req, TQ_TAG_DN, s->dn);
        }
        tqStatusUnlock(records[i]);
    }
    bool answered = false;
    if (!r && req) r = tqStatusSend(user, subscribe ? "notify" : "unsubscribe", req, nullptr, &answered);
    tqFieldListFree(&req);
    if (!r && !sent.empty()) {
        // The records subscribed here stay held for the session.
        if (subscribe) {
            for (RKMM_HANDLE h : sent) tqStatusAddRef(h);
            if (tqStatusHeldAdd(user, sent.data(), sent.size()))
                for (RKMM_HANDLE h : sent) tqStatusRelease(&h);
        } else {
            tqStatusHeldRemove(user, sent.data(), sent.size());
        }
    }
    if (r && subscribe) {
        // A failed "notify" undoes its marks and counts: a later one asks again.
        for (RKMM_HANDLE h : counted) {
            TQ_STATUS *s = nullptr;
            if (tqStatusLock(h, &s)) continue;
            if (s->subscriptions) s->subscriptions--;
            tqStatusUnlock(h);
        }
        for (RKMM_HANDLE h : sent) {
            TQ_STATUS *s = nullptr;
            if (tqStatusLock(h, &s)) continue;
            s->flags &= (uint16_t)~kSubscribed;
            tqStatusUnlock(h);
        }
    }
    return r;
}
