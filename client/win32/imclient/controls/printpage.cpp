/*
 * Runs the print dialog, keeps the printer context it returns and derives the page metrics and
 * font from it. Choose must succeed before StartDocument, which needs that context. The destructor
 * undoes both steps, and does nothing when no context was obtained.
 */
#include "printpage.h"

#include <comdef.h>
#include <commdlg.h>

#include <algorithm>

#include "core/clientseams.h"
#include "util/clutilfonts.h"

PrintPage::~PrintPage()
{
    if (!m_dc)
        return;
    if (m_started)
        EndDoc(m_dc);
    // A font still selected into a context must not be deleted, so the old one goes back first.
    if (m_oldFont)
        SelectObject(m_dc, m_oldFont);
    if (m_font)
        DeleteObject(m_font);
    g_clientSeams.deletePrintDC(m_dc);
}

bool PrintPage::Choose(HWND owner, bool offerSelection)
{
    PRINTDLGW pd = {};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = owner;
    pd.Flags = PD_RETURNDC | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE | (offerSelection ? 0 : PD_NOSELECTION);
    const bool confirmed = g_clientSeams.printDlg(&pd) != FALSE;
    selectionChosen = confirmed && (pd.Flags & PD_SELECTION) != 0;
    // The dialog allocates these two blocks and leaves them to the caller.
    if (pd.hDevMode)
        GlobalFree(pd.hDevMode);
    if (pd.hDevNames)
        GlobalFree(pd.hDevNames);
    m_dc = confirmed ? pd.hDC : nullptr;
    if (!m_dc)
        return false;
    SetMapMode(m_dc, MM_TEXT);
    width = GetDeviceCaps(m_dc, HORZRES);
    height = GetDeviceCaps(m_dc, VERTRES);
    dpiX = GetDeviceCaps(m_dc, LOGPIXELSX);
    dpiY = GetDeviceCaps(m_dc, LOGPIXELSY);
    offsetX = GetDeviceCaps(m_dc, PHYSICALOFFSETX);
    offsetY = GetDeviceCaps(m_dc, PHYSICALOFFSETY);
    // At 600 dpi this gives 300 pixels on the left and 450 at the top, unless the unprintable edge
    // is wider.
    left = std::max(dpiX / 2, offsetX);
    top = std::max(dpiY * 3 / 4, offsetY);

    _bstr_t face;
    GetDefaultLogFont(face);
    LOGFONTW lf = {};
    lstrcpynW(lf.lfFaceName, face.length() ? static_cast<const wchar_t *>(face) : L"", LF_FACESIZE);
    // Negative asks for character height without internal leading; 600 dpi gives -85.
    lf.lfHeight = -(dpiY / 7);
    lf.lfWeight = 500;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    m_font = CreateFontIndirectW(&lf);
    m_oldFont = m_font ? SelectObject(m_dc, m_font) : nullptr;
    TEXTMETRICW metrics = {};
    GetTextMetricsW(m_dc, &metrics);
    // Metrics stay zero if the query fails, hence the minimum of 1.
    lineHeight = std::max(1, static_cast<int>(metrics.tmHeight + metrics.tmExternalLeading));
    return true;
}

void PrintPage::StartDocument(const wchar_t *name)
{
    DOCINFOW doc = {};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = name;
    StartDocW(m_dc, &doc);
    m_started = true;
}
