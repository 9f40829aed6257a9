// The rich-edit wrapper's character and paragraph formats, colours and the
// font dialog.
#include "myrichedit.h"

#include "util/clutilfonts.h"
#include "controlhost.h"

namespace {

const COLORREF kWhite = 0xFFFFFF, kBlack = 0;
// The font dialog's strikeout check box.
const int kStrikeOutBox = 1040;

// The control ignores fields whose bit is missing from `mask`, so callers fill in just what they
// name. The zeroed dwEffects matters too: with CFM_COLOR or CFM_BACKCOLOR in the mask it switches
// the automatic colour off, and the colour given then counts. cbSize tells the control which
// version of the structure it gets.
CHARFORMAT2W NewCharFormat(DWORD mask)
{
    CHARFORMAT2W format = {};
    format.cbSize = sizeof format;
    format.dwMask = mask;
    return format;
}

// CF_EFFECTS brings a strikeout box along with underline and colour, but the wrapper neither reads
// nor writes strikeout, so the box is hidden. Returning 0 leaves the message to the dialog's own
// handling.
UINT_PTR CALLBACK ChooseFontHookProc(HWND dialog, UINT msg, WPARAM, LPARAM)
{
    if (msg == WM_INITDIALOG) {
        HWND box = GetDlgItem(dialog, kStrikeOutBox);
        if (box)
            ShowWindow(box, SW_HIDE);
    }
    return 0;
}

} // namespace

void CMyRichEdit::GetSelectionFormat(BOOL *bold, BOOL *italic, BOOL *underline, _bstr_t *face, LONG *height,
                                     BYTE *pitchAndFamily, BYTE *charSet)
{
    DWORD mask = (bold ? CFM_BOLD : 0) | (italic ? CFM_ITALIC : 0) | (underline ? CFM_UNDERLINE : 0) |
                 (height ? CFM_SIZE : 0) | (face ? CFM_FACE : 0);
    CHARFORMAT2W format = NewCharFormat(mask);
    Send(EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
    if (bold)
        *bold = (format.dwEffects & CFE_BOLD) != 0;
    // The comparison turns the bit into 0 or 1; CFE_ITALIC, for instance, is 2 and would otherwise
    // reach the caller as 2.
    if (italic)
        *italic = (format.dwEffects & CFE_ITALIC) != 0;
    if (underline)
        *underline = (format.dwEffects & CFE_UNDERLINE) != 0;
    if (face)
        *face = format.szFaceName;
    // In twips, a twentieth of a point: 12-point text gives 240. ClearText and ChooseFontDlg
    // divide by 20 before they use it.
    if (height)
        *height = format.yHeight;
    if (pitchAndFamily)
        *pitchAndFamily = format.bPitchAndFamily;
    if (charSet)
        *charSet = format.bCharSet;
}

COLORREF CMyRichEdit::GetTextColor()
{
    CHARFORMAT2W format = NewCharFormat(CFM_COLOR);
    Send(EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
    return format.crTextColor;
}

// The mask names the attribute and the effect bit gives its state: CFM_BOLD with effects 0 takes
// bold away and leaves italic and underline alone.
void CMyRichEdit::SetCharFormat(DWORD mask, DWORD effects, bool wholeText)
{
    CHARFORMAT2W format = NewCharFormat(mask);
    format.dwEffects = effects;
    Send(EM_SETCHARFORMAT, wholeText ? SCF_ALL : SCF_SELECTION, (LPARAM)&format);
}

void CMyRichEdit::SetBold(bool on, bool wholeText) { SetCharFormat(CFM_BOLD, on ? CFE_BOLD : 0, wholeText); }

void CMyRichEdit::SetItalic(bool on, bool wholeText) { SetCharFormat(CFM_ITALIC, on ? CFE_ITALIC : 0, wholeText); }

void CMyRichEdit::SetUnderline(bool on, bool wholeText)
{
    SetCharFormat(CFM_UNDERLINE, on ? CFE_UNDERLINE : 0, wholeText);
}

void CMyRichEdit::SetFontSize(short points, bool wholeText)
{
    CHARFORMAT2W format = NewCharFormat(CFM_SIZE);
    format.yHeight = points * 20;
    Send(EM_SETCHARFORMAT, wholeText ? SCF_ALL : SCF_SELECTION, (LPARAM)&format);
}

void CMyRichEdit::SetFont(const wchar_t *face, BYTE pitchAndFamily, BYTE charSet, bool wholeText)
{
    CHARFORMAT2W format = NewCharFormat(CFM_FACE | CFM_CHARSET);
    lstrcpynW(format.szFaceName, face ? face : L"", LF_FACESIZE);
    format.bCharSet = charSet;
    format.bPitchAndFamily = pitchAndFamily;
    WPARAM flags = wholeText ? SCF_ALL : (SCF_SELECTION | (HasSelection() ? 0 : SCF_WORD));
    Send(EM_SETCHARFORMAT, flags, (LPARAM)&format);
}

void CMyRichEdit::ApplyTextColor(COLORREF color, DWORD flags)
{
    CHARFORMAT2W format = NewCharFormat(CFM_COLOR);
    format.crTextColor = color;
    // With nothing selected the word around the caret is recoloured, as SetFont does for the face;
    // the bit joins the scope the caller passed.
    if (!HasSelection())
        flags |= SCF_WORD;
    Send(EM_SETCHARFORMAT, flags, (LPARAM)&format);
}

void CMyRichEdit::SetTextColor(COLORREF color, DWORD flags)
{
    // Changes this method's own copy, not the caller's colour. White asked for on a white
    // background is applied as black.
    AdjustColorToBackground(&color);
    ApplyTextColor(color, flags);
}

// The highlight is character formatting: it stays on these characters when the selection moves on,
// and it keeps the system colours of the moment of the call.
void CMyRichEdit::HighlightSelection()
{
    CHARFORMAT2W format = NewCharFormat(CFM_COLOR | CFM_BACKCOLOR);
    format.crTextColor = GetSysColor(COLOR_HIGHLIGHTTEXT);
    format.crBackColor = GetSysColor(COLOR_HIGHLIGHT);
    Send(EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&format);
}

CMyRichEdit::SelectionFormat CMyRichEdit::ReadSelectionFormat()
{
    SelectionFormat f = {FALSE, FALSE, FALSE, _bstr_t(), 0, 0, 0, 0};
    GetSelectionFormat(&f.bold, &f.italic, &f.underline, &f.face, &f.height, &f.pitchAndFamily, &f.charSet);
    f.color = GetTextColor();
    return f;
}

void CMyRichEdit::ClearText()
{
    // Must come first, since the format cannot be read once the text is gone. It is the format at
    // the selection or caret as the caller left it, before SelectAll.
    SelectionFormat f = ReadSelectionFormat();
    SelectAll();
    Send(EM_REPLACESEL, 0, (LPARAM)L"");
    SetFont(f.face.length() ? (const wchar_t *)f.face : L"", f.pitchAndFamily, f.charSet, true);
    // The text is empty by now, so the selection scope means the typing format. Twips go back to
    // points here: 240 becomes 12, which SetFontSize multiplies up again.
    SetFontSize((short)(f.height / 20), false);
    SetBold(f.bold != FALSE, false);
    SetItalic(f.italic != FALSE, false);
    SetUnderline(f.underline != FALSE, false);
    SetTextColor(f.color, SCF_ALL);
    // The typing format as well: not every control carries a colour given to
    // all of an empty text over to the insertion point.
    SetTextColor(f.color, SCF_SELECTION);
}

// ---- paragraph formats ------------------------------------------------------------

void CMyRichEdit::SetParagraph(DWORD mask, BYTE lineSpacingRule, LONG spaceBefore)
{
    // The fields are filled in whatever the mask says, and only those whose PFM_ bit is in `mask`
    // take effect. SetParagraphIndent therefore leaves the line spacing alone although it passes a
    // rule of 0.
    PARAFORMAT2 format = {};
    format.cbSize = sizeof format;
    format.dwMask = mask;
    format.bLineSpacingRule = lineSpacingRule;
    format.dxStartIndent = 100;
    format.dxRightIndent = 100;
    format.dySpaceBefore = spaceBefore;
    Send(EM_SETPARAFORMAT, 0, (LPARAM)&format);
}

void CMyRichEdit::SetParagraphIndent() { SetParagraph(PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_SPACEBEFORE, 0, 0); }

// ---- colours ----------------------------------------------------------------------------

COLORREF CMyRichEdit::GetBackgroundColor()
{
    if (GetControlHost().WindowsColorsMode())
        return GetSysColor(COLOR_WINDOW);
    HDC dc = ::GetDC(m_hWnd);
    COLORREF color = GetBkColor(dc);
    ::ReleaseDC(m_hWnd, dc);
    return color;
}

void CMyRichEdit::SetBackgroundColor(bool useSystemColor, COLORREF color, bool keepContrast)
{
    if (keepContrast)
        EnsureTextContrast(useSystemColor, &color);
    // With a non-zero wParam the control takes the system's window colour and ignores `color`.
    Send(EM_SETBKGNDCOLOR, useSystemColor, color);
}

// The new colour is applied as it stands: measured against the background
// that is being replaced, it would turn back to the colour of the new one.
void CMyRichEdit::EnsureTextContrast(bool useSystemColor, COLORREF *color)
{
    if (useSystemColor)
        *color = GetSysColor(COLOR_WINDOW);
    COLORREF text = GetTextColor();
    if (text != *color)
        return;
    if (text == kWhite)
        ApplyTextColor(kBlack, SCF_SELECTION);
    else if (text == kBlack)
        ApplyTextColor(kWhite, SCF_SELECTION);
}

COLORREF CMyRichEdit::AdjustColorToBackground(COLORREF *color)
{
    COLORREF background = GetBackgroundColor();
    if (*color == background) {
        if (*color == kWhite)
            *color = kBlack;
        else if (*color == kBlack)
            *color = kWhite;
    }
    return background;
}

// ---- the font dialog -----------------------------------------------------------------------

bool CMyRichEdit::ChooseFontDlg()
{
    SelectionFormat f = ReadSelectionFormat();
    LOGFONTW lf = {};
    if (f.face.length())
        lstrcpynW(lf.lfFaceName, f.face, LF_FACESIZE);
    lf.lfHeight = PointsToFontHeight(f.height / 20);
    lf.lfWeight = f.bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = f.italic ? 1 : 0;
    lf.lfUnderline = f.underline ? 1 : 0;
    CHOOSEFONTW choose = {};
    choose.lStructSize = sizeof choose;
    choose.hwndOwner = m_hWnd;
    choose.lpLogFont = &lf;
    choose.rgbColors = f.color;
    // CF_INITTOLOGFONTSTRUCT makes the dialog start from `lf`, CF_EFFECTS offers underline and the
    // colour in rgbColors, and without CF_ENABLEHOOK the hook would not run.
    choose.Flags = CF_SCREENFONTS | CF_ENABLEHOOK | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS | CF_NOSCRIPTSEL;
    choose.lpfnHook = ChooseFontHookProc;
    // Cancelling and failing both end here, before a setter has run, so the text keeps its format.
    if (!ChooseFontW(&choose))
        return false;
    SetFont(lf.lfFaceName, lf.lfPitchAndFamily, lf.lfCharSet, false);
    SetBold(lf.lfWeight == FW_BOLD, false);
    SetItalic(lf.lfItalic != 0, false);
    SetUnderline(lf.lfUnderline != 0, false);
    SetTextColor(choose.rgbColors, SCF_SELECTION);
    SetFontSize((short)PixelsToPoints(lf.lfHeight), false);
    return true;
}
