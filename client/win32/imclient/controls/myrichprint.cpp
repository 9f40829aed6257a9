// Printing the rich-edit wrapper's text with a heading on the first page.
#include "myrichedit.h"

#include "controls/printpage.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"

namespace {

const int kTwipsPerInch = 1440;

// The heading and subheading, centred at the top of the first page in the
// page's print font.
void DrawHeading(const PrintPage &page, const wchar_t *heading, const wchar_t *subheading)
{
    HDC dc = page.Dc();
    const int h = page.lineHeight;
    RECT top = {10, 10, page.width - 10, h + 10};
    DrawTextW(dc, heading ? heading : L"", -1, &top, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    const wchar_t *sub = subheading ? subheading : L"";
    SIZE extent = {0, 0};
    GetTextExtentPoint32W(dc, sub, lstrlenW(sub), &extent);
    RECT below = {10, h + 30, page.width - 10, h + 30};
    int width = below.right - below.left;
    // The unwrapped width gives the number of lines: 9000 units of text in a width of 4000 make
    // 9000 / 4000 + 1 = 3 lines. A width of zero or less counts as one line, which avoids dividing
    // by it.
    below.bottom += (width > 0 ? extent.cx / width + 1 : 1) * h;
    DrawTextW(dc, sub, -1, &below, DT_CENTER | DT_WORDBREAK | DT_NOPREFIX);
}

} // namespace

int CMyRichEdit::Print(const wchar_t *heading, const wchar_t *subheading)
{
    PrintPage page;
    if (!page.Choose(m_hWnd, true))
        return 0;
    HDC dc = page.Dc();
    // Whole inches of the page.
    int width = page.dpiX > 0 ? page.width / page.dpiX * kTwipsPerInch : 0;
    // The division comes first and drops the fraction: 7016 pixels at 600 dpi give 11 inches, or
    // 15840 twips. The one-inch margin on each side then comes off in range.rc.
    int height = page.dpiY > 0 ? page.height / page.dpiY * kTwipsPerInch : 0;
    FORMATRANGE range = {};
    range.hdc = dc;
    range.hdcTarget = dc;
    SetRect(&range.rcPage, 0, 0, width, height);
    SetRect(&range.rc, kTwipsPerInch, kTwipsPerInch, width - kTwipsPerInch, height - kTwipsPerInch);
    LONG end;
    CHARRANGE selection = {0, 0};
    Send(EM_EXGETSEL, 0, (LPARAM)&selection);
    if (page.selectionChosen && selection.cpMin != selection.cpMax) {
        range.chrg = selection;
        end = selection.cpMax;
    } else {
        range.chrg.cpMin = 0;
        range.chrg.cpMax = -1;
        // The -1 lets the control run to the end of the text; the loop needs the real length to
        // recognise the last page.
        end = GetTextLength();
    }
    _bstr_t document = LoadResString(IDS_PRINT_DOCUMENT);
    page.StartDocument(document.length() ? (const wchar_t *)document : L"");
    bool first = true;
    for (;;) {
        StartPage(dc);
        if (first)
            DrawHeading(page, heading, subheading);
        first = false;
        // With wParam 0 the control only measures and returns the first character of the next
        // page; EM_DISPLAYBAND then draws this one.
        LONG next = (LONG)Send(EM_FORMATRANGE, 0, (LPARAM)&range);
        Send(EM_DISPLAYBAND, 0, (LPARAM)&range.rc);
        EndPage(dc);
        // A page that takes nothing more would repeat for ever.
        if (next >= end || next <= range.chrg.cpMin)
            break;
        range.chrg.cpMin = next;
    }
    // Frees what the control cached for this device, so it must follow the last page.
    Send(EM_FORMATRANGE, 0, 0);
    return 1;
}
