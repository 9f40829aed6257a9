// The transcript pane (see convviewer.h).
#include "convviewer.h"

#include <commdlg.h>
#include <string.h>

#include <utility>

#include "core/clientseams.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/clutilfiles.h"
#include "util/shellhelp.h"
#include "util/bstrtext.h"
#include "util/postpayload.h"

void (*g_convShowInFolder)(const wchar_t *path) = ShowFileInFolder;

namespace {

std::wstring FormatResString(UINT id, const wchar_t *name)
{
    wchar_t line[512];
    FormatResText(line, ARRAYSIZE(line), Text(LoadResString(id)), "s", name);
    return line;
}

// The conversation window's status line, lent for the call.
void SendStatusText(HWND window, const std::wstring &text)
{
    LentPayload lent(PostedStatusText, text.c_str());
    ::SendMessageW(window, WM_CONV_STATUS_TEXT, 0, (LPARAM)lent.Id());
}

// Draws the vertical scroll bar again, not the rest of the frame: the
// whole frame costs the control several times more. Setting what the bar
// holds draws it only when a value changes, so the position is moved
// without drawing, then set back with drawing. A bar with nothing to scroll
// has the whole frame drawn.
void RedrawScrollBar(HWND control)
{
    SCROLLINFO info = {};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    const bool scrolls = ::GetScrollInfo(control, SB_VERT, &info) &&
                         (info.nPage ? info.nMax - info.nMin + 1 > (int)info.nPage : info.nMax > info.nMin);
    if (!scrolls) {
        ::SendMessageW(control, WM_NCPAINT, 1, 0);
        return;
    }
    SCROLLINFO moved = {};
    moved.cbSize = sizeof moved;
    moved.fMask = SIF_POS;
    moved.nPos = info.nPos == info.nMin ? info.nMax : info.nMin;
    ::SetScrollInfo(control, SB_VERT, &moved, FALSE);
    moved.nPos = info.nPos;
    ::SetScrollInfo(control, SB_VERT, &moved, TRUE);
}

} // namespace

bool CConvViewer::CreateViewer(HWND parent)
{
    RECT empty = {0, 0, 0, 0};
    if (!Create(parent, empty, nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN))
        return false;
    HWND control = CreateWindowExW(WS_EX_CLIENTEDGE, L"RichEdit20W", L"",
                                   WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_VSCROLL |
                                       ES_READONLY | ES_MULTILINE | ES_AUTOVSCROLL | ES_NOHIDESEL,
                                   0, 0, 0, 0, m_hWnd, (HMENU)(INT_PTR)kViewerControlId, GetModuleHandleW(nullptr),
                                   nullptr);
    if (!control || !m_transcript.SubclassWindow(control))
        return false;
    m_transcript.Reset();
    m_transcript.SetBackgroundColor(false, RGB(255, 255, 255), false);
    return true;
}

LRESULT CConvViewer::OnSize(UINT, WPARAM, LPARAM lp, BOOL &)
{
    if (m_transcript.IsWindow())
        m_transcript.SetWindowPos(nullptr, 0, 0, LOWORD(lp), HIWORD(lp), SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

LRESULT CConvViewer::OnDestroy(UINT, WPARAM, LPARAM, BOOL &handled)
{
    if (m_transcript.IsWindow()) {
        m_transcript.ReleaseOleInterface();
        m_transcript.DestroyWindow();
    }
    handled = FALSE;
    return 0;
}

LRESULT CConvViewer::OnTranscriptChar(UINT, WPARAM wp, LPARAM lp, BOOL &handled)
{
    // Copy and other control keys stay with the transcript.
    if (wp < 0x20 || !GetParent()) {
        handled = FALSE;
        return 0;
    }
    ::PostMessageW(GetParent(), WM_CONV_VIEWER_CHAR, wp, lp);
    return 0;
}

// The frame of the transcript is painted only where the update region
// reaches it. After its drawing is turned back on the control is asked for
// its frame with each paint, with the client area's update region, and the
// frame's code costs as much as painting the text even when it draws nothing.
LRESULT CConvViewer::OnTranscriptNcPaint(UINT, WPARAM wp, LPARAM, BOOL &handled)
{
    handled = FALSE;
    if (wp <= 1)
        return 0;
    RECT client;
    ::GetClientRect(m_transcript.m_hWnd, &client);
    ::MapWindowPoints(m_transcript.m_hWnd, nullptr, reinterpret_cast<POINT *>(&client), 2);
    if (client.left > client.right)
        std::swap(client.left, client.right);
    HRGN inside = ::CreateRectRgnIndirect(&client), frame = ::CreateRectRgn(0, 0, 0, 0);
    if (inside && frame && ::CombineRgn(frame, (HRGN)wp, inside, RGN_DIFF) == NULLREGION)
        handled = TRUE;
    if (inside)
        ::DeleteObject(inside);
    if (frame)
        ::DeleteObject(frame);
    return 0;
}

// What the transcript's screen shows: its scroll position, the rectangle
// the text is drawn in, where the last character of the text stands and
// the scroll bar.
CConvViewer::Screen CConvViewer::ReadScreen(long last)
{
    Screen screen;
    screen.read = true;
    m_transcript.SendMessageW(EM_GETSCROLLPOS, 0, (LPARAM)&screen.scroll);
    m_transcript.SendMessageW(EM_GETRECT, 0, (LPARAM)&screen.text);
    if (last >= 0)
        m_transcript.SendMessageW(EM_POSFROMCHAR, (WPARAM)&screen.last, last);
    screen.bar.cbSize = sizeof screen.bar;
    screen.barRead = ::GetScrollBarInfo(m_transcript.m_hWnd, OBJID_VSCROLL, &screen.bar) != FALSE;
    return screen;
}

// The entry's lines go in with the control's drawing off (a visible control
// repaints after each line, which costs more than the lines themselves), and
// only what changed is painted afterwards: the text that was on the screen
// moves up by what the entry scrolled, and the new lines are painted below
// it. Anything else that changed the picture (a selection that the entry
// takes away, a paint still due, a resize, text dropped from the start)
// repaints the whole. Inside the transcript's batch (several messages at
// once) the batch's end draws once for all of them.
bool CConvViewer::AddMessage(DATE time, const wchar_t *sender, int senderNumber, std::string &rtf, _bstr_t *plain)
{
    const bool batched = m_transcript.InBatch();
    const long last = m_transcript.GetTextLength() - 1;
    Screen was;
    if (!batched && last >= 0 && !::GetUpdateRect(m_transcript.m_hWnd, nullptr, FALSE) &&
        !m_transcript.HasSelection())
        was = ReadScreen(last);
    const std::string original = plain ? rtf : std::string();
    if (!batched)
        m_transcript.SendMessageW(WM_SETREDRAW, FALSE, 0);
    long start = 0;
    const bool added =
        m_transcript.AddMessageEntry(ConvTime::Valid(time), sender, m_timestamps, senderNumber, rtf, &start);
    if (added && plain) {
        // The message's text as the transcript took it, before its emoticon
        // texts become pictures (the transcript drops its oldest part before
        // the entry goes in); when the control showed nothing of it, the RTF
        // is read on its own.
        const long end = m_transcript.GetTextLength();
        if (end > start) {
            m_transcript.GetTextRange(*plain, start, end);
            std::wstring text = plain->length() ? (const wchar_t *)*plain : L"";
            while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n'))
                text.pop_back();
            *plain = text.c_str();
        } else {
            *plain = CFullTextWnd::RtfToPlainText(original.c_str());
        }
    }
    // Pictures where the message has emoticon forms, or forms of earlier
    // messages still wait; the caret goes to the end below either way.
    if (added && (m_transcript.PicturesPending() || m_transcript.HasEmoticonForms(start)))
        m_transcript.ReplaceEmoticons(start, 0);
    m_transcript.MoveCaretToEnd();
    if (batched)
        return added;
    m_transcript.ScrollCaret();
    m_transcript.SendMessageW(WM_SETREDRAW, TRUE, 0);
    ShowEntry(was, last);
    return added;
}

void CConvViewer::ShowEntry(const Screen &was, long last)
{
    const HWND control = m_transcript.m_hWnd;
    const Screen now = ReadScreen(was.read ? last : -1);
    const LONG moved = now.scroll.y - was.scroll.y;
    if (was.read && ::EqualRect(&was.text, &now.text) && now.scroll.x == was.scroll.x && moved >= 0 &&
        moved < now.text.bottom - now.text.top && now.last.x == was.last.x && now.last.y == was.last.y - moved) {
        if (moved)
            ::ScrollWindowEx(control, 0, -moved, &now.text, &now.text, nullptr, nullptr, SW_INVALIDATE);
        // From the old last line down: the entry took the empty line below
        // it.
        RECT fresh = now.text;
        if (now.last.y > fresh.top)
            fresh.top = now.last.y;
        ::InvalidateRect(control, &fresh, FALSE);
    } else {
        ::InvalidateRect(control, nullptr, FALSE);
    }
    // The scroll bar was set while the control did not draw: it is painted
    // when it looks different.
    const SCROLLBARINFO &a = was.bar, &b = now.bar;
    if (!was.read || !was.barRead || !now.barRead || !::EqualRect(&a.rcScrollBar, &b.rcScrollBar) ||
        a.xyThumbTop != b.xyThumbTop || a.xyThumbBottom != b.xyThumbBottom ||
        memcmp(a.rgstate, b.rgstate, sizeof a.rgstate) != 0)
        RedrawScrollBar(control);
}

void CConvViewer::AddNotice(const wchar_t *text)
{
    m_transcript.AddPlainLine(text, true);
    m_transcript.ScrollCaret();
}

void CConvViewer::AddParticipantLine(DATE time, const wchar_t *name, int senderNumber, const wchar_t *text)
{
    m_transcript.AddNoticeLine(ConvTime::Valid(time), name, m_timestamps, senderNumber, 0);
    m_transcript.AddPlainLine(text, true);
    m_transcript.MoveCaretToEnd();
    m_transcript.ScrollCaret();
}

// ---- links and downloads ---------------------------------------------------------------

bool CConvViewer::AskSaveFileName(const _bstr_t &name, _bstr_t &path)
{
    return AskSaveOfferedFile(m_hWnd, Text(name), path);
}

LRESULT CConvViewer::OnLink(int, NMHDR *header, BOOL &)
{
    const ENLINK *link = reinterpret_cast<const ENLINK *>(header);
    if (link->msg == WM_LBUTTONUP)
        OpenLink(link->chrg);
    return 0;
}

void CConvViewer::OpenLink(const CHARRANGE &range)
{
    // What a click downloads comes from the offers this transcript recorded,
    // never from the link's text.
    TranscriptLink target = m_transcript.ResolveLink(range);
    if (target.kind == TranscriptLink::kWeb || target.kind == TranscriptLink::kMail) {
        _bstr_t open;
        if (m_transcript.ConfirmConnectToInternet(Text(target.target), &open) && open.length())
            CShell().Open(m_hWnd, Text(open));
    } else if (target.kind == TranscriptLink::kFileOffer && target.offer) {
        FetchOffer(*target.offer);
    } else {
        ShowMessageBox(Text(LoadResString(IDS_ERR_FILE_LINK_INVALID)), MB_ICONINFORMATION);
    }
}

void CConvViewer::FetchOffer(const FileOffer &offer)
{
    const wchar_t *name = Text(offer.fileName);
    _bstr_t target;
    bool openAfter = false;
    if (g_prefsStore.GetDownloadToPath()) {
        const HWND window = GetParent();
        std::wstring fetching = FormatResString(IDS_FILE_FETCHING, name);
        SendStatusText(window, fetching);
        _bstr_t folder = g_prefsStore.GetDownloadPath();
        _bstr_t earlier = FindDownloadedFile(name, Text(offer.fileSize), Text(offer.fileHash), Text(folder));
        if (earlier.length()) {
            std::wstring done = FormatResString(IDS_FILE_DOWNLOADED, name);
            SendStatusText(window, done);
            g_convShowInFolder(Text(earlier));
            return;
        }
        target = DownloadTargetIn(Text(folder), name);
        openAfter = true;
    } else if (!AskSaveFileName(offer.fileName, target)) {
        return;
    }
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user) {
        ShowMessageBox(Text(LoadResString(IDS_ERR_USER_NOT_FOUND)), MB_ICONINFORMATION);
        return;
    }
    // Any of the user's conferences makes the file object: the file is
    // fetched by its id alone.
    CComPtr<ITQConference> conference;
    CComPtr<ITQFileTransfer> transfer;
    if (ProvUserGetConferenceCount(user) > 0 && SUCCEEDED(ProvUserGetConference(user, 0, &conference)) && conference)
        ProvConferenceCreateFileObject(conference, &transfer);
    if (transfer)
        ProvFileTransferGetFileByIDandOpen(transfer, offer.fileId, offer.fileName, target, openAfter ? 1 : 0);
}
