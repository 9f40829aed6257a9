// A conversation window's events beyond sending and receiving: the
// previous history shown when the window opens, the events held while it
// loads and replayed afterwards, auto-replies and undeliverable notices,
// and the information pane's presence lines (see convwnd.h).
#include "convwnd.h"

#include "convtext.h"
#include "core/provholder.h"
#include "core/tqrestext.h"
#include "history/historyloader.h"
#include "history/historysave.h"
#include "history/historystore.h"
#include "core/appcontrollerlink.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/bstrtext.h"
#include "util/postpayload.h"

namespace {

// An auto-reply's text, asked for as RTF: the server may hand the user's
// reply over as it was typed, which is shown as it stands; RTF is shown as
// its text.
_bstr_t ReplyText(ITQInstantMessage *reply)
{
    _bstr_t text = ProvInstantMessageGetText(reply, TQFmtRTF);
    if (wcsncmp(Text(text), L"{\\rtf", 5) != 0)
        return text;
    const int n = WideCharToMultiByte(CP_ACP, 0, text, (int)text.length(), nullptr, 0, nullptr, nullptr);
    std::string rtf((size_t)(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, text, (int)text.length(), &rtf[0], n, nullptr, nullptr);
    return CFullTextWnd::RtfToPlainText(rtf.c_str());
}

} // namespace

// ---- the previous history -----------------------------------------------------------

bool CConversationWnd::ShowPreviousHistory()
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user || !m_viewer.IsWindow() || !g_appControllerLink || !ProvUserIsPersonalHistoryEnabled(user) ||
        !g_prefsStore.GetDisplayHistory())
        return false;
    // The history of a two-person conversation is the partner's file, a
    // room's the room's, the broadcast kinds' that of the sent broadcasts.
    const bool room = IsChatRoom() && !IsBroadcastKind();
    CParticipant *other = GetOtherParticipant();
    if (!room && !IsBroadcastKind() && (!other || !other->m_contact))
        return false;
    if (!g_appControllerLink->HistoryAfterRefresh())
        return false;
    CComPtr<ITQHistoryFile> file;
    if (room || IsBroadcastKind()) {
        file.Attach(CHistory(HistoryType()).OpenHistoryFile(m_participants, Text(HistoryKey())));
    } else {
        file.Attach(OpenHistoryFileForContact(other->m_contact, TQHistoryConversation));
    }
    if (!file)
        return false;
    // The provider raises the load event inside Load; the controller hands
    // the file to this window (ShowEventText).
    g_appControllerLink->SetPendingEventWindow(this);
    ProvHistoryFileLoad(file);
    g_appControllerLink->ForgetPendingEventWindow(this);
    return !m_viewer.IsReady();
}

TQHistoryType CConversationWnd::HistoryType() const
{
    return CHistory::TypeOfWindow(IsBroadcastKind(), IsChatRoom());
}

_bstr_t CConversationWnd::HistoryKey() const
{
    return IsChatRoom() && !IsBroadcastKind() ? m_chat->GetRoomName() : m_ownUserId;
}

long CConversationWnd::ShowEventText(ITQHistoryFile *file)
{
    if (!file)
        return 0;
    _bstr_t path = ProvHistoryFileGetFileName(file);
    if (path.length() && m_viewer.IsWindow())
        m_viewer.Transcript().StartHistoryLoad(path, HistoryType());
    return 1;
}

LRESULT CConversationWnd::OnTranscriptProtocol(UINT message, WPARAM wp, LPARAM lp, BOOL &handled)
{
    CFullTextWnd &transcript = m_viewer.Transcript();
    switch (message) {
    case WM_TRANSCRIPT_ADDENTRY:
        ShowLoadedEntry(transcript, static_cast<CFullTextWndMessage *>(TakePostedPayload(PostedTranscriptEntry, wp)));
        return 0;
    case WM_TRANSCRIPT_ADDENTRIES:
        ShowLoadedEntries(transcript,
                          static_cast<CFullTextWndMessage **>(TakePostedPayload(PostedTranscriptEntries, wp)), (long)lp);
        return 0;
    case WM_TRANSCRIPT_GETTEXT: {
        _bstr_t text;
        transcript.GetText(text);
        return (LRESULT)SysAllocStringLen(Text(text), text.length());
    }
    case WM_TRANSCRIPT_SELECT:
        if (const void *range = BorrowPayload(PostedSelection, lp))
            transcript.SendMessageW(EM_EXSETSEL, 0, (LPARAM)range);
        return 0;
    case WM_TRANSCRIPT_BADHISTORY: {
        BSTR name = static_cast<BSTR>(TakePostedPayload(PostedBadHistoryName, wp));
        if (name)
            NotifyHistoryFileRenamed(name, true);
        SysFreeString(name);
        return 0;
    }
    case WM_TRANSCRIPT_LOADED:
        transcript.FinishHistoryLoad(true, transcript.GetTextLength() > 0, HIWORD(lp));
        m_historyLength = transcript.GetTextLength();
        ReplayPendingEvents();
        return 0;
    default:
        handled = FALSE;
        return 0;
    }
}

// ---- events held while the history loads ---------------------------------------------

bool CConversationWnd::HoldWhileLoading(ITQInstantMessage *message, bool first)
{
    if (m_viewer.IsReady())
        return false;
    m_pending.AddMessage(message, first ? 1 : 0);
    return true;
}

bool CConversationWnd::HoldOwnEntry(const std::string &rtf, DATE time)
{
    if (m_viewer.IsReady())
        return false;
    m_pending.AddOwnText(rtf.data(), (int)rtf.size(), time);
    // Sent already: the compose area is ready for the next message.
    m_compose.Clear();
    return true;
}

void CConversationWnd::ReplayPendingEvents()
{
    // Entries are taken one by one: showing one may not add another, but
    // the queue is read afresh each time all the same. An automation
    // handler of a shown message may close the window: the rest is dropped.
    for (int i = 0; i < m_pending.GetCount() && !m_destroyed; i++) {
        MessageQueueEntry *entry = m_pending.GetAt(i);
        if (!entry)
            continue;
        switch (entry->GetKind()) {
        case MessageQueueEntry::kMessage: {
            CComPtr<ITQReceiveInstantMessage> received;
            entry->message->QueryInterface(IID_ITQReceiveInstantMessage, reinterpret_cast<void **>(&received));
            if (received)
                ShowReceivedMessage(received, entry->value != 0);
            break;
        }
        case MessageQueueEntry::kFile:
            ShowFileOffer(entry->file, entry->time);
            break;
        case MessageQueueEntry::kNotice:
            m_viewer.AddNotice(entry->notice);
            break;
        case MessageQueueEntry::kOwnText: {
            std::string rtf(entry->rtf, (size_t)entry->rtfLength);
            AddSentEntry(rtf, entry->time);
            break;
        }
        default:
            break;
        }
    }
    m_pending.Clear();
}

void CConversationWnd::TakeInHeldEvents()
{
    if (!m_pending.GetCount() || !m_viewer.IsWindow())
        return;
    // Stopped and emptied: the held events follow in the order they came,
    // and none is held again.
    if (!m_viewer.IsReady())
        m_viewer.Transcript().OnHistoryLoaded();
    ReplayPendingEvents();
}

// ---- auto-replies and undeliverable notices --------------------------------------------

void CConversationWnd::ShowAutoReply(ITQReceiveInstantMessage *reply, DATE time)
{
    if (!reply)
        return;
    _bstr_t sender = ProvReceiveInstantMessageGetSenderDN(reply);
    _bstr_t text = ReplyText(reply);
    if (!sender.length())
        return;
    _bstr_t name = SenderName(sender);
    if (!time)
        time = ProvReceiveInstantMessageGetDateTime(reply);
    if (!time)
        time = ConvTimeNow();
    CFullTextWnd &transcript = m_viewer.Transcript();
    transcript.AddNoticeLine(ConvTime::Valid(time), Text(name), g_prefsStore.GetMsgShowTimestamp() != 0,
                             SenderNumber(sender), IDS_AUTO_REPLY_LABEL);
    transcript.AddPlainLine(Text(text), false);
    transcript.ScrollCaret();
    m_record.AddEntry(time, text, name, kEntryAutoReply, nullptr);
}

void CConversationWnd::ShowUndeliverable(ITQContact *contact)
{
    if (!contact)
        return;
    _bstr_t name = BoundedPeerText(Text(ProvContactGetDisplayName(contact)));
    if (!name.length())
        name = BoundedPeerText(Text(ProvContactGetDN(contact)));
    wchar_t line[512];
    FormatResText(line, ARRAYSIZE(line), Text(LoadResString(IDS_UNDELIVERABLE)), "s", Text(name));
    m_viewer.AddNotice(line);
    m_record.AddEntry(ConvTimeNow(), line, name, kEntryUndeliverable, nullptr);
}

// ---- the information pane ------------------------------------------------------------

void CConversationWnd::ShowPresenceInInfoPane(const wchar_t *name, long presence)
{
    if (!m_info.m_hWnd)
        return;
    ApplyPresenceInInfoPane(name, presence);
    Layout();
    m_info.Invalidate();
}

void CConversationWnd::ApplyPresenceInInfoPane(const wchar_t *name, long presence)
{
    if (!m_info.m_hWnd)
        return;
    m_info.ApplyPresence(name, presence);
    // Nobody takes a file from a partner who is offline: the transcript's
    // menu greys its send-file item until they are back.
    if (presence == TQPrsOffline || presence == TQPrsInvalid)
        m_viewer.SetFileSendingOff(true);
    else if (presence != TQPrsUnknown && presence != TQPrsBlocked)
        m_viewer.SetFileSendingOff(false);
}

void CConversationWnd::ShowOwnPresenceInInfoPane(long presence)
{
    if (!m_info.m_hWnd)
        return;
    m_info.SetOwnPresence(presence);
    m_viewer.SetFileSendingOff(false);
    Layout();
    m_info.Invalidate();
}
