// Engine events: reference-counted records handed to the user's event
// callback. An event owns one reference on every object it names, its
// source DN, its attribute list and its certificate block.
#ifndef TQEVENT_H
#define TQEVENT_H

#include <atomic>

#include "base/fields/fbase.h"
#include "tqenv2.h"

// Event codes (wire values).
enum {
    TQ_EVT_PASS_101 = 101,
    TQ_EVT_UNDELIVERABLE = 102,
    TQ_EVT_STATUS_CHANGE = 103,
    TQ_EVT_PASS_104 = 104,
    TQ_EVT_CONF_CLOSED = 105,
    TQ_EVT_CONF_JOINED = 106,
    TQ_EVT_CONF_LEFT = 107,
    TQ_EVT_RECEIVE_MESSAGE = 108,
    TQ_EVT_RECEIVE_FILE = 109,
    TQ_EVT_USER_TYPING = 112,
    TQ_EVT_USER_NOT_TYPING = 113,
    TQ_EVT_SERVER_DISCONNECT = 114,
    TQ_EVT_CONNECTION_LOST = 115,
    TQ_EVT_CONF_INVITE = 117,
    TQ_EVT_CONF_INVITE_NOTIFY = 118,
    TQ_EVT_CONF_REJECT = 119,
    TQ_EVT_CONNECTING = 120,
    TQ_EVT_RECEIVE_AUTOREPLY = 121,
    TQ_EVT_RECEIVE_BROADCAST = 122,
    TQ_EVT_RECEIVE_SYSTEM_BROADCAST = 123,
    TQ_EVT_HISTORY_ADD = 125,
    TQ_EVT_HISTORY_WRITE = 126,
    TQ_EVT_HISTORY_LOAD = 127,
    TQ_EVT_CONF_ATTRIBUTE = 128,
    TQ_EVT_CONF_TOPIC = 129,
    TQ_EVT_CHAT_NAME = 130,
    TQ_EVT_CONF_RIGHTS = 131,
    TQ_EVT_CONF_REMOVED = 132,
    TQ_EVT_CHAT_OWNER = 133,
    TQ_EVT_RECEIVE_NOTIFICATION = 134,
    TQ_EVT_VERIFY_CERTIFICATE = 135,
    TQ_EVT_SETTINGS_CHANGED = 137,
    TQ_EVT_FILE_INCREMENT = 138,
    TQ_EVT_FILE_DOWNLOADED = 139,
    TQ_EVT_FILE_UPLOADED = 140,
    TQ_EVT_FILE_FAILED = 141
};

// Result codes of the event accessors.
#define TQ_ERR_MISSING 0xD10E       // the event has no old chat name
#define TQ_ERR_NO_CONTACT 0xD118    // the event names no contact
#define TQ_ERR_NO_CONFERENCE 0xD12B // the event names no conference

// The objects an event can name, in the order the event gives them back.
enum TQ_EVENT_OBJECT {
    TQ_EVOBJ_CONFERENCE,
    TQ_EVOBJ_MESSAGE,
    TQ_EVOBJ_FILE,
    TQ_EVOBJ_CONTACT,
    TQ_EVOBJ_HISTORY_FILE,
    TQ_EVOBJ_CHAT,
    TQ_EVOBJ_NOTIFICATION,
    TQ_EVOBJ_COUNT
};

// The record behind an event handle, zero-filled when made: every member
// not set is zero.
typedef struct TQ_EVENT {
    uint32_t code;
    RKMM_HANDLE objects[TQ_EVOBJ_COUNT]; // conference, message, file, contact, history file, chat, notification
    RKMM_HANDLE certificate;             // TQ_EVENT_CERTIFICATE block
    char *sourceDn;                      // DN of the user who caused a server event
    uint16_t reason;                     // removal reason (event 132)
    RKF_FIELD *attribute;                // only the first record is read
    uint32_t flags;                      // change flags (event 137)
    uint32_t time;                       // seconds since 1970 when made
    std::atomic<uint16_t> references;    // 1 when made
} TQ_EVENT;

// The memory block of a server certificate: its length and a copy of the
// DER bytes with a zero byte after them.
typedef struct TQ_EVENT_CERTIFICATE {
    uint32_t length;
    uint8_t *der;
} TQ_EVENT_CERTIFICATE;

// How an event takes and gives back a reference on an object of one kind.
// The module that owns the kind installs its functions at engine start;
// until one does, a handle of that kind is kept without a reference.
typedef TQRESULT (*TQ_OBJECT_ADDREF)(RKMM_HANDLE object);
typedef void (*TQ_OBJECT_RELEASE)(RKMM_HANDLE *object);
void tqEventSetObjectRefs(TQ_EVENT_OBJECT kind, TQ_OBJECT_ADDREF addRef, TQ_OBJECT_RELEASE release);
TQRESULT tqEventObjectAddRef(TQ_EVENT_OBJECT kind, RKMM_HANDLE object);
void tqEventObjectRelease(TQ_EVENT_OBJECT kind, RKMM_HANDLE *object);

// Makes an event with one reference and the code; with `stamp` set the
// time is the engine clock's. On success the event is locked and *record
// points at it until the raiser unlocks the handle.
TQRESULT tqEventCreate(uint32_t code, int stamp, RKMM_HANDLE *event, TQ_EVENT **record);
// Setters for the raisers, on a locked record whose member is still unset.
// The event takes a new reference on the object.
TQRESULT tqEventSetObject(TQ_EVENT *record, TQ_EVENT_OBJECT kind, RKMM_HANDLE object);
// Copies the UTF-8 source DN.
TQRESULT tqEventSetSource(TQ_EVENT *record, const char *dn);
// Copies the DER bytes of a server certificate into a certificate block.
TQRESULT tqEventSetCertificate(TQ_EVENT *record, const uint8_t *der, uint32_t length);

// A new event with one reference that copies the code, source DN, time,
// object references and attribute list (not reason, flags, certificate).
// On error nothing is made and *copy stays 0.
TQRESULT tqEventDuplicate(RKMM_HANDLE event, RKMM_HANDLE *copy);

// Hands an unlocked event to the user's event callback with its callback
// data, while the user's handle stays locked, then gives back the raiser's
// reference (*event becomes 0). The callback's answer, or 0 when the user
// has no callback.
int tqEventRaise(RKMM_HANDLE user, RKMM_HANDLE *event);
// Whether the calling thread is inside an event callback raised for this
// user (at any depth): the user must not be freed from there.
bool tqEventInCallbackOf(RKMM_HANDLE user);

#endif
