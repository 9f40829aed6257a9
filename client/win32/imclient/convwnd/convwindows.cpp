// The conversation-window registry and the main window's look-ups (see
// convwindows.h and core/eventwindows.h).
#include "convwindows.h"

#include <stdarg.h>
#include <stdio.h>

#include <string>

#include "convkinds.h"
#include "convroom.h"
#include "convwnd.h"
#include "core/clientwindows.h"
#include "core/eventwindows.h"
#include "core/provholder.h"
#include "provcalls.h"
#include "util/bstrtext.h"

namespace {

// Turns a registry slot into an open conversation window, or null. The static_cast checks nothing
// at run time, so dynamic_cast is what weeds out entries of another kind; it passes a null entry
// through as null. A window that is destroyed but not yet purged, or whose handle is no longer a
// window, also gives null. Callers must therefore skip a null and go on, not take it for the end
// of the registry.
CConversationWnd *At(int index, CIMWindows &registry = g_imWindows)
{
    CClosableWindow *entry = static_cast<CClosableWindow *>(registry.GetAt(index));
    CConversationWnd *window = dynamic_cast<CConversationWnd *>(entry);
    return window && !window->IsDestroyed() && window->m_hWnd && ::IsWindow(window->m_hWnd) ? window : nullptr;
}

// Walks g_imWindows in registry order and returns the first open window that match accepts. match
// is called once for each open window up to the hit and not for closed ones, which ConversationAt
// relies on for its counting.
template <class F> CConversationWnd *FindWindow(F match)
{
    for (int i = 0; i < g_imWindows.GetCount(); i++)
        if (CConversationWnd *window = At(i))
            if (match(*window))
                return window;
    return nullptr;
}

// The registered window's conference asked whether it is the searched
// one; a failed call counts as not equal.
bool SameConference(ITQConference *mine, ITQConference *searched)
{
    // Two nulls do not count as the same conference, so a window without one is not matched by a
    // null search.
    if (!mine || !searched)
        return false;
    // The pointer comparison comes first and saves the provider call when both sides hold the same
    // object.
    return mine == searched || ProvConferenceConferenceIsEqual(mine, searched) != 0;
}

// One line of the look-up trace, formatted; nothing while it is off.
void Trace(const wchar_t *format, ...)
{
    // This spares only the formatting: a caller's arguments are evaluated before the call even
    // with the trace off. Provider calls made just for a trace line therefore need their own
    // IsTraceOn check around them.
    if (!g_imWindows.IsTraceOn())
        return;
    wchar_t line[512];
    va_list args;
    va_start(args, format);
    // With a limit of 511 characters, _vsnwprintf writes no terminator when the text fills or
    // exceeds it. The assignment to the last element ends the string in that case, so a long line
    // is cut and not read past the buffer.
    _vsnwprintf(line, ARRAYSIZE(line) - 1, format, args);
    va_end(args);
    line[ARRAYSIZE(line) - 1] = L'\0';
    g_imWindows.TraceLine(line);
}

} // namespace

CConversationWnd *ConversationFromHandle(HWND hwnd)
{
    // The null test goes first as a shortcut. The handle is only compared, so a stale or foreign
    // one is harmless and gives null.
    return hwnd ? FindWindow([&](CConversationWnd &w) { return w.m_hWnd == hwnd; }) : nullptr;
}

CConversationWnd *ConversationAt(int index)
{
    // n counts the open windows offered so far, so the index is not a registry index. With slots
    // open, destroyed, open, index 1 skips the destroyed one and returns the third slot.
    int n = 0;
    return index < 0 ? nullptr : FindWindow([&](CConversationWnd &) { return n++ == index; });
}

void PurgeConversationWindows() { PurgeClosedWindows(g_imWindows); }

int CountConversationWindows()
{
    // Uses the same test as ConversationAt, so the indexes from 0 to this count less one are valid
    // there as long as no window opens or closes in between.
    int n = 0;
    for (int i = 0; i < g_imWindows.GetCount(); i++)
        if (At(i))
            n++;
    return n;
}

CConversationWnd *OpenConversationWindow(ITQConference *conference, ITQContact *contact, ConvPlacement placement)
{
    // The conference takes precedence: when one is given, the contact is not looked at. Until
    // RegisterAndCreate gets the window it belongs to this function, so a failed start has to
    // delete it here.
    CConversationWnd *window = new CConversationWnd;
    if (conference)
        window->SetConference(conference);
    else if (!window->StartWithContact(contact)) {
        delete window;
        return nullptr;
    }
    return RegisterAndCreate(g_imWindows, window, placement == kConvFront ? 0 : 1);
}

// A window counts only when it is a plain conversation that can be written
// in, its conference holds at most two participants and its own list two
// active ones, one of them the user looked for (still there).
CConversationWnd *FindTwoPersonConversation(const wchar_t *identity)
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user || !identity || !*identity)
        return nullptr;
    // The user's DN, from a user id or a DN; a user the provider cannot
    // name is looked for as given.
    CComPtr<ITQContact> contact;
    _bstr_t target;
    if (SUCCEEDED(ProvUserFindContactByUserID(user, _bstr_t(identity), &contact)) && contact)
        target = ProvContactGetDN(contact);
    // Covers both a failed look-up and a contact with an empty DN. From here on target is the one
    // name used for the DN comparison and for the window's own participant list.
    if (!target.length())
        target = identity;
    const int n = g_imWindows.GetCount();
    Trace(L"---Find2PersonConference: looking for a conference with %s", Text(target));
    // i runs from 1 so that the trace reads "1 of 3"; At takes the index from 0, hence i - 1.
    for (int i = 1; i <= n; i++) {
        CConversationWnd *w = At(i - 1);
        // The null test must stay first, as the others call into the window. Closed windows and
        // other kinds in the registry end up here too and are traced with the same text.
        if (!w || w->IsBroadcastKind() || w->IsChatRoom() || !w->IsComposeWritable()) {
            Trace(L"----Find2PersonConference %d of %d: wrong window type", i, n);
            continue;
        }
        ITQConference *conference = w->GetConference();
        if (!conference)
            continue;
        // The provider's count and the window's own active count are separate conditions. With c =
        // 3 the window is dropped at once; with c = 2 but only one active participant in the
        // window's list, it is dropped by the next test.
        const long c = ProvConferenceGetParticipantCount(conference);
        if (c > 2) {
            Trace(L"----Find2PersonConference %d of %d: nMemberCount > 2", i, n);
            // TraceConference is called directly and not through Trace, so it needs its own check.
            if (g_imWindows.IsTraceOn())
                g_imWindows.TraceConference(conference);
            continue;
        }
        const int active = w->Participants().GetActiveCount();
        if (active != 2) {
            Trace(L"----Find2PersonConference %d of %d: pWnd->GetParticipantsCount != 2 (%d)", i, n, active);
            continue;
        }
        for (long j = 1; j <= c; j++) {
            CComPtr<ITQContact> participant;
            // The provider counts participants from 0, so c = 2 asks for 0 and 1. One that cannot
            // be fetched is passed over without giving up the window.
            if (FAILED(ProvConferenceGetParticipant(conference, j - 1, &participant)) || !participant)
                continue;
            const _bstr_t dn = ProvContactGetDN(participant);
            // Case is ignored, so a DN spelled with other capitals still matches.
            if (lstrcmpiW(Text(dn), Text(target)) != 0) {
                Trace(L"----Find2PersonConference %d of %d: contact %d of %d %s lstrcmpi mismatch", i, n, (int)j,
                      (int)c, Text(dn));
                continue;
            }
            Trace(L"----Find2PersonConference %d of %d: contact %d of %d %s lstrcmpi match", i, n, (int)j, (int)c,
                  Text(dn));
            // A DN match in the conference is not enough: the window's own list must know the user
            // as well. If it does not, the search goes on with the next participant and then the
            // next window.
            const bool valid = w->Participants().FindByUserId(Text(target));
            Trace(L"----Find2PersonConference %d of %d: contact %d of %d %s IsParticipantValid: %s", i, n, (int)j,
                  (int)c, Text(dn), valid ? L"valid" : L"invalid");
            if (valid) {
                Trace(L"----Found!");
                return w;
            }
        }
    }
    Trace(L"----!Not Found");
    return nullptr;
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
    // For an inactive conference with two participants and no invitees, word "conference" gives
    // "inactive conference with 2 p, 0 i"; only the active form carries the GUID. Text beyond 399
    // characters is cut, and the return copies the local buffer into the string.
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
    // Read once and tested around each group of trace lines, because DescribeConference asks the
    // provider several things that are wasted when nothing is written.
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
        // Kept in a variable so that the trace shows the very answer the search acts on, without
        // asking the provider twice.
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

// For a conference of at most two: the two-person window with its
// participant other than the own user.
HWND FindTwoPersonWindowFor(const wchar_t *ownDn, ITQConference *conference)
{
    if (!conference)
        return nullptr;
    const long k = ProvConferenceGetParticipantCount(conference);
    // Trace tests the switch itself, but its arguments would still call
    // ProvConferenceIsInstantiated.
    if (g_imWindows.IsTraceOn()) {
        Trace(L"__Find2PersonConference w/Conference: Looking for %s conference %s with %d parts",
              ProvConferenceIsInstantiated(conference) ? L"active" : L"inactive", ownDn ? ownDn : L"", (int)k);
        g_imWindows.TraceConference(conference);
    }
    if (k > 2) {
        Trace(L"___!Not found: Too many participants");
        return nullptr;
    }
    for (long j = 1; j <= k; j++) {
        CComPtr<ITQContact> contact;
        if (FAILED(ProvConferenceGetParticipant(conference, j - 1, &contact)) || !contact)
            continue;
        const _bstr_t dn = ProvContactGetDN(contact);
        // Without ownDn nobody is skipped, and the own user is searched for like any partner. A
        // conference that holds only the own user finds nothing.
        if (ownDn && lstrcmpiW(Text(dn), ownDn) == 0) {
            Trace(L"___Find2PersonConference w/Conference contact %d of %d is me: %s", (int)j, (int)k, Text(dn));
            continue;
        }
        Trace(L"___Find2PersonConference w/Conference contact %d of %d is %s; looking...", (int)j, (int)k, Text(dn));
        // The search goes by partner, not by conference, so the window returned may hold a
        // different conference with the same person.
        if (CConversationWnd *w = FindTwoPersonConversation(Text(dn)))
            return w->m_hWnd;
    }
    Trace(L"___!Not Found");
    return nullptr;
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
    // The handle is looked up anew for each event, so an event for a window that has closed
    // meanwhile is dropped.
    CConversationWnd *w = ConversationFromHandle(hwnd);
    if (!w)
        return;
    // Every other event of the conversation follows the joins queued before
    // it.
    if (call != CONV_PARTICIPANT_JOINED)
        w->TakeQueuedJoins();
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
    // Any call value not listed above lands here, so a new conversation event needs its own case.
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
    // 0 also stands for a handle that is no open conversation window.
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
            if (SameConference(w->GetConference(), conference) && ProvConferenceIsInstantiated(w->GetConference()))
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
    // Broadcast windows are kept in a registry of their own, so both are walked here. The contact
    // goes to each open window unfiltered.
    for (CIMWindows *registry : {&g_imWindows, &g_broadcastWindows})
        for (int i = 0; i < registry->GetCount(); i++)
            if (CConversationWnd *w = At(i, *registry))
                w->UpdatePresence(contact);
}
