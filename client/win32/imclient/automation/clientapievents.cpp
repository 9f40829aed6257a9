// Firing the client's automation events.
#include "clientapievents.h"

#include "apihandles.h"
#include "provcalls.h"

// Events reach the sinks in two steps. A ClientApiEvents function tests m_api, fetches what the
// event carries (a DN, a message text, or an id from g_apiHandles) and calls the matching Fire_
// routine; that wraps the values as variants and passes them with a dispatch id to Fire, the one
// place that calls a sink. m_api is a plain pointer shared by these functions, so the automation
// object must clear it with SetApi before it goes away. None of them reads it again after the
// event has gone out.
ClientApiEvents g_clientApiEvents;

namespace {

_variant_t Number(long value)
{
    return _variant_t(value, VT_I4);
}

// A text argument: a copy of the text, empty (not null) for none.
_variant_t Text(const _bstr_t &text)
{
    return _variant_t(text.length() ? static_cast<const wchar_t *>(text) : L"");
}

// A null contact gives an empty _bstr_t, which Text turns into an empty BSTR, so the event still
// goes out with its full argument count.
_bstr_t DNOf(ITQContact *contact)
{
    return contact ? ProvContactGetDN(contact) : _bstr_t();
}

} // namespace

// args owns the strings; reversed holds plain VARIANT copies that share them and are not cleared
// here. So args must live until the last Invoke has returned.
void ClientEventsProxy::Fire(DISPID id, std::vector<_variant_t> args)
{
    // DISPPARAMS carry the arguments last first.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    // For Fire(4, {7, 12}) the array is {12, 7} with a count of 2; an event without arguments
    // passes null and 0.
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // The sinks come as a vector of smart pointers returned by value, so each one stays referenced
    // through the loop even if a handler disconnects it meanwhile.
    for (const CComPtr<IUnknown> &sink : ClientEventSinks()) {
        if (!sink)
            continue;
        // The connection point keeps each sink's _ITQClientEvents pointer:
        // a dispatch interface.
        IDispatch *events = reinterpret_cast<IDispatch *>(sink.p);
        // Declared inside the loop, so whatever a handler returned is freed before the next sink
        // is called.
        _variant_t result;
        events->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    }
}

// The numbers are the dispatch ids the sinks receive. They are not consecutive (13 follows 10), so
// they cannot be found by counting these lines.
void ClientEventsProxy::Fire_LoggedIn() { Fire(1, {}); }
void ClientEventsProxy::Fire_LoggedOut() { Fire(2, {}); }
void ClientEventsProxy::Fire_ShuttingDown() { Fire(3, {}); }
void ClientEventsProxy::Fire_MessageReceived(long convId, long msgId) { Fire(4, {Number(convId), Number(msgId)}); }
void ClientEventsProxy::Fire_MessageSending(long convId) { Fire(5, {Number(convId)}); }
void ClientEventsProxy::Fire_ContactPresenceChanged(const _bstr_t &dn) { Fire(6, {Text(dn)}); }
void ClientEventsProxy::Fire_PresenceChanged() { Fire(7, {}); }
void ClientEventsProxy::Fire_ConversationClosed(long convId) { Fire(8, {Number(convId)}); }
void ClientEventsProxy::Fire_ParticipantJoinedConversation(long convId, const _bstr_t &dn)
{
    Fire(9, {Number(convId), Text(dn)});
}
void ClientEventsProxy::Fire_ParticipantLeftConversation(long convId, const _bstr_t &dn)
{
    Fire(10, {Number(convId), Text(dn)});
}
void ClientEventsProxy::Fire_ConversationInvitation(const _bstr_t &dn, const _bstr_t &message)
{
    Fire(13, {Text(dn), Text(message)});
}
void ClientEventsProxy::Fire_InvitationNotify(long convId, const _bstr_t &dn) { Fire(14, {Number(convId), Text(dn)}); }
void ClientEventsProxy::Fire_MessageUndeliverable(const _bstr_t &dn) { Fire(16, {Text(dn)}); }
void ClientEventsProxy::Fire_BroadcastSending(long convId) { Fire(18, {Number(convId)}); }
void ClientEventsProxy::Fire_BroadcastReceived(long msgId) { Fire(19, {Number(msgId)}); }

void ClientApiEvents::FireLoggedIn()
{
    if (m_api)
        m_api->Fire_LoggedIn();
}

void ClientApiEvents::FireLoggedOut()
{
    if (m_api)
        m_api->Fire_LoggedOut();
}

void ClientApiEvents::FireShuttingDown()
{
    if (m_api)
        m_api->Fire_ShuttingDown();
}

void ClientApiEvents::FireMessageReceived(long convId, long msgId)
{
    if (m_api)
        m_api->Fire_MessageReceived(convId, msgId);
}

void ClientApiEvents::FireMessageSending(long convId)
{
    if (m_api)
        m_api->Fire_MessageSending(convId);
}

void ClientApiEvents::FireContactPresenceChanged(ITQContact *contact)
{
    if (m_api)
        m_api->Fire_ContactPresenceChanged(DNOf(contact));
}

void ClientApiEvents::FirePresenceChanged()
{
    if (m_api)
        m_api->Fire_PresenceChanged();
}

void ClientApiEvents::FireConversationClosed(long convId)
{
    if (m_api)
        m_api->Fire_ConversationClosed(convId);
}

void ClientApiEvents::FireParticipantJoined(long convId, ITQContact *contact)
{
    if (m_api)
        m_api->Fire_ParticipantJoinedConversation(convId, DNOf(contact));
}

void ClientApiEvents::FireParticipantLeft(long convId, ITQContact *contact)
{
    if (m_api)
        m_api->Fire_ParticipantLeftConversation(convId, DNOf(contact));
}

// Takes the message before the contact, while the event carries the DN first and the text second.
void ClientApiEvents::FireConversationInvitation(ITQInstantMessage *message, ITQContact *contact)
{
    if (!m_api)
        return;
    _bstr_t text = message ? ProvInstantMessageGetText(message, TQFmtPlain) : _bstr_t();
    m_api->Fire_ConversationInvitation(DNOf(contact), text);
}

void ClientApiEvents::FireInvitationNotify(long convId, ITQContact *contact)
{
    if (m_api)
        m_api->Fire_InvitationNotify(convId, DNOf(contact));
}

void ClientApiEvents::FireMessageUndeliverable(ITQContact *contact)
{
    if (m_api)
        m_api->Fire_MessageUndeliverable(DNOf(contact));
}

void ClientApiEvents::FireBroadcastSending(long convId)
{
    if (m_api)
        m_api->Fire_BroadcastSending(convId);
}

void ClientApiEvents::FireBroadcastReceived(long msgId)
{
    if (m_api)
        m_api->Fire_BroadcastReceived(msgId);
}

void ClientApiEvents::FireMessageReceived(HWND conversation, ITQInstantMessage *message)
{
    // Both ids are looked up under the test, so g_apiHandles is not asked when there is no
    // automation object.
    if (m_api)
        m_api->Fire_MessageReceived(g_apiHandles.IdForWindow(conversation), g_apiHandles.IdForMessage(message));
}

void ClientApiEvents::FireMessageSending(HWND conversation)
{
    if (m_api)
        m_api->Fire_MessageSending(g_apiHandles.IdForWindow(conversation));
}

void ClientApiEvents::FireConversationClosed(HWND conversation)
{
    if (m_api)
        m_api->Fire_ConversationClosed(g_apiHandles.IdForWindow(conversation));
    // Must follow the event, which needs the window's id. It stands outside the test so that the
    // entry is dropped even when no automation object is running.
    g_apiHandles.ForgetWindow(conversation);
}

void ClientApiEvents::FireBroadcastSending(HWND broadcast)
{
    if (m_api)
        m_api->Fire_BroadcastSending(g_apiHandles.IdForWindow(broadcast));
}

void ClientApiEvents::FireBroadcastReceived(ITQInstantMessage *message)
{
    if (m_api)
        m_api->Fire_BroadcastReceived(g_apiHandles.IdForMessage(message));
}
