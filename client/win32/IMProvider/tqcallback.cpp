// The engine event callback: the objects of each event code, made in the
// order the code lists them, every getter's result recorded as the last
// error; a failing getter fires nothing and its code goes back to the
// engine. The objects are owned by the user of the session (CTQOwned).
#include "tqcallback.h"

#include <vector>

#include "tqattribute.h"
#include "tqchat.h"
#include "tqconference.h"
#include "tqcontact.h"
#include "tqconvert.h"
#include "tqfiletransfer.h"
#include "tqhistory.h"
#include "tqmessage.h"
#include "tqnotification.h"
#include "tqproverror.h"
#include "tqprovider.h"
#include "tqsslcert.h"
#include "tquser.h"

namespace {

// Turns one engine event into a call on the provider's event methods. ProviderEventCallback
// filters the event and has CallbackScope look after the hold on the user, then Dispatch picks the
// steps for the event code. EventReader runs those steps and leaves what it reads in one
// EventObjects, which the lambdas given to FireEvent pass on. The steps share that structure, so
// one that works from a message or file handle has to come after the step that stored the handle.
// A step that returns a code other than 0 normally ends the event before anything is fired.
const int kNoSuchObject = 0xD118;
const int kHistoryNotWritten = 0xD107;
// Also the answer when a certificate object refuses its data, and for a C++ exception caught in
// ProviderEventCallback.
const int kOutOfMemory = 0xD102;
const int kCancel = -1;
// Counted in wchar_t, with the last place kept for the terminator, so at most 255 characters of a
// value are used.
const uint32_t kAttributeSize = 256;
const uint32_t kOldNameSize = 66;

// The depth of engine callbacks on this thread.
thread_local int t_callbackDepth = 0;

// The objects of one event, released when the callback returns (the sinks
// hold their own references when they keep them).
struct EventObjects {
    CComPtr<ITQContact> contact;
    CComPtr<ITQConference> conference;
    CComPtr<ITQReceiveInstantMessage> message;
    CComPtr<ITQFileTransfer> file;
    CComPtr<ITQChat> chat;
    CComPtr<ITQHistoryFile> historyFile;
    CComPtr<ITQNotification> notification;
    CComPtr<ITQAttribute> attribute;
    CComPtr<ITQSSLCertificate> certificate;
    // Plain copies of the handles behind `message` and `file`, kept only so that the conference
    // can be asked for through them. The wrapper objects own the handles, so nothing here releases
    // them.
    RKMM_HANDLE messageHandle = 0;
    RKMM_HANDLE fileHandle = 0;
    // Stays 0 when the event's seconds cannot be converted to a DATE.
    DATE time = 0;
    uint16_t reason = 0;
    uint32_t flags = 0;
    std::wstring oldName;
};

using HandleGetter = int(TQAPI *)(RKMM_HANDLE, RKMM_HANDLE *);

// Reads one part of an event per method into the shared EventObjects. The reading methods take no
// arguments and return the engine's code, 0 for success, so that Dispatch can list them as member
// pointers and run them in a loop.
class EventReader {
public:
    EventReader(RKMM_HANDLE event, IUnknown *owner, EventObjects &o) : m_event(event), m_owner(owner), m_o(o) {}

    int Contact() { return Take<CTQContact>(&TQGetEventContact, m_event, m_o.contact); }
    int Conference() { return Take<CTQConference>(&TQGetEventConference, m_event, m_o.conference); }
    int Message()
    {
        return Take<CTQReceiveInstantMessage>(&TQGetEventMessage, m_event, m_o.message, &m_o.messageHandle);
    }
    // Asks the message, not the event, for its conference, so Message() must have run first: until
    // then messageHandle is 0. It fills the same slot as Conference(), and an event uses one or
    // the other.
    int MessageConference() { return Take<CTQConference>(&TQGetMessageConference, m_o.messageHandle, m_o.conference); }
    int File() { return Take<CTQFileTransfer>(&TQGetEventFile, m_event, m_o.file, &m_o.fileHandle); }
    int FileConference() { return Take<CTQConference>(&TQGetFileConference, m_o.fileHandle, m_o.conference); }
    int Chat() { return Take<CTQChat>(&TQGetEventChat, m_event, m_o.chat); }
    int HistoryFile() { return Take<CTQHistoryFile>(&TQGetEventHistoryFile, m_event, m_o.historyFile); }
    int Notification() { return Take<CTQNotification>(&TQGetEventNotification, m_event, m_o.notification); }
    int Time()
    {
        uint32_t seconds = 0;
        int rc = TQGetEventGMT(m_event, &seconds);
        MapEngineError(rc);
        // A time that cannot be converted does not stop the event: the DATE is set to 0 and the
        // engine's success code is still returned.
        if (!rc && FAILED(GmtSecondsToDate(seconds, &m_o.time)))
            m_o.time = 0;
        return rc;
    }
    int Reason()
    {
        int rc = TQGetEventReason(m_event, &m_o.reason);
        MapEngineError(rc);
        return rc;
    }
    int Flags()
    {
        int rc = TQGetEventFlags(m_event, &m_o.flags);
        MapEngineError(rc);
        return rc;
    }
    int OldChatName()
    {
        wchar_t name[kOldNameSize] = {};
        int rc = TQGetEventOldChatName(m_event, name, kOldNameSize);
        MapEngineError(rc);
        // The length is bounded by the buffer, so a name that fills all 66 places without a
        // terminator is still read within bounds.
        if (!rc)
            m_o.oldName.assign(name, wcsnlen(name, kOldNameSize));
        return rc;
    }
    int Attribute();
    int Certificate();

private:
    // The handle `get` gives for `from`, wrapped for the owner; the getter's
    // result is recorded and a failure returned (the handle, should it have
    // one, goes back). A 0 handle leaves the object null. `held`, when
    // given, keeps the handle of the object made (0 when none was).
    template <class T, class Itf>
    int Take(HandleGetter get, RKMM_HANDLE from, CComPtr<Itf> &out, RKMM_HANDLE *held = nullptr)
    {
        RKMM_HANDLE handle = 0;
        const int rc = get(from, &handle);
        MapEngineError(rc);
        if (rc) {
            T::ReleaseHandle(handle);
        } else if (handle) {
            // Passing &out.p gives the new reference straight to the smart pointer without
            // releasing an earlier one. Each slot must therefore be filled at most once per event,
            // as the cases in Dispatch do.
            tqWrapperCreate<T>(handle, &out.p, m_owner);
        }
        if (held)
            *held = out ? handle : 0;
        return rc;
    }

    RKMM_HANDLE m_event;
    IUnknown *m_owner;
    // A reference to the structure in Dispatch, which is declared before the reader and so
    // outlives it.
    EventObjects &m_o;
};

TQAttributeType AttributeType(uint16_t type)
{
    switch (type) {
    case 1: return TQAttrDisplayName;
    case 2: return TQAttrDescription;
    case 3: return TQAttrChatOwnerDN;
    case 4: return TQAttrAlwaysArchive;
    case 5: return TQAttrMaxUsers;
    case 6: return TQAttrChatRights;
    default: return TQAttrNone;
    }
}

// The engine's operation codes follow no order that could be computed: 5 is create, 6 is update
// and 2 is delete. Any other code becomes TQOpNone and the event still goes on.
TQOperation AttributeOperation(uint8_t operation)
{
    switch (operation) {
    case 5: return TQOpCreate;
    case 6: return TQOpUpdate;
    case 2: return TQOpDelete;
    default: return TQOpNone;
    }
}

int EventReader::Attribute()
{
    uint16_t type = 0;
    uint8_t operation = 0;
    wchar_t value[kAttributeSize] = {};
    int rc = TQGetEventAttribute(m_event, &type, &operation, value, kAttributeSize);
    MapEngineError(rc);
    if (rc)
        return rc;
    CComObject<CTQAttribute> *attribute = nullptr;
    if (FAILED(CComObject<CTQAttribute>::CreateInstance(&attribute)))
        return kOutOfMemory;
    m_o.attribute.Attach(attribute);
    attribute->SetType(AttributeType(type));
    attribute->SetOperation(AttributeOperation(operation));
    // CComBSTR reads up to a terminator, so one is forced into the last place. A value that filled
    // all 256 places loses its last character instead of being read past the buffer.
    value[kAttributeSize - 1] = 0;
    CComBSTR text(value);
    attribute->SetValue(text);
    return 0;
}

// Asks the engine twice: first with no buffer to learn the size, then with a buffer of that size
// to get the bytes. Each result is recorded and checked separately.
int EventReader::Certificate()
{
    uint32_t size = 0;
    int rc = TQGetEventCertificate(m_event, &size, nullptr);
    MapEngineError(rc);
    if (rc)
        return rc;
    // At least one byte is allocated because data() of an empty vector may be null, and a null
    // buffer is what the first call uses to ask for the size alone.
    std::vector<BYTE> bytes(size ? size : 1);
    rc = TQGetEventCertificate(m_event, &size, bytes.data());
    MapEngineError(rc);
    if (rc)
        return rc;
    CComObject<CTQSSLCertificate> *certificate = nullptr;
    if (FAILED(CComObject<CTQSSLCertificate>::CreateInstance(&certificate)))
        return kOutOfMemory;
    m_o.certificate.Attach(certificate);
    // The record only points into `bytes`, which is freed when this method returns. The size is
    // the one left by the second call.
    TQSSLCertificate record = {bytes.data(), size};
    return SUCCEEDED(certificate->SetCertificate(&record)) ? 0 : kOutOfMemory;
}

TQConferenceRemovalReason RemovalReason(uint16_t reason)
{
    switch (reason) {
    case 1: return TQConferenceDeleted;
    case 2: return TQRightsChanged;
    case 3: return TQByModerator;
    default: return TQConfRemovalNone;
    }
}

// The engine's value is treated as a number from 1 to 4, not as a mask, and becomes a single bit.
// For example, 3 gives 4, not the combination of 1 and 2; 0 or anything above 4 gives 0.
TQUserSettingsChangeType SettingsChanges(uint32_t flags)
{
    switch (flags) {
    case 1: return (TQUserSettingsChangeType)1;
    case 2: return (TQUserSettingsChangeType)2;
    case 3: return (TQUserSettingsChangeType)4;
    case 4: return (TQUserSettingsChangeType)8;
    default: return (TQUserSettingsChangeType)0;
    }
}

// Makes the objects of event `code` and fires it; the callback's answer.
int Dispatch(CTQUser *user, RKMM_HANDLE event, uint16_t code)
{
    EventObjects o;
    EventReader read(event, user->GetUnknown(), o);
    int rc = 0;
    // Each step in order; the first failure ends the event.
    auto steps = [&rc](std::initializer_list<int (EventReader::*)()> list, EventReader &r) {
        // Stops at the first failing step and leaves its code in the captured `rc`, which is why
        // the cases can return `rc` as soon as this gives false.
        for (auto step : list)
            if ((rc = (r.*step)()) != 0)
                return false;
        return true;
    };
    using R = EventReader;
    typedef CTQIMProvider P;
    typedef ITQUser U;
    switch (code) {
    case 102:
    case 112:
    case 113:
        if (!steps({&R::Contact, &R::Conference}, read))
            return rc;
        // The value FireEvent returns is dropped here, as in most cases: the engine gets 0
        // whatever the client answered. Only codes 120, 126 and 135 turn the client's answer into
        // one for the engine.
        user->FireEvent([&](P *p, U *) {
            return code == 102   ? p->Fire_MessageUndeliverable(o.conference, o.contact)
                   : code == 112 ? p->Fire_StartedTyping(o.conference, o.contact)
                                 : p->Fire_StoppedTyping(o.conference, o.contact);
        });
        return 0;
    case 103:
        if (!steps({&R::Contact}, read))
            return rc;
        user->FireEvent([&](P *p, U *u) { return p->Fire_PresenceChanged(u, o.contact); });
        return 0;
    case 105:
        // Failures here are ignored: the conference closes all the same.
        read.Conference();
        read.Contact();
        user->FireEvent([&](P *p, U *u) { return p->Fire_ConferenceClosed(u, o.conference, o.contact); });
        return 0;
    case 106:
    case 107:
    case 118:
    case 119:
        if (!steps({&R::Contact, &R::Conference, &R::Time}, read))
            return rc;
        user->FireEvent([&](P *p, U *) {
            return code == 106   ? p->Fire_ParticipantJoinedConference(o.conference, o.contact, o.time)
                   : code == 107 ? p->Fire_ParticipantLeftConference(o.conference, o.contact, o.time)
                   : code == 118 ? p->Fire_InvitationNotify(o.conference, o.contact, o.time)
                                 : p->Fire_InvitationRejected(o.conference, o.contact, o.time);
        });
        return 0;
    case 108:
        if (!steps({&R::Message, &R::MessageConference}, read))
            return rc;
        user->FireEvent([&](P *p, U *u) { return p->Fire_MessageReceived(u, o.conference, o.message); });
        return 0;
    case 109:
        if (!steps({&R::File, &R::FileConference, &R::Time}, read))
            return rc;
        user->FireEvent([&](P *p, U *u) { return p->Fire_FileReceived(u, o.conference, o.file, o.time); });
        return 0;
    case 114:
        user->FireUserDisconnected(TQDiscStation);
        return 0;
    case 115:
        // The mark is set before the event is fired, so the provider is already marked as
        // disconnected when the client hears of it.
        user->MarkProviderDisconnected(true);
        user->FireUserDisconnected(TQDiscUnknown);
        return 0;
    case 117:
        if (!steps({&R::Contact, &R::Message}, read))
            return rc;
        // An invitation may come without a message. With one, the conference is taken from the
        // message handle; without one, messageHandle is 0 and the event itself is asked. The time
        // is read last, and only if the conference step succeeded.
        if ((rc = o.message ? read.MessageConference() : read.Conference()) != 0 || (rc = read.Time()) != 0)
            return rc;
        user->FireEvent([&](P *p, U *) {
            return p->Fire_ConversationInvitation(o.conference, o.message, o.contact, o.time);
        });
        return 0;
    case 120:
        // Here the client's answer decides: a value other than 0 gives the engine 0, and 0 gives
        // it kCancel.
        return user->FireEvent([](P *p, U *) { return p->Fire_ServerConnected(); }, 1) ? 0 : kCancel;
    case 121:
        if (!steps({&R::Message, &R::MessageConference, &R::Time}, read))
            return rc;
        user->FireEvent([&](P *p, U *u) { return p->Fire_AutoReplyReceived(u, o.conference, o.message, o.time); });
        return 0;
    case 122:
    case 123:
        if (!steps({&R::Message}, read))
            return rc;
        user->FireEvent([&](P *p, U *u) {
            return code == 122 ? p->Fire_BroadcastReceived(u, o.message) : p->Fire_SystemBroadcastReceived(u, o.message);
        });
        return 0;
    case 125:
    case 126:
    case 127: {
        if (!steps({&R::HistoryFile}, read))
            return rc;
        LONG answer = user->FireEvent([&](P *p, U *) {
            return code == 125   ? p->Fire_HistoryAddString(o.historyFile)
                   : code == 126 ? p->Fire_HistoryWriteFile(o.historyFile)
                                 : p->Fire_HistoryLoadFile(o.historyFile);
        });
        // Only the write request, 126, reports back. An answer of -1 there becomes
        // kHistoryNotWritten, while 0 or more gives 0; for 125 and 127 the answer is ignored.
        return code == 126 && answer < 0 ? kHistoryNotWritten : 0;
    }
    case 128:
        if (!steps({&R::Conference, &R::Attribute}, read))
            return rc;
        user->FireEvent([&](P *p, U *) { return p->Fire_ConferenceUpdate(o.conference, o.attribute); });
        return 0;
    case 129:
        if (!steps({&R::Conference}, read))
            return rc;
        user->FireEvent([&](P *p, U *) { return p->Fire_ConferenceTopic(o.conference); });
        return 0;
    case 130:
        read.Conference(); // ignored
        if (!steps({&R::Chat}, read))
            return rc;
        read.OldChatName(); // a failure leaves the name empty
        user->FireEvent([&](P *p, U *) { return p->Fire_ChatName(o.conference, o.chat, o.oldName.c_str()); });
        return 0;
    case 131:
        if (!steps({&R::Conference, &R::Contact}, read))
            return rc;
        user->FireEvent([&](P *p, U *) { return p->Fire_ConferenceRights(o.conference, o.contact); });
        return 0;
    case 132:
        if (!steps({&R::Message, &R::Conference, &R::Contact, &R::Reason}, read))
            return rc;
        user->FireEvent([&](P *p, U *) {
            return p->Fire_ConferenceRemoval(o.conference, o.contact, o.message, RemovalReason(o.reason));
        });
        return 0;
    case 133: {
        // A conference or owner the engine no longer finds is fired as null,
        // and the engine hears of it.
        int tolerated = 0;
        // The failed step has made no object, so the conference is fired as null. If the contact
        // is then found, the event is still fired and the engine gets 0xD118 back.
        if ((rc = read.Conference()) == kNoSuchObject)
            tolerated = rc;
        else if (rc)
            return rc;
        // The room itself is not optional: even kNoSuchObject ends the event here, unlike for the
        // conference and the contact.
        if ((rc = read.Chat()) != 0)
            return rc;
        if ((rc = read.Contact()) == kNoSuchObject)
            tolerated = rc;
        else if (rc)
            return rc;
        user->FireEvent([&](P *p, U *) { return p->Fire_ChatOwner(o.conference, o.chat, o.contact); });
        return tolerated;
    }
    case 134:
        if (!steps({&R::Time, &R::Notification, &R::Message}, read))
            return rc;
        user->FireEvent([&](P *p, U *u) {
            return p->Fire_NotificationReceived(u, o.notification, o.message, o.time);
        });
        return 0;
    case 135:
        if (!steps({&R::Certificate}, read))
            return rc;
        return user->FireEvent([&](P *p, U *) { return p->Fire_VerifyServerCertificate(o.certificate); }) ? 0
                                                                                                             : kCancel;
    case 137:
        if (!steps({&R::Flags}, read))
            return rc;
        user->FireEvent([&](P *p, U *u) { return p->Fire_UserSettingsChanged(u, SettingsChanges(o.flags)); });
        return 0;
    case 138:
    case 139:
    case 140:
    case 141: {
        if (!steps({&R::File, &R::Time}, read))
            return rc;
        // Turns four consecutive codes into single bits: 138 gives 1, 139 gives 2, 140 gives 4 and
        // 141 gives 8. A new code added to this case has to keep that spacing.
        const TQFileProgressType kind = (TQFileProgressType)(1 << (code - 138));
        user->FireEvent([&](P *p, U *u) { return p->Fire_FileProgress(u, o.file, kind, o.time); });
        return 0;
    }
    // These codes lie within the accepted range but fire nothing, and the engine is told 0.
    default: // 104, 110, 111, 116, 124, 136
        return 0;
    }
}

// The user is held and the thread marked for the length of the callback; the
// hold goes while the mark is still set, so that a final release it causes
// finishes on another thread.
class CallbackScope {
public:
    // Takes over the reference that Hold() already gave and adds none of its own. The user passed
    // in must be held, since the destructor releases it once.
    explicit CallbackScope(CTQUser *user) : m_user(user) { ++t_callbackDepth; }
    ~CallbackScope()
    {
        static_cast<ITQUser *>(m_user)->Release();
        --t_callbackDepth;
    }
    // A copy would release the user and lower the depth a second time.
    CallbackScope(const CallbackScope &) = delete;
    CallbackScope &operator=(const CallbackScope &) = delete;

private:
    CTQUser *m_user;
};

} // namespace

// A depth is kept rather than a flag, so that when callbacks nest, the return of the inner one (2
// to 1) still leaves the thread marked. The count is per thread, so other threads are not
// affected.
bool tqInEngineCallback()
{
    return t_callbackDepth > 0;
}

int TQCALLBACK ProviderEventCallback(RKMM_HANDLE event, uint32_t code, uintptr_t data)
{
    // The user only while it lives: one whose last reference has gone is
    // neither revived nor reached.
    CTQEventContext *context = reinterpret_cast<CTQEventContext *>(data);
    CTQUser *user = context ? context->Hold() : nullptr;
    if (!user)
        return 0;
    // Made before the checks below, so that every return from here on, and an exception too, gives
    // back the hold.
    CallbackScope scope(user);
    if (user->IsLoggingOut())
        return 0;
    // Only the low 16 bits select the event: 0x10067 is handled as 0x67, which is 103.
    const uint16_t shortCode = (uint16_t)code;
    if (shortCode < 102 || shortCode > 141)
        return 0;
    // No C++ exception may unwind into the engine, for instance a failed allocation of the
    // certificate buffer or the old name. Each one is turned into an engine code here.
    try {
        return Dispatch(user, event, shortCode);
    } catch (...) {
        return kOutOfMemory;
    }
}
