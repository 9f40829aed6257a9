// The events of the client's automation interface (_ITQClientEvents), fired
// to the sinks connected to the running automation object.
//
// The automation object derives from CProxy_ITQClientEvents<itself>, its
// connection point with one fire routine per event, and stores itself in
// g_clientApiEvents while it lives. The main window calls the firing
// functions of g_clientApiEvents, the conversation and the broadcast
// windows those of its link (core/apieventslink.h); they turn provider
// objects into the texts the events carry. With no automation object every
// firing function returns at once.
//
// A fire routine calls every connected sink in connection order, on the
// calling thread (the GUI thread), with the arguments last first, numbers
// as VT_I4 and texts as VT_BSTR copies; a failing sink stops no other.
#ifndef CLIENTAPIEVENTS_H
#define CLIENTAPIEVENTS_H

#include <windows.h>
#include <comdef.h>

#include <vector>

#include "TQClient.h"
#include "core/apieventslink.h"
#include "tqatl.h"
#include "tqcontract.h"

// The fire routines, over the sinks a connection point gives.
class ClientEventsProxy {
public:
    virtual ~ClientEventsProxy() {}

    void Fire_LoggedIn();
    void Fire_LoggedOut();
    void Fire_ShuttingDown();
    void Fire_MessageReceived(long convId, long msgId);
    void Fire_MessageSending(long convId);
    void Fire_ContactPresenceChanged(const _bstr_t &dn);
    void Fire_PresenceChanged();
    void Fire_ConversationClosed(long convId);
    void Fire_ParticipantJoinedConversation(long convId, const _bstr_t &dn);
    void Fire_ParticipantLeftConversation(long convId, const _bstr_t &dn);
    void Fire_ConversationInvitation(const _bstr_t &dn, const _bstr_t &message);
    void Fire_InvitationNotify(long convId, const _bstr_t &dn);
    void Fire_MessageUndeliverable(const _bstr_t &dn);
    void Fire_BroadcastSending(long convId);
    void Fire_BroadcastReceived(long msgId);

protected:
    // The connected sinks in connection order, empty slots as null.
    virtual std::vector<CComPtr<IUnknown>> ClientEventSinks() = 0;

private:
    // Arguments in their declared order.
    void Fire(DISPID id, std::vector<_variant_t> args);
};

template <class T>
class CProxy_ITQClientEvents : public IConnectionPointImpl<T, &DIID__ITQClientEvents>, public ClientEventsProxy {
protected:
    std::vector<CComPtr<IUnknown>> ClientEventSinks() override { return this->GetSinks(); }
};

class ClientApiEvents : public ClientApiEventsLink {
public:
    // The running automation object, or null; no reference is held.
    void SetApi(ClientEventsProxy *api) { m_api = api; }

    void FireLoggedIn();
    void FireLoggedOut();
    void FireShuttingDown();
    void FireMessageReceived(long convId, long msgId);
    void FireMessageSending(long convId);
    // The contact's DN; an empty text when it cannot be read.
    void FireContactPresenceChanged(ITQContact *contact);
    void FirePresenceChanged();
    void FireConversationClosed(long convId);
    void FireParticipantJoined(long convId, ITQContact *contact);
    void FireParticipantLeft(long convId, ITQContact *contact);
    // The contact's DN and the message's plain text (empty without one).
    void FireConversationInvitation(ITQInstantMessage *message, ITQContact *contact);
    void FireInvitationNotify(long convId, ITQContact *contact);
    void FireMessageUndeliverable(ITQContact *contact);
    void FireBroadcastSending(long convId);
    void FireBroadcastReceived(long msgId) override;

    // The same events from the window and the provider message: callers
    // get ids from the table of automation ids (apihandles.h), never
    // pointers. A closed conversation's id names nothing afterwards.
    void FireMessageReceived(HWND conversation, ITQInstantMessage *message) override;
    void FireMessageSending(HWND conversation) override;
    void FireConversationClosed(HWND conversation) override;
    void FireBroadcastSending(HWND broadcast) override;
    void FireBroadcastReceived(ITQInstantMessage *message);

private:
    ClientEventsProxy *m_api = nullptr;
};

extern ClientApiEvents g_clientApiEvents;

#endif
