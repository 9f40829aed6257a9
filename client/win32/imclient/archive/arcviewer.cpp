// The archived-session viewer (see arcviewer.h).
#include "arcviewer.h"

#include <richedit.h>
#include <richole.h>

#include <algorithm>

#include "arcdates.h"
#include "controls/bitmapimage.h"
#include "controls/controlhost.h"
#include "controls/objectrefusal.h"
#include "conversation/emoticons.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "rtfreceived.h"
#include "settings/prefsstore.h"
#include "util/bstrtext.h"

namespace {

// Participant colours of notice lines.
const COLORREF kNoticeColours[] = {RGB(0x1F, 0x4E, 0x9A), RGB(0x9A, 0x1F, 0x4E)};

CHARFORMAT2W Format(DWORD mask)
{
    CHARFORMAT2W f = {};
    f.cbSize = sizeof f;
    f.dwMask = mask;
    return f;
}

// Whether RTF ends with a paragraph mark before its closing braces, so
// that the next line starts on a line of its own.
bool EndsWithParagraph(const std::string &rtf)
{
    size_t end = rtf.find_last_not_of(" \t\r\n}");
    if (end == std::string::npos || end < 3)
        return false;
    return rtf.compare(end - 3, 4, "\\par") == 0;
}

// RTF in the ANSI code page, as the rich edit reads a byte stream. RTF
// carries characters beyond it as escapes; texts that are not RTF never go
// through it, so that no character of theirs is lost.
std::string ToAnsi(const wchar_t *text)
{
    const int length = lstrlenW(text);
    if (!length)
        return std::string();
    const int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? (size_t)size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_ACP, 0, text, length, &out[0], size, nullptr, nullptr);
    return out;
}

} // namespace

CArcConvViewer::CArcConvViewer(CMessageMap *owner, DWORD msgMapId) : CMyRichEdit(owner, msgMapId) {}

CArcConvViewer::~CArcConvViewer() { Shutdown(); }

bool CArcConvViewer::Init()
{
    bool ole = GetOleInterface();
    Send(EM_LIMITTEXT, 0, 0);
    // Nothing is typed into the viewer: no undo is recorded for the lines
    // it adds.
    Send(EM_SETUNDOLIMIT, 0, 0);
    if (!m_refusal)
        m_refusal = new ObjectRefusal;
    Send(EM_SETOLECALLBACK, 0, (LPARAM)m_refusal);
    return ole;
}

void CArcConvViewer::Shutdown()
{
    if (m_hWnd && ::IsWindow(m_hWnd))
        Send(EM_SETOLECALLBACK, 0, 0);
    ReleaseOleInterface();
    if (m_converter) {
        ::SendMessageW(m_converter, EM_SETOLECALLBACK, 0, 0);
        ::DestroyWindow(m_converter);
        m_converter = nullptr;
    }
    if (m_refusal) {
        m_refusal->Release();
        m_refusal = nullptr;
    }
}

void CArcConvViewer::Reset()
{
    m_shown = nullptr;
    ClearText();
    m_line = kLineDone;
    m_lengthBound = 0;
}

long CArcConvViewer::CountObjects() { return m_ole ? m_ole->GetObjectCount() : 0; }

// ---- lines --------------------------------------------------------------------

// The caret past the last character: the control places a position beyond
// the text at its end, which spares counting the text for every line.
void CArcConvViewer::MoveToEnd()
{
    const WPARAM beyond = 0x7FFFFFF0;
    Render(EM_SETSEL, beyond, (LPARAM)beyond);
}

void CArcConvViewer::StartLine()
{
    MoveToEnd();
    if (m_line == kLineUnknown) {
        const long n = GetTextLength();
        _bstr_t last;
        if (n > 0)
            GetTextRange(last, n - 1, n);
        const wchar_t c = last.length() ? ((const wchar_t *)last)[0] : L'\r';
        m_line = c == L'\r' || c == L'\n' ? kLineDone : kLineOpen;
    }
    if (m_line == kLineOpen) {
        Render(EM_REPLACESEL, FALSE, (LPARAM)L"\r");
        m_lengthBound++;
    }
    m_line = kLineDone;
}

// After StartLine: the caret is at the end.
void CArcConvViewer::InsertText(const wchar_t *text, const CHARFORMAT2W &format)
{
    Render(EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
    Render(EM_REPLACESEL, FALSE, (LPARAM)text);
    const size_t n = wcslen(text);
    m_lengthBound += (long)n;
    if (n)
        m_line = text[n - 1] == L'\r' ? kLineDone : kLineOpen;
}

// One insertion for the whole line: the name (after the string) and the
// time in the notice format.
void CArcConvViewer::AddNoticeLine(DATE time, const wchar_t *text, bool showTime, int colour, UINT stringId)
{
    StartLine();
    CHARFORMAT2W f = Format(CFM_BOLD | CFM_COLOR | CFM_ITALIC | CFM_UNDERLINE | CFM_BACKCOLOR);
    f.dwEffects = CFE_BOLD;
    f.crTextColor = kNoticeColours[colour == 1 ? 1 : 0];
    f.crBackColor = GetSysColor(COLOR_WINDOW);
    _bstr_t line = stringId ? LoadResString(stringId) : _bstr_t(L"");
    line += text ? text : L"";
    if (showTime)
        line += L" (" + FormatTimeOfDay(time) + L")";
    line += L"\r";
    InsertText(Text(line), f);
}

void CArcConvViewer::AddPlainLine(const wchar_t *text, bool senderFormat)
{
    if (!text || !text[0])
        return;
    StartLine();
    CHARFORMAT2W f = Format(CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_COLOR | CFM_BACKCOLOR);
    f.crBackColor = GetSysColor(COLOR_WINDOW);
    f.crTextColor = GetSysColor(COLOR_WINDOWTEXT);
    if (senderFormat) {
        f.dwMask |= CFM_FACE | CFM_SIZE | CFM_CHARSET;
        _bstr_t face = g_prefsStore.GetComposeFontName();
        lstrcpynW(f.szFaceName, Text(face), LF_FACESIZE);
        const int height = g_prefsStore.GetComposeFontHeight();
        HDC dc = ::GetDC(nullptr);
        const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
        if (dc)
            ::ReleaseDC(nullptr, dc);
        f.yHeight = dpi > 0 ? MulDiv(height < 0 ? -height : height, 1440, dpi) : 200;
        f.bCharSet = (BYTE)g_prefsStore.GetComposeFontCharset();
        f.crTextColor = g_prefsStore.GetComposeFontColor();
        if (g_prefsStore.GetComposeFontBold())
            f.dwEffects |= CFE_BOLD;
        if (g_prefsStore.GetComposeFontItalic())
            f.dwEffects |= CFE_ITALIC;
        if (g_prefsStore.GetComposeFontUnderline())
            f.dwEffects |= CFE_UNDERLINE;
    }
    std::wstring line = text;
    line += L"\r";
    InsertText(line.c_str(), f);
}

// ---- RTF ------------------------------------------------------------------------

bool CArcConvViewer::StreamRtf(HWND control, const std::string &rtf, DWORD flags)
{
    const std::string safe = CleanReceivedRtf(rtf.data(), rtf.size());
    const char *cursor = safe.c_str();
    EDITSTREAM stream = {};
    stream.dwCookie = (DWORD_PTR)&cursor;
    stream.pfnCallback = &CMyRichEdit::StreamInCallback;
    if (control == m_hWnd)
        Render(EM_STREAMIN, flags, (LPARAM)&stream);
    else
        ::SendMessageW(control, EM_STREAMIN, flags, (LPARAM)&stream);
    return stream.dwError == 0;
}

bool CArcConvViewer::InsertRtf(const wchar_t *text)
{
    if (!IsRichText(text)) {
        AddPlainLine(text, false);
        return true;
    }
    const std::string rtf = ToAnsi(text);
    StartLine();
    const bool read = StreamRtf(m_hWnd, rtf, SF_RTF | SFF_SELECTION);
    m_lengthBound += (long)std::min<size_t>(rtf.size(), 0x7FFFFFF);
    m_line = EndsWithParagraph(rtf) ? kLineDone : kLineUnknown;
    return read;
}

HWND CArcConvViewer::Converter()
{
    if (!m_converter) {
        m_converter = ::CreateWindowExW(0, L"RichEdit20W", L"", WS_POPUP | ES_MULTILINE, 0, 0, 100, 100, nullptr,
                                        nullptr, nullptr, nullptr);
        if (m_converter) {
            ::SendMessageW(m_converter, EM_EXLIMITTEXT, 0, 0x7FFFFFF0);
            if (!m_refusal)
                m_refusal = new ObjectRefusal;
            ::SendMessageW(m_converter, EM_SETOLECALLBACK, 0, (LPARAM)m_refusal);
        }
    }
    return m_converter;
}

_bstr_t CArcConvViewer::RtfToPlainText(const wchar_t *given)
{
    if (!IsRichText(given))
        return _bstr_t(given);
    HWND converter = Converter();
    if (!converter)
        return _bstr_t(L"");
    ::SetWindowTextW(converter, L"");
    StreamRtf(converter, ToAnsi(given), SF_RTF);
    GETTEXTLENGTHEX length = {GTL_USECRLF | GTL_NUMCHARS, 1200};
    const LRESULT n = ::SendMessageW(converter, EM_GETTEXTLENGTHEX, (WPARAM)&length, 0);
    if (n <= 0)
        return _bstr_t(L"");
    std::wstring text((size_t)n + 1, L'\0');
    GETTEXTEX get = {};
    get.cb = (DWORD)(text.size() * sizeof(wchar_t));
    get.flags = GT_USECRLF;
    get.codepage = 1200;
    const LRESULT got = ::SendMessageW(converter, EM_GETTEXTEX, (WPARAM)&get, (LPARAM)&text[0]);
    text.resize(got > 0 ? (size_t)got : 0);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r'))
        text.pop_back();
    return _bstr_t(text.c_str());
}

bool CArcConvViewer::AddRtfText(const wchar_t *rtf)
{
    if (m_lengthBound > kFullLength)
        m_lengthBound = GetTextLength();
    if (m_lengthBound > kFullLength) {
        ShowResMessageBox(IDS_VIEW_FULL, MB_ICONINFORMATION);
        return false;
    }
    if (g_prefsStore.GetUseSenderFont())
        return InsertRtf(rtf);
    AddPlainLine(Text(RtfToPlainText(rtf)), false);
    return true;
}

// ---- pictures, highlighting, heading ------------------------------------------

long CArcConvViewer::EndPosition()
{
    MoveToEnd();
    CHARRANGE at = {0, 0};
    Render(EM_EXGETSEL, 0, (LPARAM)&at);
    return at.cpMax;
}

void CArcConvViewer::ReplaceEmoticons(long start)
{
    // A form begins with a space, which may stand just before the text.
    const long base = start > 0 ? start - 1 : 0;
    const long end = EndPosition();
    if (!m_ole || end <= start)
        return;
    _bstr_t region;
    GetTextRange(region, base, end);
    const int length = (int)region.length();
    if (!length)
        return;
    // Last first, so that each picture leaves the positions before it. The
    // callback that refuses the objects of other users' RTF stands aside
    // while the viewer puts in its own pictures.
    Send(EM_SETOLECALLBACK, 0, 0);
    for (const EmoticonHit &hit : ScanMessageEmoticons(Text(region), length, (int)(start - base))) {
        CHARRANGE range = {base + hit.start, base + hit.start + hit.length - 1};
        Render(EM_EXSETSEL, 0, (LPARAM)&range);
        InsertEmoticon(hit.index);
    }
    Send(EM_SETOLECALLBACK, 0, (LPARAM)m_refusal);
    MoveToEnd();
    m_line = kLineUnknown;
}

void CArcConvViewer::InsertEventImage(bool beforeLineEnd)
{
    if (!m_ole)
        return;
    BitmapImage image;
    if (!image.LoadFromResources(IDB_EVENT, false))
        return;
    HBITMAP picture = image.CreateFrameBitmap(GetSysColor(COLOR_WINDOW), 0, 0);
    if (!picture)
        return;
    if (beforeLineEnd) {
        const long end = EndPosition();
        CHARRANGE at = {end > 0 ? end - 1 : 0, end > 0 ? end - 1 : 0};
        Render(EM_EXSETSEL, 0, (LPARAM)&at);
    } else {
        StartLine();
    }
    // The callback that refuses the objects of other users' RTF stands
    // aside for the viewer's own picture.
    Send(EM_SETOLECALLBACK, 0, 0);
    GetControlHost().InsertPicture(m_ole, picture, 0);
    Send(EM_SETOLECALLBACK, 0, (LPARAM)m_refusal);
    DeleteObject(picture);
    m_lengthBound++;
    // A picture that begins a line: the line's text goes on beside it.
    if (!beforeLineEnd)
        m_line = kLineDone;
}

void CArcConvViewer::HighlightMatches(const wchar_t *words)
{
    if (!words || !words[0])
        return;
    FINDTEXTEXW find = {};
    find.chrg.cpMin = 0;
    find.chrg.cpMax = -1;
    find.lpstrText = words;
    LONG first = -1;
    for (;;) {
        const LRESULT at = Send(EM_FINDTEXTEXW, FR_DOWN, (LPARAM)&find);
        if (at < 0 || find.chrgText.cpMax <= find.chrgText.cpMin)
            break;
        Send(EM_EXSETSEL, 0, (LPARAM)&find.chrgText);
        HighlightSelection();
        if (first < 0)
            first = find.chrgText.cpMin;
        find.chrg.cpMin = find.chrgText.cpMax;
    }
    if (first >= 0) {
        SetCaretPos(first);
        ScrollCaret();
    }
}

_bstr_t CArcConvViewer::FormatTime(DATE date)
{
    return L" " + LoadResString(IDS_PRINT_DOCUMENT) + L":  " + FormatDateTime(date);
}
