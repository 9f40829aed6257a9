// Event 134: a received notification, made from the event's nested list
// 6025 (157 text, 161 invite description, 233 type, 234 user attributes).
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqconf.h"
#include "tqclient/cmsgpres/contacts/tqcontct.h"
#include "tqclient/cmsgpres/events/tqevent_dispatch.h"
#include "tqmsg.h"
#include "tqnotify.h"
#include "tqclient/cmsgpres/session/tqsession.h"

namespace {

// Takes the value of the first record of the tag when it has the type;
// a record of another type counts as absent.
uintptr_t take(RKF_FIELD *list, uint16_t tag, uint8_t type)
{
    // Text and list values are moved out of the field, while numbers are simply copied. For a text
    // request a DN field is accepted too.
    RKF_FIELD *f = tqFieldFind(tag, list);
    if (!f || f->method == RKF_METHOD_OMIT) return 0;
    bool text = type == RKF_TYPE_TEXT && (f->type == RKF_TYPE_TEXT || f->type == RKF_TYPE_DN);
    if (!text && f->type != type) return 0;
    uintptr_t value = f->value;
    if (type == RKF_TYPE_TEXT || type == RKF_TYPE_LIST) {
        // Clearing the field passes ownership to the caller; otherwise freeing the list would free
        // the returned text or list as well.
        f->value = 0;
        f->length = 0;
    }
    return value;
}

} // namespace

TQRESULT tqEvtNotification(TQ_DISPATCH *d)
{
    // The list is now owned here and is freed as soon as its values have been taken out.
    RKF_FIELD *list = tqDispatchTakeList(d, TQ_TAG_EVENT_NOTIFICATION);
    if (!list) return TQ_ERR_MISSING;
    char *text = reinterpret_cast<char *>(take(list, TQ_TAG_PLAIN_TEXT, RKF_TYPE_TEXT));
    char *description = reinterpret_cast<char *>(take(list, TQ_TAG_DESCRIPTION, RKF_TYPE_TEXT));
    // An absent type becomes 0, the same value as a type that is not set.
    uint16_t type = (uint16_t)take(list, TQ_TAG_NOTIFY_TYPE, RKF_TYPE_SHORT);
    RKF_FIELD *attributes = reinterpret_cast<RKF_FIELD *>(take(list, TQ_TAG_MESSAGE_ATTRIBUTES, RKF_TYPE_LIST));
    tqFieldListFree(&list);

    char authId[256] = "";
    char *name = nullptr, *senderDn = nullptr;
    RKMM_HANDLE sender = 0, message = 0, notification = 0;
    TQRESULT r = tqUserGetAuthIdText(d->user, authId);
    if (!r) r = tqStrDup(&name, authId, 0);
    if (!r) r = tqDispatchContact(d, d->record->sourceDn, &sender);
    if (!r) r = tqStrDup(&senderDn, d->record->sourceDn, 0);
    if (!r) r = tqMsgCreate(0, senderDn, text, d->record->time, -1, &message);
    if (!r) {
        // After success the message owns both texts. If its creation failed they are still set
        // here and are freed at the end.
        senderDn = text = nullptr;
        tqConfSubscribe(sender);
        tqMsgSetSender(message, sender);
        // The contact reference now belongs to the message, so the release below must not drop it.
        sender = 0;
        r = tqNotifyCreateReceived(message, type, attributes, description, name, &notification);
        // Cleared without looking at r, because tqNotifyCreateReceived consumes these values even
        // when it fails; freeing them again below would be a double free.
        attributes = nullptr;
        description = name = nullptr;
    }
    if (!r) r = tqEventSetObject(d->record, TQ_EVOBJ_NOTIFICATION, notification);
    if (!r) r = tqEventSetObject(d->record, TQ_EVOBJ_MESSAGE, message);
    // The local references are dropped on success and on failure alike.
    TQReleaseNotification(&notification);
    TQReleaseMessage(&message);
    tqContactRelease(&sender);
    tqFieldListFree(&attributes);
    tqMemFree(&text);
    tqMemFree(&description);
    tqMemFree(&name);
    tqMemFree(&senderDn);
    return r;
}
