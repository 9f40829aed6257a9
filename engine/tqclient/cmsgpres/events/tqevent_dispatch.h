// Dispatching a server event: the state a dispatch hands to the handler of
// the event's code, the handlers each module supplies, and the helpers they
// share for reading and taking the event's fields.
#ifndef TQEVENT_DISPATCH_H
#define TQEVENT_DISPATCH_H

#include "base/fields/fbase.h"
#include "tqenv2.h"
#include "tqevent.h"

struct TQ_USER;

// One dispatch. The user record outlives it (tqobjref.h: the listener that
// runs it is stopped before a release frees anything); handlers take the
// user lock only around reads of the stored list, the own DN and the
// conference list, never across a request or the callback.
typedef struct TQ_DISPATCH {
    RKMM_HANDLE user;      // the user the event came for
    struct TQ_USER *u;     // its record, valid for the whole dispatch
    RKF_FIELD *fields;     // the event's fields; handlers take values out
    uint32_t code;         // tag 6012
    RKMM_HANDLE event;     // the event being built, one reference
    TQ_EVENT *record;      // its record, locked while the handler runs
    int suppress;          // set by a handler: no callback, result 0
    int delivered;         // set by a handler that called the callback itself
    int answer;            // with `delivered`: the result of the dispatch
} TQ_DISPATCH;

typedef TQRESULT (*TQ_EVENT_HANDLER)(TQ_DISPATCH *d);

// The listener's entry point for an event's decoded field list: the code's
// handler, then the callback (unless the handler suppressed it or raised
// copies itself). `code` receives 0 first and the event code once read.
// 0xD130 without a code or source DN, which ends the session.
TQRESULT tqEventDispatch(RKMM_HANDLE user, RKF_FIELD *event, uint32_t *code);

// Shared helpers of the handlers (tqevent_dispatch.cpp).
// Tag 6017 as a conference GUID: absent or not 38 characters 0xD143.
TQRESULT tqDispatchGuid(TQ_DISPATCH *d, TQ_GUID *guid);
// Takes a text value out of the event's first record of `tag`: the record
// becomes a left-out deleted entry, the caller owns the text (null when
// absent or of another type).
char *tqDispatchTakeText(TQ_DISPATCH *d, uint16_t tag);
// Takes a nested list out the same way.
RKF_FIELD *tqDispatchTakeList(TQ_DISPATCH *d, uint16_t tag);
// First record of `tag` as a number; a text or list there, or a zero
// value, counts as absent and gives `fallback`.
uint32_t tqDispatchNumber(TQ_DISPATCH *d, uint16_t tag, uint32_t fallback);
// Text of the first record of `tag` (left in the list), null when absent.
const char *tqDispatchText(TQ_DISPATCH *d, uint16_t tag);
// The registered contact for a DN, or a new other-user contact (the one
// find-or-create); the caller owns one reference.
TQRESULT tqDispatchContact(TQ_DISPATCH *d, const char *dn, RKMM_HANDLE *contact);
// Fan-out (128, 131): hands a duplicate of the event, unlocked, to the
// callback and gives back its reference; returns the callback's answer,
// which becomes the dispatch's result.
int tqDispatchRaiseCopy(TQ_DISPATCH *d, RKMM_HANDLE copy);
// Fills a fan-out copy's locked record from one entry of the list.
typedef TQRESULT (*TQ_DISPATCH_SETTER)(TQ_EVENT *record, const RKF_FIELD *entry);
// Fan-out over `entries`: for each entry (left-out ones skipped when
// `skipOmitted`) raises a duplicate of the event that `set` filled, until
// the list ends or the callback answers nonzero; on success the undivided
// event is not delivered and the last answer is the dispatch's result.
TQRESULT tqDispatchRaiseEach(TQ_DISPATCH *d, RKF_FIELD *entries, TQ_DISPATCH_SETTER set, bool skipOmitted);

// Handlers, by the module that owns them.
// Presence.
TQRESULT tqEvtPresence(TQ_DISPATCH *d);          // 103
// Conferences and messages.
TQRESULT tqEvtConference(TQ_DISPATCH *d);        // 102, 112, 113
TQRESULT tqEvtConfClosed(TQ_DISPATCH *d);        // 105
TQRESULT tqEvtConfJoined(TQ_DISPATCH *d);        // 106
TQRESULT tqEvtConfLeft(TQ_DISPATCH *d);          // 107
TQRESULT tqEvtMessage(TQ_DISPATCH *d);           // 108, 121
TQRESULT tqEvtConfInvite(TQ_DISPATCH *d);        // 117
TQRESULT tqEvtConfInviteNotify(TQ_DISPATCH *d);  // 118
TQRESULT tqEvtConfReject(TQ_DISPATCH *d);        // 119
TQRESULT tqEvtBroadcast(TQ_DISPATCH *d);         // 122, 123
TQRESULT tqEvtConfAttributes(TQ_DISPATCH *d);    // 128
TQRESULT tqEvtConfTopic(TQ_DISPATCH *d);         // 129
TQRESULT tqEvtConfRights(TQ_DISPATCH *d);        // 131
TQRESULT tqEvtConfRemoved(TQ_DISPATCH *d);       // 132
// Chat rooms.
TQRESULT tqEvtChatName(TQ_DISPATCH *d);          // 130
TQRESULT tqEvtChatOwner(TQ_DISPATCH *d);         // 133
// Chat steps of 128 and 131, called by the conference handlers with the
// conference locked: apply the kept attribute records to the chat's
// properties; set the own rights and mark them to be read again.
TQRESULT tqChatApplyConfAttributes(RKMM_HANDLE conference, RKF_FIELD *records);
TQRESULT tqChatSetOwnRightsFromEvent(RKMM_HANDLE conference, uint32_t rights);
// Files.
TQRESULT tqEvtFileOffered(TQ_DISPATCH *d);       // 109
// Notifications.
TQRESULT tqEvtNotification(TQ_DISPATCH *d);      // 134

#endif
