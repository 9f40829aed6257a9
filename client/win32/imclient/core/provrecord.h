// The client event record: what the event sink (msgevents.h) hands to the
// main window with each provider event, and the private window messages
// that carry it. The sink fills a new record on the thread that raised the
// event and posts it by the id of a posted payload (util/postpayload.h);
// the receiving window takes it by that id and frees it with
// DestroyProviderEventRecord on every path (TakeProviderEventRecord does
// that at the end of the handler's scope). The certificate question is
// sent, not posted, and lends the certificate (certquestion.h).
//
// Each interface field holds one reference of its own, so the objects stay
// alive however long the message waits in the queue.
#ifndef PROVRECORD_H
#define PROVRECORD_H

#include <windows.h>
#include <comdef.h>

#include <memory>

#include "tqatlptr.h"
#include "tqcontract.h"
#include "util/postpayload.h"

struct ProviderEventRecord {
    _bstr_t oldName;                              // ChatName: the room's previous name
    DATE time = 0;                                // event time
    CComPtr<ITQUser> user;                        // the signed-in user the event belongs to
    CComPtr<ITQAttribute> attribute;              // changed conference attribute
    CComPtr<ITQChat> chat;
    CComPtr<ITQContact> contact;
    CComPtr<ITQConference> conference;
    CComPtr<ITQNotification> notification;        // web-meeting notification
    CComPtr<ITQFileTransfer> file;
    CComPtr<ITQReceiveInstantMessage> message;    // may be null for an invitation
    long reason = 0;                              // TQConferenceRemovalReason
    long flags = 0;                               // change flags of the user settings
    long kind = 0;                                // file-progress kind (1, 2, 4 or 8)
    long error = 0;                               // TQErrorCode of the error event
};

// The provider-event messages: WM_USER plus an offset. wParam is 0 except
// for a disconnect (the TQDisconnectReason); lParam is the record's id.
enum ProviderEventMessage : UINT {
    WM_PROV_AUTOREPLY = WM_USER + 3,               // 1027
    WM_PROV_MESSAGE = WM_USER + 5,                 // 1029
    WM_PROV_DISCONNECTED = WM_USER + 7,            // 1031
    WM_PROV_PRESENCE = WM_USER + 8,                // 1032
    WM_PROV_CONTACTS = WM_USER + 9,                // 1033
    WM_PROV_ERROR = WM_USER + 14,                  // 1038
    WM_PROV_STARTEDTYPING = WM_USER + 23,          // 1047
    WM_PROV_STOPPEDTYPING = WM_USER + 24,          // 1048
    WM_PROV_FILERECEIVED = WM_USER + 35,           // 1059
    WM_PROV_PARTICIPANTLEFT = WM_USER + 37,        // 1061
    WM_PROV_PARTICIPANTJOINED = WM_USER + 38,      // 1062
    WM_PROV_INVITATION = WM_USER + 39,             // 1063
    WM_PROV_INVITATIONNOTIFY = WM_USER + 40,       // 1064
    WM_PROV_INVITATIONREJECTED = WM_USER + 41,     // 1065
    WM_PROV_UNDELIVERABLE = WM_USER + 42,          // 1066
    WM_PROV_CONFERENCECLOSED = WM_USER + 44,       // 1068
    WM_PROV_BROADCAST = WM_USER + 57,              // 1081
    WM_PROV_SYSBROADCAST = WM_USER + 58,           // 1082
    WM_PROV_TOPIC = WM_USER + 63,                  // 1087
    WM_PROV_RIGHTS = WM_USER + 64,                 // 1088
    WM_PROV_CONFERENCEUPDATE = WM_USER + 65,       // 1089
    WM_PROV_REMOVAL = WM_USER + 67,                // 1091
    WM_PROV_CHATNAME = WM_USER + 69,               // 1093
    WM_PROV_CHATOWNER = WM_USER + 71,              // 1095
    WM_PROV_NOTIFICATION = WM_USER + 77,           // 1101
    WM_PROV_SETTINGSCHANGED = WM_USER + 80,        // 1104
    WM_PROV_VERIFYCERTIFICATE = WM_USER + 81,      // 1105, sent with the certificate and answered
    WM_PROV_FILEPROGRESS = WM_USER + 83,           // 1107
};

// A new record with every field empty; raises E_OUTOFMEMORY.
ProviderEventRecord *NewProviderEventRecord();
// Releases every interface held, frees the texts and the record; null is
// allowed.
void DestroyProviderEventRecord(ProviderEventRecord *record);

struct ProviderEventRecordDeleter {
    void operator()(ProviderEventRecord *record) const { DestroyProviderEventRecord(record); }
};
typedef std::unique_ptr<ProviderEventRecord, ProviderEventRecordDeleter> ProviderEventRecordPtr;

// Files the record for `window`; the lParam that names it.
LPARAM FileProviderEventRecord(HWND window, ProviderEventRecordPtr record);
// Posts the record to `window` with its id in lParam; a record that cannot
// be posted is destroyed. False then.
bool PostProviderEventRecord(HWND window, UINT message, WPARAM wParam, ProviderEventRecordPtr record);

// A receiver's hold on the record of a posted message (the id in its
// lParam); null for a value that names no record of the client's own posts.
// The record is destroyed when the holder goes out of scope.
inline ProviderEventRecordPtr TakeProviderEventRecord(LPARAM lParam)
{
    return ProviderEventRecordPtr(static_cast<ProviderEventRecord *>(TakePostedPayload(PostedEventRecord, lParam)));
}

#endif
