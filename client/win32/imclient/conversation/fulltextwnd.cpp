// The transcript's setup, formats and line builders.
#include "fulltextwnd.h"

#include "controls/bitmapimage.h"
#include "controls/controlhost.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "historyjob.h"
#include "imagedataobject.h"
#include "settings/prefsstore.h"
#include "util/clutilfonts.h"
#include "util/clutilsystem.h"
#include "util/bstrtext.h"

namespace {

const COLORREF kGrey = CFullTextWnd::kNoticeGrey;
const COLORREF kRed = 0x0000FF;
// COLORREF keeps blue in the high byte and red in the low one, so 0x946300 is blue 0x94, green
// 0x63 and no red.
const COLORREF kParticipantColors[10] = {0x946300, 0x297321, 0x2131A5, 0x764984, 0x425273,
                                         0x006BFF, 0x00C694, 0x00A5FF, 0x6BADDE, 0xB5CE39};
const DWORD kAllParagraph = PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_SPACEBEFORE | PFM_LINESPACING;
// Without CFM_COLOR, a format applied with this mask alone leaves the text colour as it was,
// whatever colour argument goes along.
const DWORD kFontMask = CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE;
// Line spacing rules.
const BYTE kSingle = 0, kOneAndAHalf = 1;
const LONG kSpaceBefore = 100;

_bstr_t DefaultFace()
{
    _bstr_t face;
    GetDefaultLogFont(face);
    return face;
}

} // namespace

CFullTextWnd::CFullTextWnd(CMessageMap *owner, DWORD msgMapId) : CMyRichEdit(owner, msgMapId) {}

CFullTextWnd::CFullTextWnd() : CMyRichEdit() {}

CFullTextWnd::~CFullTextWnd()
{
    DeleteWorker(true);
    // The timer's slices insert pictures through the OLE interface and the cached frames, so it is
    // stopped before either is let go.
    StopPictureTimer();
    ReleaseOleInterface();
    FreeEmoticonFrames();
}

void CFullTextWnd::Reset()
{
    ReleaseOleInterface();
    GetOleInterface();
    Send(EM_SETEVENTMASK, 0, ENM_LINK | ENM_PROTECTED);
    Send(EM_AUTOURLDETECT, TRUE, 0);
    // Zero selects the control's default limit; it does not forbid text.
    Send(EM_LIMITTEXT, 0, 0);
    // Nothing of a read-only transcript is ever undone; keeping undo steps
    // makes every insertion into a long text slower.
    Send(EM_SETUNDOLIMIT, 0, 0);
    SetParagraphIndent();
    ApplyFormat(kFontMask, 0, Text(DefaultFace()), DefaultPoints(), 0, SCF_DEFAULT);
}

// ---- the insertion point -------------------------------------------------------

long CFullTextWnd::CaretToEnd()
{
    long n = GetTextLength();
    CHARRANGE range = {0, 0};
    Send(EM_EXGETSEL, 0, (LPARAM)&range);
    // An insertion leaves the caret behind its text, so a run of appends finds it in place and
    // skips both selection messages.
    if (range.cpMin == n && range.cpMax == n)
        return n;
    // Everything, then the selection collapsed to its end: no position to
    // look up.
    Send(EM_SETSEL, 0, -1);
    Send(EM_SETSEL, (WPARAM)-1, -1);
    return n;
}

// EM_REPLACESEL overwrites whatever is selected, so code that appends goes through CaretToEnd
// first. A null text counts as empty.
void CFullTextWnd::Insert(const wchar_t *text) { Send(EM_REPLACESEL, FALSE, (LPARAM)(text ? text : L"")); }

// Only the fields named in `mask` take effect; callers pass null or 0 for the rest. With
// SCF_SELECTION and an empty selection the format applies to the text inserted next, which is why
// it is set after CaretToEnd and before Insert.
void CFullTextWnd::ApplyFormat(DWORD mask, DWORD effects, const wchar_t *face, int points, COLORREF color,
                               WPARAM scope)
{
    CHARFORMAT2W format = {};
    format.cbSize = sizeof format;
    format.dwMask = mask;
    format.dwEffects = effects;
    format.crTextColor = color;
    // Heights are in twips, a twentieth of a point: 9 points become 180.
    format.yHeight = points * 20;
    if (face)
        lstrcpynW(format.szFaceName, face, LF_FACESIZE);
    Send(EM_SETCHARFORMAT, scope, (LPARAM)&format);
}

int CFullTextWnd::DefaultPoints()
{
    // A compose height of 12 points gives 9 here; 10 points would give 7 and is raised to 8.
    int points = PixelsToPoints(g_prefsStore.GetComposeFontHeight()) - 3;
    return points < 8 ? 8 : points;
}

int CFullTextWnd::ComposePoints(bool systemLine)
{
    int points = PixelsToPoints(g_prefsStore.GetComposeFontHeight()) - (systemLine ? 3 : 0);
    return points < 9 ? 8 : points;
}

// ---- formats ------------------------------------------------------------------------

void CFullTextWnd::ApplyDefaultFormat() { ApplyFormat(kFontMask, 0, Text(DefaultFace()), DefaultPoints(), 0); }

void CFullTextWnd::ApplyNoticeFormat()
{
    ApplyFormat(kFontMask | CFM_COLOR, 0, Text(DefaultFace()), DefaultPoints(), kGrey);
}

COLORREF CFullTextWnd::ParticipantColor(int index, bool useSystemColor)
{
    // The double modulo keeps a negative index inside the table: -1 stays -1, plus 10 is 9, and 9
    // is used. Index 23 gives 3.
    return useSystemColor ? GetSysColor(COLOR_WINDOWTEXT) : kParticipantColors[((index % 10) + 10) % 10];
}

void CFullTextWnd::ApplyParticipantColor(int index, bool useSystemColor)
{
    ApplyFormat(kFontMask | CFM_COLOR, 0, Text(DefaultFace()), DefaultPoints(), ParticipantColor(index, useSystemColor));
}

void CFullTextWnd::ApplyComposeFont(bool systemLine)
{
    DWORD effects = (g_prefsStore.GetComposeFontBold() ? CFE_BOLD : 0) |
                    (g_prefsStore.GetComposeFontItalic() ? CFE_ITALIC : 0) |
                    (g_prefsStore.GetComposeFontUnderline() ? CFE_UNDERLINE : 0);
    // The mask has no colour, so what ApplySenderColor set before this call stays.
    ApplyFormat(kFontMask, effects, Text(g_prefsStore.GetComposeFontName()), ComposePoints(systemLine), 0);
}

void CFullTextWnd::ApplySenderColor(bool systemLine)
{
    ApplyFormat(CFM_COLOR, 0, nullptr, 0, systemLine ? kGrey : g_prefsStore.GetComposeFontColor());
}

// ---- lines --------------------------------------------------------------------------

void CFullTextWnd::AddMessage(const CFullTextWndMessage &entry)
{
    AddMessageHeader(entry);
    AddMessageText(entry);
}

void CFullTextWnd::AddMessageHeader(const CFullTextWndMessage &entry)
{
    if (!HasEntryHeader(entry))
        return;
    CaretToEnd();
    SetParagraph(kAllParagraph, kOneAndAHalf, kSpaceBefore);
    ApplyNoticeFormat();
    Insert(FormatSenderLabel(entry) + L" " + entry.m_time + m_lineBreak);
}

void CFullTextWnd::AddMessageText(const CFullTextWndMessage &entry)
{
    const bool systemLine = IsSystemEntry(entry.m_kind);
    CaretToEnd();
    // A message's gap above sits on its header line; a system entry has no header, so its body
    // carries the gap.
    SetParagraph(kAllParagraph, kSingle, systemLine ? kSpaceBefore : 0);
    ApplySenderColor(systemLine);
    ApplyComposeFont(systemLine);
    if (entry.m_kind == kEntryFileOffer)
        AddFileOfferLine(entry);
    else
        Insert(GetEntryText(entry) + m_lineBreak);
}

std::wstring CFullTextWnd::NoticeLineText(const wchar_t *text, UINT stringId)
{
    std::wstring line = stringId ? Text(LoadResString(stringId)) : L"";
    line += text ? text : L"";
    // The parent's drawing runs right to left exactly when its extended
    // style says so; the style is read without a device context.
    if (::GetWindowLongPtrW(::GetParent(m_hWnd), GWL_EXSTYLE) & WS_EX_LAYOUTRTL)
        line += L"\x200F";
    return line;
}

// The text goes in first in the participant's colour and the time behind it in grey, since one
// insertion carries one character format. Undrawn, that takes one insertion without a time and two
// with it; drawn, the line end follows as an insertion of its own.
void CFullTextWnd::AddNoticeLine(const ConvTime &time, const wchar_t *text, bool showTime, int colorIndex,
                                 UINT stringId)
{
    const _bstr_t line = NoticeLineText(text, stringId).c_str();
    // A control that draws shows the line before its time; inside a batch
    // or with its drawing off (no WS_VISIBLE) nothing is drawn in between,
    // and the line end goes in with the last part.
    const bool drawn = !InBatch() && ::IsWindowVisible(m_hWnd);
    CaretToEnd();
    SetParagraph(kAllParagraph, kOneAndAHalf, kSpaceBefore);
    ApplyParticipantColor(colorIndex, GetControlHost().WindowsColorsMode());
    if (!showTime && !drawn) {
        Insert(line + m_lineBreak);
        return;
    }
    Insert(line);
    if (drawn)
        ::UpdateWindow(m_hWnd);
    if (showTime) {
        CaretToEnd();
        ApplyNoticeFormat();
        if (!drawn) {
            Insert(FormatConvTime(time, true, true, true) + m_lineBreak);
            return;
        }
        Insert(FormatConvTime(time, true, true, true));
    }
    // Only a drawn line gets here; both undrawn cases have returned with their line end already
    // in.
    CaretToEnd();
    Insert(m_lineBreak);
    ::UpdateWindow(m_hWnd);
}

int CFullTextWnd::AddPlainLine(const wchar_t *text, bool systemLine)
{
    if (!text || !*text)
        return 0;
    CaretToEnd();
    SetParagraph(kAllParagraph, kSingle, 0);
    ApplySenderColor(systemLine);
    ApplyComposeFont(systemLine);
    Insert(_bstr_t(text) + m_lineBreak);
    return 1;
}

void CFullTextWnd::AddNameListLine(UINT stringId, const std::vector<_bstr_t> &names)
{
    _bstr_t line = LoadResString(stringId);
    // A separator goes before each name but the first: two names give "A, B", and an empty list
    // leaves just the string.
    for (size_t i = 0; i < names.size(); i++) {
        if (i)
            line += L", ";
        line += names[i];
    }
    line += m_lineBreak;
    CaretToEnd();
    // CFM_SIZE is left out, so the 0 points change nothing and the line keeps the size in force at
    // the end. CFM_BOLD with no effects turns bold off.
    ApplyFormat(CFM_COLOR | CFM_BOLD | CFM_FACE, 0, Text(DefaultFace()), 0, kRed);
    Insert(line);
}

bool CFullTextWnd::InsertBitmap(UINT id, bool lineEnd)
{
    CaretToEnd();
    HBITMAP bitmap = LoadBitmapW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(id));
    if (!bitmap)
        return false;
    bool inserted = CImageDataObject::InsertBitmap(m_ole, bitmap, kNotAnEmoticon);
    // CImageDataObject works on its own copy, so this bitmap is still ours to delete, inserted or
    // not.
    DeleteObject(bitmap);
    // The line end goes in even when the picture could not be inserted; a bitmap that did not load
    // has already returned without one.
    if (lineEnd)
        Insert(m_lineBreak);
    return inserted;
}

// Works at the current selection and does not move the caret to the end, unlike InsertBitmap.
bool CFullTextWnd::InsertFileImage(UINT id, int frameCount, int frameIndex)
{
    BitmapImage strip;
    if (!strip.LoadFromResources(id, false) || frameCount < 1)
        return false;
    strip.SetFrameWidth(strip.GetWidth() / frameCount);
    HBITMAP frame = strip.CreateFrameBitmap(GetSysColor(COLOR_WINDOW), frameIndex, 0);
    strip.Free();
    if (!frame)
        return false;
    Insert(L" ");
    bool inserted = CImageDataObject::InsertBitmap(m_ole, frame, kNotAnEmoticon);
    DeleteObject(frame);
    Insert(L" ");
    return inserted;
}

void CFullTextWnd::NudgeScroll()
{
    ::PostMessageW(m_hWnd, EM_SCROLL, SB_LINEUP, 0);
    ::PostMessageW(m_hWnd, EM_SCROLL, SB_LINEDOWN, 0);
}

void CFullTextWnd::BeginBatch()
{
    // Only the step from 0 to 1 turns drawing off; nested batches just count, so each BeginBatch
    // needs its EndBatch.
    if (m_batch++ == 0)
        Send(WM_SETREDRAW, FALSE, 0);
}

void CFullTextWnd::EndBatch()
{
    // A call without an open batch returns before the count can go negative. With two open, 2
    // falls to 1 and drawing stays off; only the step from 1 to 0 goes on.
    if (m_batch <= 0 || --m_batch > 0)
        return;
    // The batch's pictures go in slices, the first one now.
    InsertPictureSlices();
    // What was inserted while drawing was off is not repainted by itself, so the whole window is
    // invalidated once drawing is back on.
    Send(WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);
    CaretToEnd();
    Send(EM_SCROLLCARET);
}
