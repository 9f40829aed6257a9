// Printing the rich-edit wrapper's text with a heading on the first page.
#include "myrichedit.h"

#include "util/clutilfonts.h"
#include "core/clientseams.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"

namespace {

const int kTwipsPerInch = 1440;

// The heading and subheading, centred at the top of the first page in the
// client's interface face, one seventh of an inch high.
void DrawHeading(HDC dc, int horzRes, int logPixelsY, const wchar_t *heading, const wchar_t *subheading)
{
    _bstr_t face;
    GetDefaultLogFont(face);
    LOGFONTW lf = {};
    if (face.length())
        lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    lf.lfHeight = -(logPixelsY / 7);
    lf.lfWeight = 500;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = 0x22;
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICW metrics = {};
    GetTextMetricsW(dc, &metrics);
    int h = metrics.tmHeight + metrics.tmExternalLeading;
    RECT top = {10, 10, horzRes - 10, h + 10};
    DrawTextW(dc, heading ? heading : L"", -1, &top, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    const wchar_t *sub = subheading ? subheading : L"";
    SIZE extent = {0, 0};
    GetTextExtentPoint32W(dc, sub, lstrlenW(sub), &extent);
    RECT below = {10, h + 30, horzRes - 10, h + 30};
    int width = below.right - below.left;
    below.bottom += (width > 0 ? extent.cx / width + 1 : 1) * h;
    DrawTextW(dc, sub, -1, &below, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
    SelectObject(dc, old);
    DeleteObject(font);
}

} // namespace

bool CMyRichEdit::ShowPrintDialog(PRINTDLGW *pd)
{
    pd->lStructSize = sizeof *pd;
    pd->hwndOwner = m_hWnd;
    pd->Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE;
    return g_clientSeams.printDlg(pd) != FALSE;
}

int CMyRichEdit::Print(const wchar_t *heading, const wchar_t *subheading)
{
    PRINTDLGW pd = {};
    if (!ShowPrintDialog(&pd))
        return 0;
    HDC dc = pd.hDC;
    int horzRes = GetDeviceCaps(dc, HORZRES), vertRes = GetDeviceCaps(dc, VERTRES);
    int logX = GetDeviceCaps(dc, LOGPIXELSX), logY = GetDeviceCaps(dc, LOGPIXELSY);
    SetMapMode(dc, MM_TEXT);
    // Whole inches of the page.
    int width = logX > 0 ? horzRes / logX * kTwipsPerInch : 0;
    int height = logY > 0 ? vertRes / logY * kTwipsPerInch : 0;
    FORMATRANGE range = {};
    range.hdc = dc;
    range.hdcTarget = dc;
    SetRect(&range.rcPage, 0, 0, width, height);
    SetRect(&range.rc, kTwipsPerInch, kTwipsPerInch, width - kTwipsPerInch, height - kTwipsPerInch);
    LONG end;
    CHARRANGE selection = {0, 0};
    Send(EM_EXGETSEL, 0, (LPARAM)&selection);
    if ((pd.Flags & PD_SELECTION) && selection.cpMin != selection.cpMax) {
        range.chrg = selection;
        end = selection.cpMax;
    } else {
        range.chrg.cpMin = 0;
        range.chrg.cpMax = -1;
        end = GetTextLength();
    }
    _bstr_t document = LoadResString(IDS_PRINT_DOCUMENT);
    DOCINFOW info = {};
    info.cbSize = sizeof info;
    info.lpszDocName = document.length() ? (const wchar_t *)document : L"";
    StartDocW(dc, &info);
    bool first = true;
    for (;;) {
        StartPage(dc);
        if (first)
            DrawHeading(dc, horzRes, logY, heading, subheading);
        first = false;
        LONG next = (LONG)Send(EM_FORMATRANGE, 0, (LPARAM)&range);
        Send(EM_DISPLAYBAND, 0, (LPARAM)&range.rc);
        EndPage(dc);
        // A page that takes nothing more would repeat for ever.
        if (next >= end || next <= range.chrg.cpMin)
            break;
        range.chrg.cpMin = next;
    }
    Send(EM_FORMATRANGE, 0, 0);
    EndDoc(dc);
    g_clientSeams.deletePrintDC(dc);
    if (pd.hDevMode)
        GlobalFree(pd.hDevMode);
    if (pd.hDevNames)
        GlobalFree(pd.hDevNames);
    return 1;
}
