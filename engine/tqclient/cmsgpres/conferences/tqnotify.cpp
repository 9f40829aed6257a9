// Notification objects: creation with their carrier, the attribute list,
// the exports that read the message or the carrier, the send, copies and
// releases.
#include "tqnotify.h"

#include <new>
#include <string.h>

#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqconf.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/events/tqevent.h"
#include "tqmsg.h"
#include "tqclient/cmsgpres/session/tquser.h"
#include "tqclient/cmsgpres/core/tqobjref.h"

namespace {

// The first server protocol version that carries notifications.
const uint32_t kNotifyVersion = 8;
// Marks an entry being removed.

TQRESULT lockNotification(RKMM_HANDLE notification, TQ_NOTIFICATION **n)
{
    *n = nullptr;
    // A zero handle is refused before the lock is tried. On success the block stays locked, so the
    // caller must pair it with RKMM_UNLOCK; on any error there is nothing to unlock.
    if (!notification) return TQ_ERR_ARG;
    TQRESULT r = RKMEM_LOCK(notification, n);
    // A lock that succeeds but yields a null pointer counts as a bad argument, so callers can use
    // n whenever the result is 0.
    return r ? r : (*n ? 0 : TQ_ERR_ARG);
}

// The message handle of a notification; 0 with the error when it cannot be read.
TQRESULT messageOf(RKMM_HANDLE notification, RKMM_HANDLE *message)
{
    *message = 0;
    TQ_NOTIFICATION *n = nullptr;
    TQRESULT r = lockNotification(notification, &n);
    if (r) return r;
    *message = n->message;
    // The handle leaves the lock without a reference of its own. It stays valid through the
    // reference the notification owns, so the caller must keep the notification alive while it
    // uses the message.
    RKMM_UNLOCK(notification);
    return *message ? 0 : TQ_ERR_ARG;
}

// A new reference to the carrier; 0xD101 for a message without conference.
TQRESULT carrierOf(RKMM_HANDLE notification, RKMM_HANDLE *carrier)
{
    *carrier = 0;
    RKMM_HANDLE message = 0;
    TQRESULT r = messageOf(notification, &message);
    if (r) return r;
    RKMM_HANDLE conference = 0;
    // The conference comes back as a reference that the caller has to release; onCarrier does this
    // for the exports below.
    r = (TQRESULT)TQGetMessageConference(message, &conference);
    if (r) return r;
    *carrier = conference;
    // A received notification ends here: its message is created with conference 0, so carrier
    // operations on it return TQ_ERR_ARG.
    return conference ? 0 : TQ_ERR_ARG;
}

// The first field of a tag in an entry's nested list that holds a text.
const char *entryText(const RKF_FIELD *entry, uint16_t tag)
{
    // An entry is a list field whose value points to the nested name and value fields. Anything
    // else has no text to offer, and casting its value to a list would read unrelated memory.
    if (entry->type != RKF_TYPE_LIST || !entry->value) return nullptr;
    RKF_FIELD *f = tqFieldFind(tag, reinterpret_cast<RKF_FIELD *>(entry->value));
    // The type is checked before the cast because value is a plain integer slot that may hold a
    // number instead of a pointer.
    if (!f || (f->type != RKF_TYPE_TEXT && f->type != RKF_TYPE_DN)) return nullptr;
    return reinterpret_cast<const char *>(f->value);
}

// Size of a text in the caller's API encoding. An absent text gives 0, which lets the size exports
// report "none" without an error.
uint32_t apiSize(const char *text)
{
    if (!text) return 0;
    return tqApiTextSize(text);
}

// Empties an API text buffer (one zero unit).
void emptyBuffer(void *buffer)
{
    // The zero has to be as wide as one unit of the current API encoding: a TQWCHAR for UTF-16,
    // otherwise one byte. Callers check for a size of 0 first.
    if (tqApiEncoding() == TQ_TEXT_UTF16) *static_cast<TQWCHAR *>(buffer) = 0;
    else *static_cast<char *>(buffer) = 0;
}

// Takes one more reference under the lock. It serves both TQCopyNotification and the event record,
// and reports TQ_ERR_RELEASED when the count can no longer be acquired.
TQRESULT addRef(RKMM_HANDLE notification)
{
    TQ_NOTIFICATION *n = nullptr;
    if (lockNotification(notification, &n)) return TQ_ERR_ARG;
    bool held = tqRefAcquire(n->references);
    RKMM_UNLOCK(notification);
    return held ? 0 : TQ_ERR_RELEASED;
}
void notificationEventRelease(RKMM_HANDLE *notification) { TQReleaseNotification(notification); }
// The comma expression runs the registration while the program's static objects are initialised
// and then yields true. It tells the event code how to hold and drop a notification object, so no
// explicit setup call is needed.
const bool g_notificationRefsInstalled = (tqEventSetObjectRefs(TQ_EVOBJ_NOTIFICATION, addRef, notificationEventRelease), true);

// Returns a new notification still locked and with one reference, so the caller can fill it before
// unlocking. On failure nothing has been constructed.
TQRESULT allocate(RKMM_HANDLE *h, TQ_NOTIFICATION **n)
{
    TQRESULT r = RKMEM_ALLOC_LOCKED(sizeof(TQ_NOTIFICATION), h, n);
    if (r) return r;
    // The block is raw memory, so the struct is built in place. The empty parentheses also zero
    // the fields: pointers and message start as null and the type as 0, which means not set.
    new (*n) TQ_NOTIFICATION();
    (*n)->references = 1;
    return 0;
}

} // namespace

// Linear search that ends at the entry with tag 0; a null list has no entries and gives null. The
// result points into the list, so it is valid only while the notification is locked and the list
// is unchanged.
RKF_FIELD *tqNotifyFindAttribute(TQ_NOTIFICATION *n, const char *name)
{
    for (RKF_FIELD *e = n->attributes; e && e->tag; e++) {
        if (!e->value) continue;
        const char *entryName = entryText(e, TQ_TAG_PAIR_NAME);
        if (entryName && UTF8CompareNoCase(entryName, name, 0) == 0) return e;
    }
    return nullptr;
}

// Has three cases: a null *value removes the entry, an existing name gets its value replaced, and
// a new name is appended as a nested list. The caller must hold the lock and free whatever is left
// in *value afterwards.
TQRESULT tqNotifySetAttribute(TQ_NOTIFICATION *n, const char *name, char **value)
{
    RKF_FIELD *entry = tqNotifyFindAttribute(n, name);
    if (!*value) {
        // Removing a name that is not there counts as success.
        if (!entry) return 0;
        tqFieldListDrop(&n->attributes, entry);
        return 0;
    }
    if (entry) {
        RKF_FIELD *f = tqFieldFind(TQ_TAG_PAIR_VALUE, reinterpret_cast<RKF_FIELD *>(entry->value));
        if (!f) return 0;
        const char *old = (f->type == RKF_TYPE_TEXT || f->type == RKF_TYPE_DN) ? (const char *)f->value : nullptr;
        // For an equal text the stored value stays and *value is left with the caller, who then
        // frees it. The comparison is case-sensitive, unlike the one for names, so "Red" does
        // replace "red".
        if (old && strcmp(old, *value) == 0) return 0;
        // The old value is freed before the field is overwritten, and the type is set again
        // because the field may have held something other than plain text.
        tqFieldFreeValue(f);
        f->type = RKF_TYPE_TEXT;
        f->value = (uintptr_t)*value;
        // The length includes the closing zero: "abc" is stored with length 4.
        f->length = (uint32_t)strlen(*value) + 1;
        *value = nullptr;
        return 0;
    }
    RKF_FIELD *nested = nullptr;
    // The name is passed as a const text and stays the caller's, while the value's own pointer is
    // put into the list below. That is why only the value needs the hand-back on failure.
    TQRESULT r = tqConfAddText(&nested, TQ_TAG_PAIR_NAME, name);
    if (!r) r = tqFieldAdd(&nested, TQ_TAG_PAIR_VALUE, (uint32_t)strlen(*value) + 1, 0, 0, (uintptr_t)*value,
                           RKF_TYPE_TEXT);
    if (!r) {
        *value = nullptr;
        // The finished name and value list becomes the value of one new entry in the
        // notification's list. Its length is the number of nested fields, here 2.
        r = tqFieldAdd(&n->attributes, TQ_TAG_PAIR, tqFieldCount(nested), 6, 0, (uintptr_t)nested,
                       RKF_TYPE_LIST);
    }
    if (r) {
        // The value went into the nested list: give it back to the caller.
        RKF_FIELD *f = nested ? tqFieldFind(TQ_TAG_PAIR_VALUE, nested) : nullptr;
        // True only when the value had already moved into the nested list, which means that
        // appending the outer entry failed. If the value never moved, *value is still set and
        // needs no repair.
        if (f && !*value) {
            *value = reinterpret_cast<char *>(f->value);
            // Clearing the field keeps the list release below from freeing the text that the
            // caller owns again.
            f->value = 0;
            f->length = 0;
        }
        tqFieldListFree(&nested);
    }
    return r;
}

// Ownership of the list and both texts passes to this function on every path, including errors, so
// the caller must drop its pointers whatever the result is. The caller keeps its own message
// reference.
TQRESULT tqNotifyCreateReceived(RKMM_HANDLE message, uint16_t type, RKF_FIELD *attributes, char *description,
                                char *name, RKMM_HANDLE *out)
{
    *out = 0;
    RKMM_HANDLE h = 0;
    TQ_NOTIFICATION *n = nullptr;
    TQRESULT r = allocate(&h, &n);
    if (r) {
        // No notification exists yet to own these, so they are freed one by one.
        tqFieldListFree(&attributes);
        tqMemFree(&description);
        tqMemFree(&name);
        return r;
    }
    n->type = type;
    n->attributes = attributes;
    n->description = description;
    n->name = name;
    RKMM_UNLOCK(h);
    TQ_MESSAGE *m = nullptr;
    if (message && RKMEM_LOCK(message, &m) == 0 && m) {
        // The notification takes its own reference before it stores the handle. The field stays 0
        // when the message is null, cannot be locked or is already released.
        bool held = tqRefAcquire(m->references);
        RKMM_UNLOCK(message);
        if (held) n->message = message;
    }
    if (!n->message) {
        // The notification already owns the list and the texts, so one release frees them with it.
        // With message still 0, the release skips the conference part.
        TQReleaseNotification(&h);
        return TQ_ERR_RELEASED;
    }
    *out = h;
    return 0;
}

// Builds the notification, a carrier conference and a message in that conference, then links them
// as notification to message to carrier. The user stays locked throughout, and any failure undoes
// the steps done so far.
extern "C" int TQAPI TQCreateNotification(RKMM_HANDLE user, RKMM_HANDLE *notification)
{
    if (!user || !notification) return TQ_ERR_ARG;
    *notification = 0;
    TQ_USER *u = nullptr;
    if (RKMEM_LOCK(user, &u) || !u) return TQ_ERR_NOT_SUPPORTED;
    // Older servers are refused before anything is allocated: version 7 gives
    // TQ_ERR_NOT_SUPPORTED, version 8 goes on.
    TQRESULT r = u->protocolVersion < kNotifyVersion ? TQ_ERR_NOT_SUPPORTED : 0;
    RKMM_HANDLE h = 0, carrier = 0;
    TQ_NOTIFICATION *n = nullptr;
    if (!r) r = allocate(&h, &n);
    if (!r) {
        // allocate returns the block locked; it is unlocked while the carrier and message are made
        // and locked again only to store the message.
        RKMM_UNLOCK(h);
        r = tqConfCreateOfKind(user, TQ_CONF_NOTIFY, &carrier);
    }
    RKMM_HANDLE message = 0;
    if (!r) r = tqMsgCreate(carrier, nullptr, nullptr, 0, -1, &message);
    if (!r && (r = lockNotification(h, &n)) == 0) {
        n->message = message;
        // The reference now belongs to the notification. Zeroing the local handle makes the
        // release below skip it, while after a failure the same call drops the message.
        message = 0;
        RKMM_UNLOCK(h);
    }
    TQReleaseMessage(&message);
    // The message holds the only reference to the carrier.
    TQReleaseConference(&carrier);
    // A successful release also zeroes h, so the caller receives 0 together with the error.
    if (r && h) TQReleaseNotification(&h);
    RKMM_UNLOCK(user);
    *notification = h;
    return r;
}

extern "C" int TQAPI TQNotificationSetType(RKMM_HANDLE notification, uint16_t type)
{
    // Type 0 is refused because it marks a type that was not set, which TQNotificationSend
    // rejects.
    if (!notification || !type) return TQ_ERR_ARG;
    TQ_NOTIFICATION *n = nullptr;
    TQRESULT r = lockNotification(notification, &n);
    if (r) return r;
    n->type = type;
    RKMM_UNLOCK(notification);
    return 0;
}

extern "C" int TQAPI TQNotificationGetType(RKMM_HANDLE notification, uint16_t *type)
{
    if (!notification || !type) return TQ_ERR_ARG;
    *type = 0;
    TQ_NOTIFICATION *n = nullptr;
    TQRESULT r = lockNotification(notification, &n);
    if (r) return r;
    *type = n->type;
    RKMM_UNLOCK(notification);
    return 0;
}

// Stores a private copy of the description. Null and an empty text both remove the current one, so
// the field never holds an empty string set from here.
extern "C" int TQAPI TQNotificationSetInviteDescription(RKMM_HANDLE notification, const void *description)
{
    if (!notification) return TQ_ERR_ARG;
    char *copy = nullptr;
    TQRESULT r = 0;
    // The text is converted before the notification is touched, so a failed conversion leaves the
    // old description in place.
    if (description) r = tqApiTextDup(description, &copy);
    if (!r && copy && !*copy) tqMemFree(&copy);
    if (r) return r;
    TQ_NOTIFICATION *n = nullptr;
    if ((r = lockNotification(notification, &n)) != 0) {
        tqMemFree(&copy);
        return r;
    }
    tqMemFree(&n->description);
    n->description = copy;
    RKMM_UNLOCK(notification);
    return 0;
}

extern "C" int TQAPI TQNotificationGetInviteDescription(RKMM_HANDLE notification, void *buffer, uint32_t size)
{
    if (!notification || !buffer) return TQ_ERR_ARG;
    TQ_NOTIFICATION *n = nullptr;
    TQRESULT r = lockNotification(notification, &n);
    if (r) return r;
    // The copy is made under the lock, since another thread could replace and free the description
    // as soon as it is unlocked.
    r = tqApiTextGet(n->description, buffer, size);
    RKMM_UNLOCK(notification);
    return r;
}

extern "C" int TQAPI TQNotificationGetInviteDescriptionSize(RKMM_HANDLE notification, uint32_t *size)
{
    if (!notification || !size) return TQ_ERR_ARG;
    *size = 0;
    TQ_NOTIFICATION *n = nullptr;
    TQRESULT r = lockNotification(notification, &n);
    if (r) return r;
    *size = apiSize(n->description);
    RKMM_UNLOCK(notification);
    return 0;
}

// ---- the message's members

extern "C" int TQAPI TQNotificationSetAlternativeMessageTextAndType(RKMM_HANDLE notification, const void *text,
                                                                  const void *alternate, int32_t type)
{
    if (!notification || !text) return TQ_ERR_ARG;
    RKMM_HANDLE message = 0;
    // Like the other exports of this group, this one only finds the message and passes the call
    // on. The change is therefore made to the message itself and is seen by every holder of that
    // message.
    TQRESULT r = messageOf(notification, &message);
    return r ? r : TQSetMessageTextAndType(message, text, alternate, type);
}

extern "C" int TQAPI TQNotificationSetAlternativeMessageText(RKMM_HANDLE notification, const void *text)
{
    // The short form passes no alternate text and type 0.
    return TQNotificationSetAlternativeMessageTextAndType(notification, text, nullptr, 0);
}

extern "C" int TQAPI TQNotificationGetAlternateMessageSize(RKMM_HANDLE notification, uint32_t *size)
{
    if (!notification || !size) return TQ_ERR_ARG;
    *size = 0;
    RKMM_HANDLE message = 0;
    TQRESULT r = messageOf(notification, &message);
    return r ? r : TQGetMessageSize(message, size);
}

extern "C" int TQAPI TQNotificationGetAlternateMessageText(RKMM_HANDLE notification, void *buffer, uint32_t size)
{
    if (!notification || !buffer || !size) return TQ_ERR_ARG;
    RKMM_HANDLE message = 0;
    TQRESULT r = messageOf(notification, &message);
    return r ? r : TQGetMessageText(message, buffer, size);
}

extern "C" int TQAPI TQNotificationGetAlternativeMessageType(RKMM_HANDLE notification, int32_t *type)
{
    // The result starts as -1, the same type value that TQCreateNotification gives its new
    // message, so a failed lookup does not leave a stale number.
    if (!notification || !type) return TQ_ERR_ARG;
    *type = -1;
    RKMM_HANDLE message = 0;
    TQRESULT r = messageOf(notification, &message);
    return r ? r : TQGetMessageType(message, type);
}

extern "C" int TQAPI TQNotificationGetSenderDN(RKMM_HANDLE notification, void *buffer, uint32_t size)
{
    if (!notification || !buffer || !size) return TQ_ERR_ARG;
    RKMM_HANDLE message = 0;
    TQRESULT r = messageOf(notification, &message);
    return r ? r : TQGetSenderDN(message, buffer, size);
}

extern "C" int TQAPI TQNotificationGetSender(RKMM_HANDLE notification, RKMM_HANDLE *sender)
{
    if (!notification || !sender) return TQ_ERR_ARG;
    *sender = 0;
    RKMM_HANDLE message = 0;
    TQRESULT r = messageOf(notification, &message);
    return r ? r : TQGetSender(message, sender);
}

extern "C" int TQAPI TQNotificationGetGMT(RKMM_HANDLE notification, uint32_t *time)
{
    if (!notification || !time) return TQ_ERR_ARG;
    *time = 0;
    RKMM_HANDLE message = 0;
    TQRESULT r = messageOf(notification, &message);
    return r ? r : TQGetMessageGMT(message, time);
}

// ---- user attributes

extern "C" int TQAPI TQNotificationSetUserAttribute(RKMM_HANDLE notification, const void *name, const void *value)
{
    if (!notification || !name) return TQ_ERR_ARG;
    char *nameCopy = nullptr, *valueCopy = nullptr;
    TQRESULT r = tqApiTextDup(name, &nameCopy);
    // A name is required: an attribute with an empty name is refused with TQ_ERR_ARG.
    if (!r && (!nameCopy || !*nameCopy)) r = TQ_ERR_ARG;
    if (!r && value) r = tqApiTextDup(value, &valueCopy);
    // An empty value becomes null, which tqNotifySetAttribute takes as a request to remove the
    // attribute.
    if (!r && valueCopy && !*valueCopy) tqMemFree(&valueCopy);
    TQ_NOTIFICATION *n = nullptr;
    if (!r && (r = lockNotification(notification, &n)) == 0) {
        r = tqNotifySetAttribute(n, nameCopy, &valueCopy);
        RKMM_UNLOCK(notification);
    }
    tqMemFree(&nameCopy);
    // Frees the value only if it was not taken over, for example when it equalled the stored one.
    // After a takeover valueCopy is null.
    tqMemFree(&valueCopy);
    return r;
}

extern "C" int TQAPI TQNotificationGetUserAttributeCount(RKMM_HANDLE notification, uint32_t *count)
{
    if (!notification || !count) return TQ_ERR_ARG;
    *count = 0;
    TQ_NOTIFICATION *n = nullptr;
    TQRESULT r = lockNotification(notification, &n);
    if (r) return r;
    *count = tqFieldCount(n->attributes);
    RKMM_UNLOCK(notification);
    return 0;
}

// Reads an attribute by position. Positions may shift when an attribute is removed, so a caller
// that walks the list should not change it meanwhile.
extern "C" int TQAPI TQNotificationGetUserAttribute(RKMM_HANDLE notification, uint32_t index, void *name,
                                                    uint32_t nameSize, void *value, uint32_t valueSize)
{
    if (!notification || !name || !value) return TQ_ERR_ARG;
    // Both texts are emptied first, so an entry without a name or value text leaves empty strings
    // rather than old content. A size of 0 leaves the buffer untouched.
    if (nameSize) emptyBuffer(name);
    if (valueSize) emptyBuffer(value);
    TQ_NOTIFICATION *n = nullptr;
    TQRESULT r = lockNotification(notification, &n);
    if (r) return r;
    // With two attributes, indexes 0 and 1 are valid and index 2 gives TQ_ERR_NO_INDEX. The check
    // also protects the array access on the next line.
    if (index >= tqFieldCount(n->attributes)) r = TQ_ERR_NO_INDEX;
    const char *entryName = r ? nullptr : entryText(&n->attributes[index], TQ_TAG_PAIR_NAME);
    if (entryName) {
        r = tqApiTextGet(entryName, name, nameSize);
        const char *entryValue = entryText(&n->attributes[index], TQ_TAG_PAIR_VALUE);
        // The value is copied only after the name was copied without error, so an error on the
        // name leaves the value buffer empty.
        if (!r && entryValue) r = tqApiTextGet(entryValue, value, valueSize);
    }
    RKMM_UNLOCK(notification);
    return r;
}

namespace {

// The named attribute's value text (null when the entry has none); 0xD10E
// when there is no such attribute. Runs with the notification locked.
TQRESULT findValue(TQ_NOTIFICATION *n, const void *name, const char **value)
{
    *value = nullptr;
    char *copy = nullptr;
    TQRESULT r = tqApiTextDup(name, &copy);
    if (r) return r;
    // The copy is needed because stored names are compared in the internal encoding, while the
    // argument comes in the API's. A name that yields no copy is treated as not found.
    RKF_FIELD *entry = copy ? tqNotifyFindAttribute(n, copy) : nullptr;
    tqMemFree(&copy);
    if (!entry) return TQ_ERR_MISSING;
    *value = entryText(entry, TQ_TAG_PAIR_VALUE);
    return 0;
}

} // namespace

extern "C" int TQAPI TQNotificationGetUserAttributeValue(RKMM_HANDLE notification, const void *name, void *buffer,
                                                         uint32_t size)
{
    if (!notification || !name || !buffer) return TQ_ERR_ARG;
    if (size) emptyBuffer(buffer);
    TQ_NOTIFICATION *n = nullptr;
    TQRESULT r = lockNotification(notification, &n);
    if (r) return r;
    const char *value = nullptr;
    r = findValue(n, name, &value);
    // The value points into the attribute list, so it is copied out before the unlock. An
    // attribute without a value text succeeds with an empty buffer.
    if (!r && value) r = tqApiTextGet(value, buffer, size);
    RKMM_UNLOCK(notification);
    return r;
}

extern "C" int TQAPI TQNotificationGetUserAttributeValueSize(RKMM_HANDLE notification, const void *name,
                                                             uint32_t *size)
{
    if (!notification || !name || !size) return TQ_ERR_ARG;
    *size = 0;
    TQ_NOTIFICATION *n = nullptr;
    TQRESULT r = lockNotification(notification, &n);
    if (r) return r;
    const char *value = nullptr;
    r = findValue(n, name, &value);
    // An attribute without a value text reports size 0 with success, while an unknown name gives
    // TQ_ERR_MISSING and also leaves 0.
    if (!r) *size = apiSize(value);
    RKMM_UNLOCK(notification);
    return r;
}

// ---- the carrier

namespace {

// Runs an operation on the carrier, holding a reference for its time.
template <typename Op> TQRESULT onCarrier(RKMM_HANDLE notification, Op op)
{
    // The notification is no longer locked while op runs; the reference alone keeps the carrier
    // alive. The release runs after a failed op as well, so an operation must not release the
    // carrier itself.
    RKMM_HANDLE carrier = 0;
    TQRESULT r = carrierOf(notification, &carrier);
    if (!r) r = op(carrier);
    TQReleaseConference(&carrier);
    return r;
}

} // namespace

extern "C" int TQAPI TQIsNotificationLogged(RKMM_HANDLE notification, uint32_t *logged)
{
    if (!notification || !logged) return TQ_ERR_ARG;
    *logged = 0;
    return onCarrier(notification, [&](RKMM_HANDLE carrier) {
        TQ_CONFERENCE *c = nullptr;
        TQRESULT r = tqConfLock(carrier, &c);
        if (r) return r;
        *logged = (c->flags & TQ_CONF_LOGGED) ? 1 : 0;
        tqConfUnlock(carrier);
        // The cast keeps both return statements of the lambda at the same type, which return type
        // deduction requires.
        return (TQRESULT)0;
    });
}

extern "C" int TQAPI TQIsNotificationSecure(RKMM_HANDLE notification, uint32_t *secure)
{
    if (!notification || !secure) return TQ_ERR_ARG;
    *secure = 0;
    return onCarrier(notification, [&](RKMM_HANDLE carrier) {
        // The conference export answers through an int, so a local takes the answer and any
        // nonzero value is turned into 1.
        int answer = 0;
        TQRESULT r = (TQRESULT)TQIsConferenceSecure(carrier, &answer);
        *secure = answer ? 1 : 0;
        return r;
    });
}

extern "C" int TQAPI TQNotificationGetRecipientCount(RKMM_HANDLE notification, uint32_t *count)
{
    if (!notification || !count) return TQ_ERR_ARG;
    *count = 0;
    return onCarrier(notification, [&](RKMM_HANDLE c) { return (TQRESULT)TQGetParticipantCount(c, count); });
}

extern "C" int TQAPI TQNotificationGetRecipient(RKMM_HANDLE notification, uint32_t index, RKMM_HANDLE *contact)
{
    if (!notification || !contact) return TQ_ERR_ARG;
    *contact = 0;
    return onCarrier(notification, [&](RKMM_HANDLE c) { return (TQRESULT)TQGetParticipant(c, index, contact); });
}

extern "C" int TQAPI TQNotificationAddRecipient(RKMM_HANDLE notification, const void *recipient)
{
    if (!notification || !recipient) return TQ_ERR_ARG;
    return onCarrier(notification,
                     [&](RKMM_HANDLE c) { return (TQRESULT)TQAddConferenceRecipient(c, recipient, nullptr); });
}

extern "C" int TQAPI TQNotificationAddContact(RKMM_HANDLE notification, RKMM_HANDLE contact)
{
    if (!notification || !contact) return TQ_ERR_ARG;
    return onCarrier(notification, [&](RKMM_HANDLE c) { return (TQRESULT)TQAddConferenceContact(c, contact, nullptr); });
}

extern "C" int TQAPI TQNotificationAddContactArray(RKMM_HANDLE notification, RKMM_HANDLE array, RKMM_HANDLE *added,
                                                   uint32_t *addedCount)
{
    // Both outputs are optional and are cleared before the argument check, so they read as 0 even
    // when the call is refused.
    if (added) *added = 0;
    if (addedCount) *addedCount = 0;
    if (!notification || !array) return TQ_ERR_ARG;
    return onCarrier(notification, [&](RKMM_HANDLE c) {
        return (TQRESULT)TQAddContactArrayToConference(c, array, nullptr, added, addedCount);
    });
}

extern "C" int TQAPI TQNotificationRemoveRecipient(RKMM_HANDLE notification, const void *recipient)
{
    if (!notification || !recipient) return TQ_ERR_ARG;
    return onCarrier(notification, [&](RKMM_HANDLE c) { return (TQRESULT)TQRemoveConferenceRecipient(c, recipient); });
}

extern "C" int TQAPI TQNotificationRemoveContact(RKMM_HANDLE notification, RKMM_HANDLE contact)
{
    if (!notification || !contact) return TQ_ERR_ARG;
    return onCarrier(notification, [&](RKMM_HANDLE c) { return (TQRESULT)TQRemoveConferenceContact(c, contact); });
}

extern "C" int TQAPI TQNotificationGetContacts(RKMM_HANDLE notification, RKMM_HANDLE *contacts, uint32_t *count)
{
    if (!notification || !contacts || !count) return TQ_ERR_ARG;
    *contacts = 0;
    *count = 0;
    // Only the participants are asked for: recipients are never invitees.
    return onCarrier(notification, [&](RKMM_HANDLE c) {
        return (TQRESULT)TQGetConferenceContacts(c, contacts, count, nullptr, nullptr);
    });
}

// ---- send, copy, release

extern "C" int TQAPI TQNotificationSend(RKMM_HANDLE notification)
{
    if (!notification) return TQ_ERR_ARG;
    TQ_NOTIFICATION *n = nullptr;
    TQRESULT r = lockNotification(notification, &n);
    if (r) return r;
    RKMM_HANDLE carrier = 0;
    // A received notification has no conference and stops here with TQ_ERR_ARG.
    if (!n->message || TQGetMessageConference(n->message, &carrier) || !carrier) r = TQ_ERR_ARG;
    TQ_CONFERENCE *c = nullptr;
    if (!r && (r = tqConfLock(carrier, &c)) == 0) {
        // The flag is read under the conference's own lock. A message that sits in an ordinary
        // conference cannot be sent as a notification.
        if (!(c->flags & TQ_CONF_NOTIFY)) r = TQ_ERR_NOT_SUPPORTED;
        tqConfUnlock(carrier);
    }
    TQReleaseConference(&carrier);
    if (!r && !n->type) r = TQ_ERR_NO_TYPE;
    // The notification stays locked during the send because the attribute list and description are
    // passed as pointers into it.
    if (!r) r = tqMsgSend(n->message, n->type, n->attributes, n->description);
    RKMM_UNLOCK(notification);
    return r;
}

// The copy is the same handle with one more reference, so a change made through either is seen by
// both. Each copy needs its own release. Copying a zero handle succeeds and gives 0.
extern "C" int TQAPI TQCopyNotification(RKMM_HANDLE notification, RKMM_HANDLE *copy)
{
    if (!copy) return TQ_ERR_ARG;
    *copy = 0;
    if (!notification) return 0;
    TQRESULT r = addRef(notification);
    if (!r) *copy = notification;
    return r;
}

// Drops one reference and zeroes the caller's handle; the last release takes the notification
// apart. A handle that cannot be locked returns 0 and is left unchanged.
extern "C" int TQAPI TQReleaseNotification(RKMM_HANDLE *notification)
{
    if (!notification || !*notification) return TQ_ERR_ARG;
    RKMM_HANDLE h = *notification;
    TQ_NOTIFICATION *n = nullptr;
    if (lockNotification(h, &n)) return 0;
    *notification = 0;
    // Other holders remain, so only the count changes and the contents stay.
    if (!tqRefRelease(n->references)) {
        RKMM_UNLOCK(h);
        return 0;
    }
    // The carrier is left locally: a one-shot conference sends nothing.
    TQ_MESSAGE *m = nullptr;
    if (n->message && RKMEM_LOCK(n->message, &m) == 0 && m) {
        // The leave has to come before the release, while the message still refers to the
        // conference. Received messages have no conference and skip it.
        if (m->conference) TQLeaveConference(&m->conference, 0, 0);
        TQReleaseConference(&m->conference);
        RKMM_UNLOCK(n->message);
    }
    // The message is unlocked before its reference is dropped, since this may be the last one.
    TQReleaseMessage(&n->message);
    tqFieldListFree(&n->attributes);
    tqMemFree(&n->description);
    tqMemFree(&n->name);
    // The struct was built with placement new in allocate, so its destructor is called by hand
    // before the memory is returned.
    n->~TQ_NOTIFICATION();
    RKMEM_FREE(&h);
    return 0;
}
