// Received RTF in a transcript: cleaned, its colours kept readable, streamed
// in at the end (a conversation's entry with its header line in the same
// stream), or read as plain text through a hidden control. A received text
// that is not RTF goes in as the text it is.
#include "fulltextwnd.h"

#include <string.h>

#include "controls/controlhost.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "rtflead.h"
#include "rtfreceived.h"
#include "rtfshown.h"
#include "util/bstrtext.h"
#include "settings/prefsstore.h"
#include "util/clutilfonts.h"

namespace {

// A transcript holds at most this many characters before a received message
// is added; then the oldest part goes.
const long kLongText = 62000;
// The header line's paragraph words: what AddNoticeLine sets on the last
// paragraph, the rest of its format kept. The first line starts at 100 and
// the others keep their place relative to it (\fi and \li give both), 100
// to the right, space before, one and a half lines (RTF's multiple of a
// line; it looks the same).
std::string HeaderParagraph(long offset)
{
    return "\\fi" + std::to_string(-offset) + "\\li" + std::to_string(100 + offset) +
           "\\ri100\\sb100\\sl360\\slmult1";
}

bool StreamRtfInto(HWND window, const char *rtf)
{
    if (!window || !rtf)
        return false;
    std::string clean = ReadableReceivedRtf(rtf, strlen(rtf));
    const char *cursor = clean.c_str();
    EDITSTREAM stream = {(DWORD_PTR)&cursor, 0, CMyRichEdit::StreamInCallback};
    return SendMessageW(window, EM_STREAMIN, SF_RTF | SFF_SELECTION, (LPARAM)&stream) != 0;
}

} // namespace

bool CFullTextWnd::InsertRtf(const char *rtf, HWND target) { return StreamRtfInto(target ? target : m_hWnd, rtf); }

_bstr_t CFullTextWnd::RtfToPlainText(const char *rtf)
{
    HWND hidden = ::CreateWindowExW(0, L"RichEdit20W", L"",
                                  WS_POPUP | WS_VSCROLL | ES_READONLY | ES_NOHIDESEL | ES_MULTILINE, 0, 0, 0, 0,
                                  nullptr, nullptr, nullptr, nullptr);
    if (!hidden)
        return _bstr_t(L"");
    // No line wrapping: the window has no width, and wrapping every word
    // onto a line of its own makes reading a long line take seconds (a
    // paragraph's layout grows with the square of its lines).
    ::SendMessageW(hidden, EM_SETTARGETDEVICE, 0, 1);
    StreamRtfInto(hidden, rtf);
    GETTEXTLENGTHEX length = {GTL_NUMCHARS, 1200};
    LONG n = (LONG)::SendMessageW(hidden, EM_GETTEXTLENGTHEX, (WPARAM)&length, 0);
    std::wstring text((size_t)(n > 0 ? n : 0) + 1, L'\0');
    TEXTRANGEW range = {{0, n}, &text[0]};
    LONG got = n > 0 ? (LONG)::SendMessageW(hidden, EM_GETTEXTRANGE, 0, (LPARAM)&range) : 0;
    text.resize((size_t)(got > 0 ? got : 0));
    if (!text.empty() && text.back() == L'\r')
        text.pop_back();
    ::DestroyWindow(hidden);
    return _bstr_t(text.c_str());
}

std::string CFullTextWnd::AdjustRtfColors(const std::string &rtf)
{
    return ::AdjustRtfColors(rtf.data(), rtf.size(), GetBackgroundColor());
}

void CFullTextWnd::TrimForMessage(long adding)
{
    if (PictureTextLength() + adding <= kLongText)
        return;
    if (!m_longTextNoticeShown && !m_longTextNoticeOff) {
        m_longTextNoticeShown = true;
        m_longTextNoticeDue = true;
    }
    TrimLeadingText(kLeadingChunk);
}

ShownRtf CFullTextWnd::TakeShownRtf(const std::string &rtf, bool &rich)
{
    rich = IsRichText(rtf.data(), rtf.size());
    // The control reads at most a screen of the message; the rest is told
    // of, and kept whole for the record.
    const std::string clean = ReadableReceivedRtf(rtf.data(), rtf.size());
    ShownRtf shown = BoundShownRtf(clean.data(), clean.size());
    m_shortenedText.clear();
    m_shortened = shown.shortened;
    if (shown.shortened)
        m_shortenedText = RtfVisibleText(clean.data(), clean.size());
    return shown;
}

bool CFullTextWnd::AddRtfMessage(std::string &rtf)
{
    TrimForMessage(0);
    bool rich = false;
    const ShownRtf shown = TakeShownRtf(rtf, rich);
    bool inserted = true;
    if (!g_prefsStore.GetUseSenderFont() || !rich) {
        AddPlainLine(RtfToPlainText(shown.rtf.c_str()), false);
    } else {
        rtf = AdjustRtfColors(shown.rtf);
        inserted = StreamAtEnd(rtf);
    }
    if (shown.shortened)
        AddShortenedNotice(shown.hidden);
    return inserted;
}

bool CFullTextWnd::AddMessageEntry(const ConvTime &time, const wchar_t *sender, bool showTime, int colorIndex,
                                   std::string &rtf, long *bodyStart)
{
    // The header line as AddNoticeLine builds it.
    _bstr_t face;
    GetDefaultLogFont(face);
    // The last paragraph's indent of the lines after its first.
    CaretToEnd();
    PARAFORMAT2 last = {};
    last.cbSize = sizeof last;
    Send(EM_GETPARAFORMAT, 0, (LPARAM)&last);
    RtfLead lead;
    lead.paragraph = HeaderParagraph(last.dxOffset);
    lead.face = Text(face);
    lead.halfPoints = DefaultPoints() * 2;
    lead.runs.push_back({NoticeLineText(sender, 0), ParticipantColor(colorIndex, GetControlHost().WindowsColorsMode())});
    if (showTime)
        lead.runs.push_back({Text(FormatConvTime(time, true, true, true)), kNoticeGrey});
    // Counted as the text is once the header is in.
    TrimForMessage((long)RtfLeadLength(lead));
    bool rich = false;
    const ShownRtf shown = TakeShownRtf(rtf, rich);
    const bool senderFont = g_prefsStore.GetUseSenderFont() && rich;
    std::string entry;
    if (senderFont) {
        rtf = AdjustRtfColors(shown.rtf);
        entry = PrependRtfLead(rtf.data(), rtf.size(), lead);
    }
    bool inserted = true;
    if (!entry.empty()) {
        const long length = (long)RtfLeadLength(lead);
        *bodyStart = CaretToEnd() + length;
        inserted = StreamAtEnd(entry, length);
    } else {
        AddNoticeLine(time, sender, showTime, colorIndex, 0);
        *bodyStart = GetTextLength();
        if (senderFont)
            inserted = StreamAtEnd(rtf);
        else
            AddPlainLine(RtfToPlainText(shown.rtf.c_str()), false);
    }
    if (shown.shortened)
        AddShortenedNotice(shown.hidden);
    return inserted;
}

void CFullTextWnd::ShowTrimNotice()
{
    if (!m_longTextNoticeDue || InBatch())
        return;
    m_longTextNoticeDue = false;
    ShowResMessageBox(IDS_TRANSCRIPT_TRIMMED, MB_ICONINFORMATION);
}

bool CFullTextWnd::StreamAtEnd(const std::string &rtf, long lead)
{
    const long start = CaretToEnd() + lead;
    bool inserted = InsertRtf(rtf.c_str());
    // The stream leaves the caret at the end of what it put in, the end of
    // the text.
    CHARRANGE end = {0, 0};
    Send(EM_EXGETSEL, 0, (LPARAM)&end);
    // The message's first paragraph takes the transcript's indent.
    Send(EM_SETSEL, (WPARAM)start, start);
    SetParagraphIndent();
    // Back to the end by its position: selecting everything on the way
    // costs more in a long transcript.
    if (end.cpMin == end.cpMax && end.cpMax == GetTextLength())
        Send(EM_EXSETSEL, 0, (LPARAM)&end);
    return inserted;
}

void CFullTextWnd::AddShortenedNotice(size_t hidden)
{
    wchar_t line[512];
    FormatResText(line, ARRAYSIZE(line), Text(LoadResString(IDS_MESSAGE_SHORTENED)), "d",
                  (int)(hidden > 0x7FFFFFFF ? 0x7FFFFFFF : hidden));
    AddPlainLine(line, true);
}

bool CFullTextWnd::TakeShortenedText(_bstr_t &text)
{
    if (!m_shortened)
        return false;
    m_shortened = false;
    text = m_shortenedText.c_str();
    m_shortenedText.clear();
    m_shortenedText.shrink_to_fit();
    return true;
}
