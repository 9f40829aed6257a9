// The contact exports that read directory details through the contact's
// status record: names, ids, custom properties and the archiving flag.
// Details that cannot be had read as empty texts.
#include <string.h>

#include <string>

#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqcontct.h"
#include "tqclient/cmsgpres/session/tqsession.h"
#include "userstat.h"

namespace {

// Longest user id with its domain, terminator included.
const size_t kIdWithDomain = 768;

// An allocated copy of a detail (null when absent); 0xD11B when the
// record has no details.
TQRESULT detailOf(RKMM_HANDLE contact, uint16_t tag, char **text)
{
    *text = nullptr;
    RKMM_HANDLE record = 0;
    TQRESULT r = tqContactStatusRecord(contact, &record);
    if (!r) r = tqStatusGetDetailText(record, tag, text);
    tqStatusRelease(&record);
    return r;
}

// A detail as std::string; absent and no-details read as empty.
TQRESULT detailString(RKMM_HANDLE contact, uint16_t tag, std::string &out, bool *noDetails = nullptr)
{
    out.clear();
    if (noDetails) *noDetails = false;
    char *text = nullptr;
    TQRESULT r = detailOf(contact, tag, &text);
    // No details is a success with an empty text; noDetails lets the caller tell it from a detail
    // that is merely absent.
    if (r == TQ_ERR_NO_DETAILS) {
        if (noDetails) *noDetails = true;
        return 0;
    }
    if (text) out = text;
    tqMemFree(&text);
    return r;
}

// The name is copied under the contact's lock, so the result stays usable after it. A contact that
// cannot be locked gives an empty text.
std::string dnOf(RKMM_HANDLE contact)
{
    TQ_CONTACT *c = nullptr;
    if (tqContactLock(contact, &c)) return std::string();
    std::string dn = c->name;
    tqContactUnlock(contact);
    return dn;
}

// The contact's id for export or display: its authorization id, else its
// user id with the domain, else (export form) the DN. `withDn` off leaves
// the DN out.
TQRESULT idText(RKMM_HANDLE contact, bool display, bool withDn, std::string &out)
{
    out.clear();
    bool none = false;
    TQRESULT r = detailString(contact, TQ_TAG_AUTH_ID, out, &none);
    if (r) return r;
    // Without details the user id is not asked for either, and the DN is the only candidate left.
    if (!none && out.empty()) {
        std::string id, domain;
        r = detailString(contact, TQ_TAG_USER_ID, id);
        if (!r && !id.empty()) r = detailString(contact, TQ_TAG_DOMAIN, domain);
        if (r) return r;
        if (!id.empty() && !domain.empty()) {
            // The terminator needs a place too, so a sum equal to the limit is refused: 700 + 1 +
            // 66 = 767 passes, 700 + 1 + 67 = 768 does not.
            if (id.size() + 1 + domain.size() >= kIdWithDomain) return TQ_ERR_TOO_LONG;
            out = id + "@" + domain;
        } else if (!id.empty() && display) {
            // A user id without a domain is good enough for display only; the export form goes on
            // to the DN.
            out = id;
        }
    }
    // Both forms end here when withDn is on. With it off the text may stay empty and the call
    // still succeeds.
    if (out.empty() && withDn) out = dnOf(contact);
    return 0;
}

int putText(TQRESULT r, const std::string &text, void *buffer, uint32_t size)
{
    return r ? r : tqApiTextGet(text.c_str(), buffer, size);
}

// The buffer is cleared before the look-up, so that a failure leaves no stale text in it.
int detailExport(RKMM_HANDLE contact, uint16_t tag, void *buffer, uint32_t size)
{
    if (!contact || !buffer) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, buffer, size);
    std::string text;
    // putText takes the text by reference and reads it in its body, after detailString has filled
    // it, so the order in which the arguments are evaluated does not matter.
    return putText(detailString(contact, tag, text), text, buffer, size);
}

// The value of a custom property by name; none reads as empty.
TQRESULT propertyString(RKMM_HANDLE contact, const char *name, std::string &out)
{
    out.clear();
    RKMM_HANDLE record = 0;
    char *value = nullptr;
    TQRESULT r = tqContactStatusRecord(contact, &record);
    if (!r) r = tqStatusGetAttributeByName(record, name, &value);
    tqStatusRelease(&record);
    if (r == TQ_ERR_NO_DETAILS) r = 0;
    if (value) out = value;
    tqMemFree(&value);
    return r;
}

int propertyExport(RKMM_HANDLE contact, const char *name, void *buffer, uint32_t size)
{
    if (!contact || !buffer) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, buffer, size);
    std::string text;
    return putText(propertyString(contact, name, text), text, buffer, size);
}

} // namespace

extern "C" int TQAPI TQGetContactFirstName(RKMM_HANDLE contact, void *buffer, uint32_t size)
{
    return detailExport(contact, TQ_TAG_FIRST_NAME, buffer, size);
}

extern "C" int TQAPI TQGetContactLastName(RKMM_HANDLE contact, void *buffer, uint32_t size)
{
    return detailExport(contact, TQ_TAG_LAST_NAME, buffer, size);
}

extern "C" int TQAPI TQGetContactFullName(RKMM_HANDLE contact, void *buffer, uint32_t size)
{
    if (!contact || !buffer) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, buffer, size);
    std::string full;
    bool none = false;
    TQRESULT r = detailString(contact, TQ_TAG_FULL_NAME, full, &none);
    if (!r && !none && full.empty()) {
        // Without a full name: first and last name, when both are present.
        char *first = nullptr, *last = nullptr;
        r = detailOf(contact, TQ_TAG_FIRST_NAME, &first);
        if (!r) r = detailOf(contact, TQ_TAG_LAST_NAME, &last);
        // Both parts are needed: with only a last name present the result stays empty rather than
        // giving half a name.
        if (!r && first && last) full = std::string(first) + " " + last;
        if (r == TQ_ERR_NO_DETAILS) r = 0;
        tqMemFree(&first);
        tqMemFree(&last);
    }
    return putText(r, full, buffer, size);
}

extern "C" int TQAPI TQGetContactExportID(RKMM_HANDLE contact, void *buffer, uint32_t size)
{
    if (!contact || !buffer) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, buffer, size);
    std::string id;
    return putText(idText(contact, false, true, id), id, buffer, size);
}

extern "C" int TQAPI TQGetDisplayContactID(RKMM_HANDLE contact, void *buffer, uint32_t size)
{
    if (!contact || !buffer) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, buffer, size);
    std::string id;
    return putText(idText(contact, true, true, id), id, buffer, size);
}

// Unlike the export id, this one does not fall back on the user id: it is the authorization id, or
// the DN when there is none.
extern "C" int TQAPI TQGetContactAuthorizationID(RKMM_HANDLE contact, void *buffer, uint32_t size)
{
    if (!contact || !buffer) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, buffer, size);
    RKMM_HANDLE user = 0;
    TQRESULT r = tqContactIdentity(contact, nullptr, &user, nullptr);
    if (r) return r;
    bool hasAuthId = false;
    TQ_USER *u = nullptr;
    // The flag is read under the user lock, which is dropped before the detail is fetched. If the
    // lock fails, the flag counts as unset and the DN is used.
    if (tqUserLockToRead(user, &u) == 0) {
        hasAuthId = (u->flags & TQ_USER_HAS_AUTH_ID) != 0;
        tqUserUnlock(user);
    }
    std::string id;
    if (hasAuthId) r = detailString(contact, TQ_TAG_AUTH_ID, id);
    if (!r && id.empty()) id = dnOf(contact);
    return putText(r, id, buffer, size);
}

// Asks for entry 0 because the same call reports the count; the name and value that come with it
// are freed unread.
extern "C" int TQAPI TQGetPropertyCount(RKMM_HANDLE contact, uint32_t *count)
{
    if (!contact || !count) return TQ_ERR_ARG;
    *count = 0;
    RKMM_HANDLE record = 0;
    char *name = nullptr, *value = nullptr;
    TQRESULT r = tqContactStatusRecord(contact, &record);
    if (!r) r = tqStatusGetAttribute(record, 0, &name, &value, count);
    tqStatusRelease(&record);
    tqMemFree(&name);
    tqMemFree(&value);
    return r == TQ_ERR_NO_DETAILS ? 0 : r;
}

extern "C" int TQAPI TQGetProperty(RKMM_HANDLE contact, uint32_t index, void *name, uint32_t nameSize, void *value,
                                   uint32_t valueSize)
{
    if (!contact || !name) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, name, nameSize);
    if (value) tqApiTextGet(nullptr, value, valueSize);
    RKMM_HANDLE record = 0;
    char *n = nullptr, *v = nullptr;
    TQRESULT r = tqContactStatusRecord(contact, &record);
    if (!r) r = tqStatusGetAttribute(record, index, &n, &v, nullptr);
    tqStatusRelease(&record);
    // Without details there are no entries at all.
    if (r == TQ_ERR_NO_DETAILS) r = TQ_ERR_INDEX;
    if (!r) r = tqApiTextGet(n, name, nameSize);
    if (!r && value) r = tqApiTextGet(v, value, valueSize);
    // The name may already be written when copying the value fails; both buffers are cleared so
    // that a failed call leaves no half entry.
    if (r) {
        tqApiTextGet(nullptr, name, nameSize);
        if (value) tqApiTextGet(nullptr, value, valueSize);
    }
    tqMemFree(&n);
    tqMemFree(&v);
    return r;
}

extern "C" int TQAPI TQGetContactTitle(RKMM_HANDLE contact, void *buffer, uint32_t size)
{
    return propertyExport(contact, "title", buffer, size);
}

extern "C" int TQAPI TQGetContactDepartment(RKMM_HANDLE contact, void *buffer, uint32_t size)
{
    return propertyExport(contact, "ou", buffer, size);
}

extern "C" int TQAPI TQGetContactInternetEMailAddress(RKMM_HANDLE contact, void *buffer, uint32_t size)
{
    if (!contact || !buffer) return TQ_ERR_ARG;
    tqApiTextGet(nullptr, buffer, size);
    std::string mail;
    TQRESULT r = propertyString(contact, "mail", mail);
    // With display and withDn both off, the fallback is the authorization id or a user id with its
    // domain. A bare user id or a DN is not offered as a mail address, so the result may be empty.
    if (!r && mail.empty()) r = idText(contact, false, false, mail);
    return putText(r, mail, buffer, size);
}

extern "C" int TQAPI TQIsContactArchiving(RKMM_HANDLE contact, int *archiving)
{
    if (!contact || !archiving) return TQ_ERR_ARG;
    *archiving = 0;
    std::string flag;
    TQRESULT r = detailString(contact, TQ_TAG_ARCHIVING, flag);
    // Only the exact text 1 counts as on; an absent flag and a record without details read as 0
    // with success.
    if (!r) *archiving = flag == "1";
    return r;
}

// Adds one name field with the first of these that is found: kept name, full name, first and last
// name, authorization id, user id, DN. The list is touched only at the end, so an error in the
// look-ups leaves it as it was.
TQRESULT tqContactDefaultDisplayName(RKMM_HANDLE contact, RKF_FIELD **list)
{
    if (!contact || !list) return TQ_ERR_ARG;
    TQ_CONTACT *c = nullptr;
    TQRESULT r = tqContactLock(contact, &c);
    if (r) return r;
    std::string name = c->keptName ? c->keptName : "";
    tqContactUnlock(contact);
    if (name.empty()) {
        // Each look-up runs only while there is no error, details exist and no name is found, so
        // the first error skips the rest and returns below. The variables of skipped steps stay
        // empty, which makes the assignments between them harmless.
        bool none = false;
        std::string first, last, auth, id, domain;
        r = detailString(contact, TQ_TAG_FULL_NAME, name, &none);
        if (!r && !none && name.empty()) r = detailString(contact, TQ_TAG_FIRST_NAME, first);
        if (!r && !none && name.empty()) r = detailString(contact, TQ_TAG_LAST_NAME, last);
        if (!r && !first.empty() && !last.empty()) name = first + " " + last;
        if (!r && !none && name.empty()) r = detailString(contact, TQ_TAG_AUTH_ID, auth);
        if (!r && name.empty()) name = auth;
        if (!r && !none && name.empty()) r = detailString(contact, TQ_TAG_USER_ID, id);
        if (!r && name.empty() && !id.empty()) r = detailString(contact, TQ_TAG_DOMAIN, domain);
        // Here a bare user id will do: ann with the domain lab gives ann@lab, and ann without a
        // domain gives ann.
        if (!r && name.empty() && !id.empty()) name = domain.empty() ? id : id + "@" + domain;
        if (r) return r;
        // Reached also when the record has no details, as the steps above then find nothing.
        if (name.empty()) name = dnOf(contact);
    }
    char *copy = nullptr;
    r = tqStrDup(&copy, name.c_str(), 0);
    if (!r) r = tqFieldAdd(list, TQ_TAG_NAME, (uint32_t)name.size() + 1, 0, 0, (uintptr_t)copy, RKF_TYPE_TEXT);
    // The list owns the copy once the add succeeds; otherwise it is freed here.
    if (r) tqMemFree(&copy);
    return r;
}
