// Messages in a conversation window: the send command and its checks, one
// sent message, the own entry, and received messages (see convwnd.h).
#include "convwnd.h"

#include "core/apieventslink.h"
#include "conversation/emoticons.h"
#include "convtext.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/clutilsound.h"
#include "util/bstrtext.h"
#include "util/postpayload.h"

namespace {

std::string ToAnsi(const _bstr_t &text)
{
    if (!text.length())
        return std::string();
    const int n = WideCharToMultiByte(CP_ACP, 0, text, (int)text.length(), nullptr, 0, nullptr, nullptr);
    std::string out((size_t)(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text, (int)text.length(), &out[0], n, nullptr, nullptr);
    return out;
}

_bstr_t FromAnsi(const std::string &text)
{
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), (int)text.size(), nullptr, 0);
    std::wstring out((size_t)(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), (int)text.size(), &out[0], n);
    return _bstr_t(out.c_str());
}

// The longest a slice of received messages runs before input and other
// messages get their turn.
const DWORD kSliceMs = 50;

// Whether another received message waits in the window's queue.
bool ReceivedWaiting(HWND window)
{
    MSG next;
    return PeekMessageW(&next, window, WM_CONV_RECEIVED, WM_CONV_RECEIVED, PM_NOREMOVE | PM_NOYIELD) != FALSE;
}

// Takes the window's next queued message when it is another received
// message, no input waits and the slice has time left.
bool NextReceivedInSlice(HWND window, DWORD started, WPARAM &wp, LPARAM &lp)
{
    if (!IsWindow(window) || GetTickCount() - started >= kSliceMs || HIWORD(GetQueueStatus(QS_INPUT)))
        return false;
    MSG next;
    if (!PeekMessageW(&next, window, 0, 0, PM_NOREMOVE | PM_NOYIELD) || next.message != WM_CONV_RECEIVED ||
        next.hwnd != window)
        return false;
    if (!PeekMessageW(&next, window, WM_CONV_RECEIVED, WM_CONV_RECEIVED, PM_REMOVE | PM_NOYIELD))
        return false;
    wp = next.wParam;
    lp = next.lParam;
    return true;
}

} // namespace

bool CConversationWnd::SendNow()
{
    if (m_offline)
        return false;
    return IsBroadcastKind() ? SendBroadcast() : SendComposedText();
}

LRESULT CConversationWnd::OnSend(UINT, WPARAM, LPARAM, BOOL &)
{
    SendNow();
    return 0;
}

LRESULT CConversationWnd::OnSetAndSend(UINT, WPARAM wp, LPARAM lp, BOOL &)
{
    // A text of the client's own post; another program's value sets nothing.
    wchar_t *text = static_cast<wchar_t *>(TakePostedPayload(PostedComposeText, wp));
    if (!text)
        return 0;
    // A text only to be set (a link's) never replaces a draft.
    const bool taken = m_compose.OfferText(text, lp != 0);
    delete[] text;
    if (taken && !lp)
        SendNow();
    return 0;
}

bool CConversationWnd::SendComposedText()
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (m_offline || !user || !m_conference)
        return false;
    const int active = m_participants.GetActiveCount();
    if (!KindAllowsSend(active))
        return false;
    if (!ComposeReadyToSend(user))
        return false;
    const std::vector<_bstr_t> offline = m_partic.GetOfflineNames();
    const bool goAhead = offline.empty() || (int)offline.size() < active - 1;
    _bstr_t plain;
    m_compose.GetTextWithEmoticons(plain);
    std::string rtf;
    if (!m_compose.GetRtfForSend(rtf))
        return false;
    bool sent = false;
    if (goAhead) {
        m_compose.SendTypingStopped();
        if (!FireHeld([&] { g_clientApiEventsLink->FireMessageSending(m_hWnd); }))
            return false;
        sent = SendText(rtf, plain);
        if (sent) {
            m_compose.ResetFontAfterSend();
            ShowLoggedState();
        }
    } else {
        // Nobody to receive it: the text stays in the transcript only.
        AddSentEntry(rtf, ConvTimeNow());
        m_record.AddEntry(0, plain, m_ownName, kEntryMessage, nullptr);
    }
    if (!offline.empty()) {
        std::vector<_bstr_t> names(offline.begin(), offline.end());
        m_viewer.Transcript().AddNameListLine(IDS_NOT_DELIVERED, names);
    }
    return sent;
}

bool CConversationWnd::SendText(const std::string &rtf, const _bstr_t &plain)
{
    if (!m_conference || rtf.empty())
        return false;
    CComPtr<ITQSendInstantMessage> message;
    if (FAILED(ProvConferenceCreateMessage(m_conference, &message)) || !message)
        return false;
    if (FAILED(ProvSendInstantMessageSetText(message, TQFmtRTF, FromAnsi(rtf))))
        return false;
    const DATE now = ConvTimeNow();
    // The own entry shows only once the message has left: a refused one
    // stays in the compose area, and the failed call has shown its error.
    if (FAILED(ProvSendInstantMessageSend(message)))
        return false;
    std::string shown = rtf;
    AddSentEntry(shown, now);
    if (!m_firstWriter.length())
        m_firstWriter = m_ownName;
    m_record.AddEntry(now, plain, m_ownName, kEntryMessage, m_participants.GetRecipients(Text(m_ownUserId)));
    return true;
}

void CConversationWnd::AddSentEntry(std::string &rtf, DATE time)
{
    if (HoldOwnEntry(rtf, time))
        return;
    m_viewer.AddMessage(time, Text(m_ownName), 0, rtf);
    PlaySoundEvent(&PrefsStore::GetMessageOutSound);
    m_compose.Clear();
    m_viewer.Transcript().ShowTrimNotice();
}

// ---- received ---------------------------------------------------------------------

bool CConversationWnd::FireHeld(const std::function<void()> &fire)
{
    if (!g_clientApiEventsLink)
        return !m_destroyed;
    m_eventHolds++;
    fire();
    m_eventHolds--;
    return !m_destroyed;
}

_bstr_t CConversationWnd::SenderName(const wchar_t *userId)
{
    for (int i = 0; i < m_participants.GetCount(); i++) {
        CParticipant *p = m_participants.GetAt(i);
        if (p && lstrcmpiW(Text(p->m_userId), userId) == 0 && p->m_displayName.length())
            return p->m_displayName;
    }
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    CComPtr<ITQContact> contact;
    if (user && SUCCEEDED(ProvUserFindContactByUserID(user, _bstr_t(userId), &contact)) && contact) {
        _bstr_t name = BoundedPeerText(Text(ProvContactGetDisplayName(contact)));
        if (name.length())
            return name;
    }
    return BoundedPeerText(userId);
}

int CConversationWnd::SenderNumber(const wchar_t *userId)
{
    for (int i = 0; i < m_participants.GetCount(); i++) {
        CParticipant *p = m_participants.GetAt(i);
        if (p && lstrcmpiW(Text(p->m_userId), userId) == 0)
            return p->m_senderNumber;
    }
    return 1;
}

// Received messages that wait in the queue go in as one slice: the
// transcript draws once at its end. A slice ends at the first message of
// another kind (which keeps its place), at input, or after kSliceMs, so the
// windows answer between slices. A message that comes alone paints only
// the lines it added.
LRESULT CConversationWnd::OnReceived(UINT, WPARAM wp, LPARAM lp, BOOL &)
{
    CFullTextWnd &transcript = m_viewer.Transcript();
    const bool slice = !m_destroyed && m_viewer.IsReady() && !transcript.InBatch() && ReceivedWaiting(m_hWnd);
    const DWORD started = GetTickCount();
    if (slice)
        transcript.BeginBatch();
    for (;;) {
        if (ITQInstantMessage *raw = static_cast<ITQInstantMessage *>(TakePostedPayload(PostedReceivedMessage, wp))) {
            if (!m_destroyed && HoldWhileLoading(raw, lp != 0)) {
                raw->Release();
            } else {
                CComPtr<ITQReceiveInstantMessage> message;
                raw->QueryInterface(IID_ITQReceiveInstantMessage, reinterpret_cast<void **>(&message));
                raw->Release();
                if (message && !m_destroyed)
                    ShowReceivedMessage(message, lp != 0);
            }
        }
        if (!slice || m_destroyed || !m_viewer.IsReady() || !NextReceivedInSlice(m_hWnd, started, wp, lp))
            break;
    }
    if (slice) {
        // Drawn now: further messages in the queue come before a paint.
        transcript.EndBatch();
        if (transcript.IsWindow())
            transcript.UpdateWindow();
        transcript.ShowTrimNotice();
    }
    return 0;
}

void CConversationWnd::ShowReceivedMessage(ITQReceiveInstantMessage *message, bool first)
{
    const DATE time = ProvReceiveInstantMessageGetDateTime(message);
    _bstr_t rtfWide = ProvInstantMessageGetText(message, TQFmtRTF);
    _bstr_t sender = ProvReceiveInstantMessageGetSenderDN(message);
    if (!sender.length())
        return;
    const bool own = IsOwn(sender);
    if (!FireHeld([&] { g_clientApiEventsLink->FireMessageReceived(m_hWnd, message); }))
        return;
    std::string rtf = ToAnsi(rtfWide);
    _bstr_t name = SenderName(sender);
    if (!m_firstWriter.length())
        m_firstWriter = name;
    // The viewer reads the plain text of the record's entry from what it
    // took of the RTF.
    _bstr_t plain;
    m_viewer.AddMessage(time, Text(name), SenderNumber(sender), rtf, &plain);
    // A long message shows shortened; the record keeps all of it, and what
    // the transcript showed of it.
    _bstr_t whole;
    int shownLength = -1;
    if (m_viewer.Transcript().TakeShortenedText(whole)) {
        shownLength = EmoticonDisplayLength(Text(plain), (int)plain.length());
        plain = whole;
    }
    // Kept for every participant but the user, the sender among them: the
    // history files are the partners', never the user's own.
    const int before = m_record.m_entries.GetCount();
    m_record.AddEntry(time, plain, name, kEntryMessage, m_participants.GetRecipients(Text(m_ownUserId)));
    if (shownLength >= 0 && m_record.m_entries.GetCount() > before)
        m_record.m_entries.GetAt(before)->m_shownLength = shownLength;
    // The partner has sent what they were typing.
    ClearTyping();
    ShowLoggedState();
    ShowLastReceived(time);
    m_viewer.Transcript().ShowTrimNotice();
    if (!own) {
        CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
        if (user)
            PlaySoundEvent(first ? &PrefsStore::GetFirstMessageInSound : &PrefsStore::GetMessageInSound);
        PostMessageW(WM_CONV_FLASH, 0, 0);
    }
}

void CConversationWnd::ShowLastReceived(DATE time)
{
    BOOL screenReader = FALSE;
    SystemParametersInfoW(SPI_GETSCREENREADER, 0, &screenReader, 0);
    if (screenReader)
        return;
    SYSTEMTIME st = {};
    wchar_t date[64] = L"", clock[64] = L"";
    if (VariantTimeToSystemTime(time, &st)) {
        GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, date, ARRAYSIZE(date));
        GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &st, nullptr, clock, ARRAYSIZE(clock));
    }
    wchar_t line[256];
    FormatResText(line, ARRAYSIZE(line), Text(LoadResString(IDS_LAST_RECEIVED)), "ss", date, clock);
    SetStatusText(line);
}
