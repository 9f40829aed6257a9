// Rights and switches from the stored list, the conferencing settings, the
// server's protocol version, and the keep-alive.
#include <string.h>

#include "toolkit/tqmem.h"
#include "toolkit/rkdate.h"
#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqsession.h"
#include "tqclient/cmsgpres/services/tqsett.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"

#define TQ_DEFAULT_KEEP_ALIVE 3 // minutes
#define TQ_PING_AFTER 60        // seconds without a reply

uint32_t (*tqUserClock)(void) = RkdateNowGMT;

// The comparison is with the whole text: "1" gives true, while "0", "01" or a field that is not a
// text gives false.
bool tqStoredIsOne(RKF_FIELD *stored, uint16_t tag, bool skipOmitted)
{
    RKF_FIELD *f = tqFieldFind(tag, stored);
    if (!f) return false;
    // Some switches read a left-out field as it stands.
    RKF_FIELD read = *f;
    // Only the copy's method is reset, so the stored field keeps its mark. The copy is shallow:
    // its value still points at the stored text, which is why the caller must hold the lock.
    if (!skipOmitted) read.method = 0;
    return tqFieldIsText(&read) && !strcmp(reinterpret_cast<const char *>(read.value), "1");
}

TQRESULT tqUserSwitches(RKMM_HANDLE user, bool skipOmitted, uint16_t tag1, uint32_t *out1, uint16_t tag2,
                        uint32_t *out2)
{
    // A second output is required only when a second tag is given; tag 0 means that one switch is
    // read.
    if (!user || !out1 || (tag2 && !out2)) return TQ_ERR_ARG;
    *out1 = 0;
    if (out2) *out2 = 0;
    TQ_USER *u = nullptr;
    // Both switches are read under one lock, so a pair comes from the same state of the list. The
    // outputs were zeroed before, so a failed lock leaves them off.
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    *out1 = tqStoredIsOne(u->stored, tag1, skipOmitted);
    if (tag2) *out2 = tqStoredIsOne(u->stored, tag2, skipOmitted);
    tqUserUnlock(user);
    return 0;
}

// Without a read-only field the result is 0 with success: nothing is read-only then.
TQRESULT tqUserIsTagReadOnly(TQ_USER *u, uint16_t tag, uint32_t *result)
{
    if (!u || !result) return TQ_ERR_ARG;
    *result = 0;
    RKF_FIELD *first = tqFieldFind(TQ_TAG_READ_ONLY, u->stored);
    if (!first) return 0;
    // A list of numbers, or tag-91 numbers one after the other.
    bool nested = first->type == RKF_TYPE_MULTI;
    // In the flat form the walk starts at the first read-only field and runs to the end of the
    // whole stored list.
    RKF_FIELD *from = nested ? reinterpret_cast<RKF_FIELD *>(first->value) : first;
    for (RKF_FIELD *f = from; f && f->tag; f++) {
        // Other fields may stand between the flat entries. For read-only 5, some other tag,
        // read-only 9 and a query for 9, the first does not match, the second is passed over and
        // the third sets the result.
        if (!nested && f->tag != TQ_TAG_READ_ONLY) continue;
        if (f->method == 0 && tqFieldIsNumber(f) && (uint16_t)f->value == tag) {
            *result = 1;
            break;
        }
    }
    return 0;
}

extern "C" int TQAPI TQCanModifyContactList(RKMM_HANDLE user, uint32_t *can)
{
    return tqSettCanModify(user, TQ_TAG_ENTRY_TEXTS, can);
}

extern "C" int TQAPI TQAreUserSearchesAllowed(RKMM_HANDLE user, uint32_t *on)
{
    // With true, a left-out field counts as absent, so the right is off even if its text is "1".
    return tqUserSwitches(user, true, TQ_TAG_MAY_SEARCH, on);
}
extern "C" int TQAPI TQCanUserBroadcast(RKMM_HANDLE user, uint32_t *broadcast, uint32_t *system)
{
    return tqUserSwitches(user, true, TQ_TAG_BROADCAST, broadcast, TQ_TAG_SYSTEM_BROADCAST, system);
}
extern "C" int TQAPI TQCanUserChat(RKMM_HANDLE user, uint32_t *on) { return tqUserSwitches(user, true, TQ_TAG_CHAT, on); }
extern "C" int TQAPI TQCanCreateChat(RKMM_HANDLE user, uint32_t *on)
{
    // With false, a left-out field still counts by its text, so "1" means on here.
    return tqUserSwitches(user, false, TQ_TAG_CREATE_CHAT, on);
}
extern "C" int TQAPI TQCanModifyPassword(RKMM_HANDLE user, uint32_t *on)
{
    return tqUserSwitches(user, false, TQ_TAG_MODIFY_PASSWORD, on);
}
extern "C" int TQAPI TQCanRememberPassword(RKMM_HANDLE user, uint32_t *on)
{
    return tqUserSwitches(user, false, TQ_TAG_REMEMBER_PASSWORD, on);
}
extern "C" int TQAPI TQIsUserArchiving(RKMM_HANDLE user, uint32_t *on)
{
    return tqUserSwitches(user, true, TQ_TAG_ARCHIVING, on);
}
extern "C" int TQAPI TQIsPersonalHistoryEnabled(RKMM_HANDLE user, uint32_t *on)
{
    return tqUserSwitches(user, false, TQ_TAG_PERSONAL_HISTORY, on);
}
extern "C" int TQAPI TQIsPrintSaveEnabled(RKMM_HANDLE user, uint32_t *on)
{
    return tqUserSwitches(user, false, TQ_TAG_PRINT_SAVE, on);
}
extern "C" int TQAPI TQIsConferencingEnabled(RKMM_HANDLE user, uint32_t *on)
{
    return tqUserSwitches(user, true, TQ_TAG_CONFERENCING, on);
}

extern "C" int TQAPI TQGetConferencingSetting(RKMM_HANDLE user, const void *name, void *buffer, uint32_t size)
{
    if (!user || !name || !buffer) return TQ_ERR_ARG;
    // Clearing comes first, so an unknown name or a failed lock does not leave old text behind.
    tqApiTextGet(nullptr, buffer, size);
    char *n = nullptr;
    TQRESULT r = tqApiTextDup(name, &n);
    if (r) return r;
    // Stays 0 for a name that is not known, which becomes TQ_ERR_MISSING once the copied name is
    // freed.
    uint16_t entry = 0;
    if (RkAsciiEqualNoCase(n, "url")) entry = TQ_TAG_CONFERENCING_URL;
    else if (RkAsciiEqualNoCase(n, "allowQuilletCredentials")) entry = TQ_TAG_CONFERENCING_CREDENTIALS;
    tqMemFree(&n);
    if (!entry) return TQ_ERR_MISSING;
    TQ_USER *u = nullptr;
    r = tqUserLockToRead(user, &u);
    if (r) return r;
    RKF_FIELD *settings = tqFieldNested(u->stored, TQ_TAG_CONFERENCING_SETTINGS);
    RKF_FIELD *f = tqFieldFind(entry, settings);
    // An absent or left-out setting is no error: the call returns 0 with the buffer as cleared,
    // which differs from the text "false".
    if (f && f->method != RKF_METHOD_OMIT) {
        const char *text = tqFieldIsText(f) ? reinterpret_cast<const char *>(f->value) : nullptr;
        // The URL is handed out as stored. The other setting is translated: "1" becomes "true",
        // and another text or a field that is not a text becomes "false".
        if (entry == TQ_TAG_CONFERENCING_URL) r = tqApiTextGet(text, buffer, size);
        else r = tqApiTextGet(text && !strcmp(text, "1") ? "true" : "false", buffer, size);
    }
    tqUserUnlock(user);
    return r;
}

// The server's protocol version and revision, read without the user lock:
// the login writes them before the session is used.
static bool tqUserProtocol(RKMM_HANDLE user, uint32_t *version, uint32_t *revision)
{
    TQ_USER *u = nullptr;
    // The object lock keeps the record in place while two numbers are copied. On failure the
    // exports below answer 0, the same as for an unsupported version.
    if (!user || RKMEM_LOCK(user, &u) || !u) return false;
    *version = u->protocolVersion;
    *revision = u->protocolRevision;
    RKMM_UNLOCK(user);
    return true;
}

// Only the main version counts: a server at 11 supports 10 and 11 but not 12, whatever its
// revision.
extern "C" uint32_t TQAPI TQDoesServerSupport(RKMM_HANDLE user, uint32_t version)
{
    uint32_t v = 0, rev = 0;
    return tqUserProtocol(user, &v, &rev) && version <= v;
}

extern "C" uint32_t TQAPI TQDoesServerSupportVersion(RKMM_HANDLE user, uint32_t version, uint32_t revision)
{
    uint32_t v = 0, rev = 0;
    if (!tqUserProtocol(user, &v, &rev)) return 0;
    // The revision matters only for equal versions. Against a server at 11.3, 10.9 and 11.3 are
    // supported, 11.4 is not.
    return version < v || (version == v && revision <= rev);
}

extern "C" int TQAPI TQGetServerKeepAlive(RKMM_HANDLE user, uint32_t *minutes)
{
    if (!user || !minutes) return TQ_ERR_ARG;
    *minutes = TQ_DEFAULT_KEEP_ALIVE;
    TQ_USER *u = nullptr;
    TQRESULT r = tqUserLockToRead(user, &u);
    if (r) return r;
    // The default was set beforehand and stands when the stored list has no such number; it also
    // stands when the lock fails.
    tqFieldNumber(u->stored, TQ_TAG_KEEP_ALIVE, minutes);
    tqUserUnlock(user);
    return 0;
}

// Sends a request only after more than 60 seconds of silence: 60 returns 0 at once, 61 pings. The
// difference is unsigned, so a clock set back 30 seconds behind the last activity gives 4294967266
// and pings too.
extern "C" int TQAPI TQPing(RKMM_HANDLE user)
{
    if (!user) return TQ_ERR_ARG;
    TQ_USER *u = nullptr;
    TQRESULT r = RKMEM_LOCK(user, &u);
    if (r || !u) return r ? r : TQ_ERR_ARG;
    // Read atomically because the user lock is not taken. Relaxed order is enough, as no other
    // data depends on this value.
    uint32_t last = __atomic_load_n(&u->lastActivity, __ATOMIC_RELAXED);
    RKMM_UNLOCK(user);
    // Any reply shows the session is alive; a clock that went back counts
    // as time gone by.
    if ((uint32_t)(tqUserClock() - last) <= TQ_PING_AFTER) return 0;
    return tqTcpRequest(user, "ping", nullptr, nullptr, TQ_REPLY_OPTIONAL);
}
