// The provider's event source: the connection point of _ITQIMProviderEvents
// and one fire routine per method the provider fires. Each routine takes
// the table of sinks as it stands (a snapshot taken under the table's lock,
// with a reference held on every sink) and calls the sinks outside the lock,
// in table order, on the calling thread. Objects travel as VT_UNKNOWN held
// by the argument array for the call, numbers as VT_I4, times as VT_R8
// holding a DATE, the one text as VT_BSTR.
#ifndef TQPROVEVENTS_H
#define TQPROVEVENTS_H

#include <initializer_list>
#include <vector>

#include "tqatl.h"
#include "tqcontract.h"

// How the sinks' answers (the 32-bit value of the result VARIANT) are read.
enum TqFireRule {
    // Every sink is called; the answer is the last sink's value, 0 without
    // sinks.
    TqFireAll,
    // ServerConnected: each result starts at 1; a sink that leaves 0 stops
    // the loop and the answer is 0; else 1.
    TqFireWhileNonZero,
    // VerifyServerCertificate: each result starts at 0; the first sink that
    // leaves it non-zero ends the loop with 1; else 0.
    TqFireUntilNonZero,
};

// Calls Invoke(dispid) on every sink of `sinks` (empty entries skipped) with
// `args` in the order of the method's parameters. A failing Invoke does not
// stop the others. Out of memory while the arguments are built: no call and
// the answer 0.
LONG tqFireEvent(const std::vector<CComPtr<IUnknown>> &sinks, DISPID dispid, std::initializer_list<CComVariant> args,
                 TqFireRule rule = TqFireAll);

// Argument makers: the list holds the references and texts for the call.
inline CComVariant tqEventObject(IUnknown *object)
{
    return CComVariant(object);
}
inline CComVariant tqEventNumber(LONG value)
{
    return CComVariant(value);
}
inline CComVariant tqEventTime(DATE time)
{
    return CComVariant(static_cast<double>(time));
}
inline CComVariant tqEventText(const wchar_t *text)
{
    return CComVariant(text ? text : L"");
}

template <class T> class CProxy_ITQIMProviderEvents : public IConnectionPointImpl<T, &DIID__ITQIMProviderEvents> {
public:
    LONG Fire_UserDisconnected(ITQUser *user, TQDisconnectReason reason)
    {
        return Fire(1, {tqEventObject(user), tqEventNumber(reason)});
    }
    LONG Fire_MessageReceived(ITQUser *user, ITQConference *conference, ITQReceiveInstantMessage *message)
    {
        return Fire(2, {tqEventObject(user), tqEventObject(conference), tqEventObject(message)});
    }
    LONG Fire_PresenceChanged(ITQUser *user, ITQContact *contact)
    {
        return Fire(3, {tqEventObject(user), tqEventObject(contact)});
    }
    LONG Fire_ConferenceClosed(ITQUser *user, ITQConference *conference, ITQContact *contact)
    {
        return Fire(5, {tqEventObject(user), tqEventObject(conference), tqEventObject(contact)});
    }
    LONG Fire_ParticipantJoinedConference(ITQConference *conference, ITQContact *contact, DATE time)
    {
        return Fire(6, {tqEventObject(conference), tqEventObject(contact), tqEventTime(time)});
    }
    LONG Fire_ParticipantLeftConference(ITQConference *conference, ITQContact *contact, DATE time)
    {
        return Fire(7, {tqEventObject(conference), tqEventObject(contact), tqEventTime(time)});
    }
    LONG Fire_StartedTyping(ITQConference *conference, ITQContact *contact)
    {
        return Fire(9, {tqEventObject(conference), tqEventObject(contact)});
    }
    LONG Fire_StoppedTyping(ITQConference *conference, ITQContact *contact)
    {
        return Fire(10, {tqEventObject(conference), tqEventObject(contact)});
    }
    LONG Fire_FileReceived(ITQUser *user, ITQConference *conference, ITQFileTransfer *file, DATE time)
    {
        return Fire(11, {tqEventObject(user), tqEventObject(conference), tqEventObject(file), tqEventTime(time)});
    }
    LONG Fire_ConversationInvitation(ITQConference *conference, ITQReceiveInstantMessage *message,
                                     ITQContact *contact, DATE time)
    {
        return Fire(12,
                    {tqEventObject(conference), tqEventObject(message), tqEventObject(contact), tqEventTime(time)});
    }
    LONG Fire_InvitationNotify(ITQConference *conference, ITQContact *contact, DATE time)
    {
        return Fire(13, {tqEventObject(conference), tqEventObject(contact), tqEventTime(time)});
    }
    LONG Fire_InvitationRejected(ITQConference *conference, ITQContact *contact, DATE time)
    {
        return Fire(14, {tqEventObject(conference), tqEventObject(contact), tqEventTime(time)});
    }
    LONG Fire_ServerConnected() { return Fire(15, {}, TqFireWhileNonZero); }
    LONG Fire_AutoReplyReceived(ITQUser *user, ITQConference *conference, ITQReceiveInstantMessage *message,
                                DATE time)
    {
        return Fire(16,
                    {tqEventObject(user), tqEventObject(conference), tqEventObject(message), tqEventTime(time)});
    }
    LONG Fire_MessageUndeliverable(ITQConference *conference, ITQContact *contact)
    {
        return Fire(17, {tqEventObject(conference), tqEventObject(contact)});
    }
    LONG Fire_BroadcastReceived(ITQUser *user, ITQReceiveInstantMessage *message)
    {
        return Fire(18, {tqEventObject(user), tqEventObject(message)});
    }
    LONG Fire_SystemBroadcastReceived(ITQUser *user, ITQReceiveInstantMessage *message)
    {
        return Fire(19, {tqEventObject(user), tqEventObject(message)});
    }
    LONG Fire_HistoryAddString(ITQHistoryFile *file) { return Fire(20, {tqEventObject(file)}); }
    LONG Fire_HistoryWriteFile(ITQHistoryFile *file) { return Fire(21, {tqEventObject(file)}); }
    LONG Fire_HistoryLoadFile(ITQHistoryFile *file) { return Fire(22, {tqEventObject(file)}); }
    LONG Fire_ConferenceTopic(ITQConference *conference) { return Fire(23, {tqEventObject(conference)}); }
    LONG Fire_ConferenceRights(ITQConference *conference, ITQContact *contact)
    {
        return Fire(24, {tqEventObject(conference), tqEventObject(contact)});
    }
    LONG Fire_ConferenceUpdate(ITQConference *conference, ITQAttribute *attribute)
    {
        return Fire(25, {tqEventObject(conference), tqEventObject(attribute)});
    }
    LONG Fire_ConferenceRemoval(ITQConference *conference, ITQContact *contact, ITQReceiveInstantMessage *message,
                                TQConferenceRemovalReason reason)
    {
        return Fire(27, {tqEventObject(conference), tqEventObject(contact), tqEventObject(message),
                         tqEventNumber(reason)});
    }
    LONG Fire_ChatName(ITQConference *conference, ITQChat *chat, const wchar_t *oldName)
    {
        return Fire(28, {tqEventObject(conference), tqEventObject(chat), tqEventText(oldName)});
    }
    LONG Fire_ChatOwner(ITQConference *conference, ITQChat *chat, ITQContact *contact)
    {
        return Fire(29, {tqEventObject(conference), tqEventObject(chat), tqEventObject(contact)});
    }
    LONG Fire_NotificationReceived(ITQUser *user, ITQNotification *notification, ITQReceiveInstantMessage *message,
                                   DATE time)
    {
        return Fire(30, {tqEventObject(user), tqEventObject(notification), tqEventObject(message),
                         tqEventTime(time)});
    }
    LONG Fire_UserSettingsChanged(ITQUser *user, TQUserSettingsChangeType changes)
    {
        return Fire(31, {tqEventObject(user), tqEventNumber(changes)});
    }
    LONG Fire_VerifyServerCertificate(ITQSSLCertificate *certificate)
    {
        return Fire(32, {tqEventObject(certificate)}, TqFireUntilNonZero);
    }
    LONG Fire_FileProgress(ITQUser *user, ITQFileTransfer *file, TQFileProgressType kind, DATE time)
    {
        return Fire(33, {tqEventObject(user), tqEventObject(file), tqEventNumber(kind), tqEventTime(time)});
    }

private:
    LONG Fire(DISPID dispid, std::initializer_list<CComVariant> args, TqFireRule rule = TqFireAll)
    {
        std::vector<CComPtr<IUnknown>> sinks;
        try {
            sinks = this->GetSinks();
        } catch (...) {
            // Out of memory: nobody is called; the arguments still go back.
        }
        return tqFireEvent(sinks, dispid, args, rule);
    }
};

#endif
