// The conversation-window registry and the main window's look-ups (see
// convwindows.h and core/eventwindows.h).
#include "convwindows.h"

#include <string>

#include "convkinds.h"
#include "convroom.h"
#include "convwnd.h"
#include "core/clientwindows.h"
#include "core/eventwindows.h"
#include "provcalls.h"

namespace {

const wchar_t *Text(const _bstr_t &text) { return text.length() ? (const wchar_t *)text : L""; }

CConversationWnd *At(int index)
{
    CClosableWindow *entry = static_cast<CClosableWindow *>(g_imWindows.GetAt(index));
    CConversationWnd *window = dynamic_cast<CConversationWnd *>(entry);
    return window && !window->IsDestroyed() && window->m_hWnd && ::IsWindow(window->m_hWnd) ? window : nullptr;
}

template <class F> CConversationWnd *FindWindow(F match)
{
    for (int i = 0; i < g_imWindows.GetCount(); i++)
        if (CConversationWnd *window = At(i))
            if (match(*window))
                return window;
    return nullptr;
}

bool SameConference(ITQConference *a, ITQConference *b)
{
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    _bstr_t ga = ProvConferenceGetGuid(a), gb = ProvConferenceGetGuid(b);
    return ga.length() && gb.length() && lstrcmpiW(ga, gb) == 0;
}

// The one participant of `conference` other than `ownDn`, when it has
// exactly one.
_bstr_t SoleOther(ITQConference *conference, const wchar_t *ownDn)
{
    _bstr_t other;
    int others = 0;
    const long count = ProvConferenceGetParticipantCount(conference);
    for (long i = 0; i < count; i++) {
        CComPtr<ITQContact> contact;
        if (FAILED(ProvConferenceGetParticipant(conference, i, &contact)) || !contact)
            continue;
        _bstr_t dn = ProvContactGetDN(contact);
        if (ownDn && lstrcmpiW(Text(dn), ownDn) == 0)
            continue;
        other = dn;
        others++;
    }
    return others == 1 ? other : _bstr_t();
}

} // namespace

CConversationWnd *ConversationFromHandle(HWND hwnd)
{
    return hwnd ? FindWindow([&](CConversationWnd &w) { return w.m_hWnd == hwnd; }) : nullptr;
}

CConversationWnd *ConversationAt(int index)
{
    int n = 0;
    return index < 0 ? nullptr : FindWindow([&](CConversationWnd &) { return n++ == index; });
}

void PurgeConversationWindows() { PurgeClosedWindows(g_imWindows); }

int CountConversationWindows()
{
    int n = 0;
    for (int i = 0; i < g_imWindows.GetCount(); i++)
        if (At(i))
            n++;
    return n;
}

CConversationWnd *OpenConversationWindow(ITQConference *conference, ITQContact *contact, ConvPlacement placement)
{
    CConversationWnd *window = new CConversationWnd;
    if (conference)
        window->SetConference(conference);
    else if (!window->StartWithContact(contact)) {
        delete window;
        return nullptr;
    }
    return RegisterAndCreate(g_imWindows, window, placement == kConvFront ? 0 : 1);
}

CConversationWnd *FindTwoPersonConversation(const wchar_t *userId)
{
    return FindWindow([&](CConversationWnd &w) {
        CParticipant *other = w.GetOtherParticipant();
        return other && userId && lstrcmpiW(Text(other->m_userId), userId) == 0;
    });
}

void SetConversationWindowsLoggedOff(bool offline)
{
    for (int i = 0; i < g_imWindows.GetCount(); i++)
        if (CConversationWnd *window = At(i))
            window->SetOfflineState(offline);
}

void SetConversationTrace(bool on) { g_imWindows.SetTrace(on ? 1 : 0); }

// ---- the main window's look-ups ------------------------------------------------------

namespace {

// " with %d p, %d i", a conference's participant and invitee counts, with
// "active conference <guid>" or "inactive conference" before them.
std::wstring DescribeConference(ITQConference *conference, const wchar_t *word)
{
    wchar_t text[400];
    if (ProvConferenceIsInstantiated(conference))
        _snwprintf(text, ARRAYSIZE(text), L"active %s %s with %d p, %d i", word, Text(ProvConferenceGetGuid(conference)),
                   (int)ProvConferenceGetParticipantCount(conference), (int)ProvConferenceGetInviteeCount(conference));
    else
        _snwprintf(text, ARRAYSIZE(text), L"inactive %s with %d p, %d i", word,
                   (int)ProvConferenceGetParticipantCount(conference), (int)ProvConferenceGetInviteeCount(conference));
    text[ARRAYSIZE(text) - 1] = L'\0';
    return text;
}

} // namespace

// With the trace on, each look-up writes what it looks for and each window
// it compares.
HWND FindConferenceWindow(ITQConference *conference)
{
    if (!conference)
        return nullptr;
    CIMWindows &list = g_imWindows;
    const int n = list.GetCount();
    const bool trace = list.IsTraceOn();
    if (trace) {
        list.TraceLine((L"FindConference: Looking for " + DescribeConference(conference, L"conference")).c_str());
        list.TraceConference(conference);
        if (n == 0)
            list.TraceLine(L" !No conferences in IMWindows list!");
    }
    for (int i = 1; i <= n; i++) {
        CConversationWnd *w = At(i - 1);
        if (!w || !w->GetConference())
            continue;
        const bool equal = SameConference(w->GetConference(), conference);
        if (trace) {
            wchar_t head[64];
            _snwprintf(head, ARRAYSIZE(head), L" FindConference %d of %d: %s ", i, n, equal ? L"==" : L"!=");
            head[ARRAYSIZE(head) - 1] = L'\0';
            list.TraceLine((head + DescribeConference(w->GetConference(), L"conf")).c_str());
            list.TraceConference(w->GetConference());
        }
        if (equal)
            return w->m_hWnd;
    }
    if (trace)
        list.TraceLine(L" ->Conference not found");
    return nullptr;
}

HWND FindTwoPersonWindowFor(const wchar_t *ownDn, ITQConference *conference)
{
    if (!conference)
        return nullptr;
    _bstr_t other = SoleOther(conference, ownDn);
    if (!other.length())
        return nullptr;
    CConversationWnd *w = FindTwoPersonConversation(other);
    return w ? w->m_hWnd : nullptr;
}

HWND FindTwoPersonWindowWith(const wchar_t *dn)
{
    CConversationWnd *w = FindTwoPersonConversation(dn);
    return w ? w->m_hWnd : nullptr;
}

HWND OpenConversationForConference(ITQConference *conference)
{
    CConversationWnd *w = OpenConversationWindow(conference, nullptr, kConvBehind);
    return w ? w->m_hWnd : nullptr;
}

void CallConversationWindow(HWND hwnd, ConversationCall call, const ProviderEventRecord &record, long flag)
{
    CConversationWnd *w = ConversationFromHandle(hwnd);
    if (!w)
        return;
    switch (call) {
    case CONV_PARTICIPANT_JOINED:
        w->ParticipantJoined(record.contact, record.time);
        break;
    case CONV_PARTICIPANT_LEFT:
        w->ParticipantLeft(record.contact, record.time, flag != 0);
        break;
    case CONV_SHOW_PARTICIPANT_NAME:
        w->ShowParticipantName(record.contact, record.time);
        break;
    case CONV_CLOSE:
        w->Close(flag != 0);
        break;
    case CONV_SHOW_AUTO_REPLY:
        w->ShowAutoReply(record.message, record.time);
        break;
    case CONV_UNDELIVERABLE:
        w->ShowUndeliverable(record.contact);
        break;
    case CONV_INVITATION_NOTIFY:
        w->OnInvitationNotify(record.contact);
        break;
    default:
        // Room events go to the chat-room kind.
        CallChatRoomWindow(*w, call, record);
        break;
    }
}

ITQConference *ConversationWindowConference(HWND hwnd)
{
    CConversationWnd *w = ConversationFromHandle(hwnd);
    return w ? w->GetConference() : nullptr;
}

long ConversationWindowId(HWND hwnd)
{
    CConversationWnd *w = ConversationFromHandle(hwnd);
    return w ? w->GetId() : 0;
}

int ConversationActiveParticipants(HWND hwnd)
{
    CConversationWnd *w = ConversationFromHandle(hwnd);
    return w ? w->GetActiveParticipantCount() : 0;
}

void SetConversationStatusText(HWND hwnd, const wchar_t *text)
{
    if (CConversationWnd *w = ConversationFromHandle(hwnd))
        w->SetStatusText(text);
}

void ShowTypingInWindows(ITQConference *conference, ITQContact *contact)
{
    for (int i = 0; i < g_imWindows.GetCount(); i++)
        if (CConversationWnd *w = At(i))
            if (SameConference(w->GetConference(), conference))
                w->ShowTyping(contact);
}

void ClearTypingInWindows(ITQConference *conference)
{
    for (int i = 0; i < g_imWindows.GetCount(); i++)
        if (CConversationWnd *w = At(i))
            if (SameConference(w->GetConference(), conference))
                w->ClearTyping();
}

void UpdateParticipantPresenceInWindows(ITQContact *contact)
{
    for (int i = 0; i < g_imWindows.GetCount(); i++)
        if (CConversationWnd *w = At(i))
            w->UpdatePresence(contact);
}
