// The transcript pane (see convviewer.h).
#include "convviewer.h"

#include <commdlg.h>

#include "core/clientseams.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/clutilfiles.h"
#include "util/shellhelp.h"

void (*g_convShowInFolder)(const wchar_t *path) = ShowFileInFolder;

namespace {

const wchar_t *Text(const _bstr_t &text) { return text.length() ? (const wchar_t *)text : L""; }

std::wstring FormatResString(UINT id, const wchar_t *name)
{
    wchar_t line[512];
    FormatResText(line, ARRAYSIZE(line), Text(LoadResString(id)), "s", name);
    return line;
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

// The entry's lines go in with the control's drawing off and are painted
// once afterwards: painting the transcript after each line costs more than
// the lines themselves.
bool CConvViewer::AddMessage(DATE time, const wchar_t *sender, int senderNumber, std::string &rtf, _bstr_t *plain)
{
    const std::string original = plain ? rtf : std::string();
    m_transcript.SendMessageW(WM_SETREDRAW, FALSE, 0);
    m_transcript.AddNoticeLine(ConvTime::Valid(time), sender, m_timestamps, senderNumber, 0);
    const long start = m_transcript.GetTextLength();
    const bool added = m_transcript.AddRtfMessage(rtf);
    if (added && plain) {
        // The message's text as the transcript took it, before its emoticon
        // texts become pictures; when the transcript dropped its oldest part
        // meanwhile, the positions are gone and the RTF is read on its own.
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
    if (added)
        m_transcript.ReplaceEmoticons(start, 0);
    m_transcript.SendMessageW(WM_SETREDRAW, TRUE, 0);
    m_transcript.MoveCaretToEnd();
    m_transcript.ScrollCaret();
    m_transcript.InvalidateRect(nullptr, FALSE);
    return added;
}

void CConvViewer::AddNotice(const wchar_t *text)
{
    m_transcript.AddPlainLine(text, true);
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
        ::SendMessageW(window, WM_CONV_STATUS_TEXT, 0, (LPARAM)fetching.c_str());
        _bstr_t folder = g_prefsStore.GetDownloadPath();
        _bstr_t earlier = FindDownloadedFile(name, Text(offer.fileSize), Text(offer.fileHash), Text(folder));
        if (earlier.length()) {
            std::wstring done = FormatResString(IDS_FILE_DOWNLOADED, name);
            ::SendMessageW(window, WM_CONV_STATUS_TEXT, 0, (LPARAM)done.c_str());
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
