// The transcript pane (see convviewer.h).
#include "convviewer.h"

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
