// Printing: the shown session through the viewer, and the list of sessions
// as pages of rows under a repeated title and header (see arcresults.h).
#include "arcresults.h"

#include <algorithm>

#include "arcdates.h"
#include "controls/printpage.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/bstrtext.h"

namespace {

const UINT kPrintCellFlags = 0x8820;  // single line, no prefix, end ellipsis
const UINT kTitleFlags = 0x821;  // the same, centred, without the ellipsis
const int kCellGap = 5;

// The right edge is never left of the left one, so a column too narrow for its gap becomes an
// empty rectangle.
void Cell(HDC dc, const wchar_t *text, int left, int right, int y, int height)
{
    RECT rc = {left, y, std::max(left, right), y + height};
    DrawTextW(dc, text, -1, &rc, kPrintCellFlags);
}

} // namespace

// At 600 dpi, 4800 wide, 6600 high and 100 a line, the margins are 300 and 450, the columns start
// at 300, 1350 and 2925, and a page has 57 lines.
ListPrintLayout MakeListPrintLayout(int width, int height, int dpiX, int dpiY, int offsetX, int offsetY,
                                    int lineHeight)
{
    ListPrintLayout l = {};
    // Keeps the division for linesPerPage from dividing by zero.
    l.lineHeight = lineHeight > 0 ? lineHeight : 1;
    // Half an inch, or the given offset where that is larger; the top margin is three quarters of
    // an inch by the same rule.
    l.left = std::max(dpiX / 2, offsetX);
    l.top = std::max(dpiY * 3 / 4, offsetY);
    l.right = width - l.left;
    l.linesPerPage = std::max(0, (height - 2 * l.top) / l.lineHeight);
    // The participants start an inch and three quarters in, but on narrow paper no further than a
    // third of the printable width.
    l.participantsColumn = l.left + std::min(dpiX * 7 / 4, (l.right - l.left) / 3);
    l.textColumn = (l.participantsColumn + l.right) / 2;
    return l;
}

LRESULT CLogResults::OnPrintSession(WORD, WORD, HWND, BOOL &)
{
    ITQArcSessionSummary *summary = m_viewer.GetShownSession();
    if (m_busy || !summary)
        return 0;
    _bstr_t heading = CArcConvViewer::FormatTime(ProvArcSessionSummaryGetStartTime(summary));
    m_viewer.Print(Text(heading), FormatParticipantLine(summary).c_str());
    return 0;
}

void CLogResults::PrintHeader(HDC dc, const ListPrintLayout &l, int y)
{
    Cell(dc, Text(LoadResString(IDS_COLUMN_TIME)), l.left, l.participantsColumn - kCellGap, y, l.lineHeight);
    Cell(dc, Text(LoadResString(IDS_PARTICIPANTS)), l.participantsColumn, l.textColumn - kCellGap, y, l.lineHeight);
    Cell(dc, Text(LoadResString(IDS_COLUMN_TEXT)), l.textColumn, l.right, y, l.lineHeight);
}

void CLogResults::PrintSession(HDC dc, const ListPrintLayout &l, int y, ITQArcSessionSummary *summary)
{
    Cell(dc, Text(FormatDateTime(ProvArcSessionSummaryGetStartTime(summary))), l.left,
         l.participantsColumn - kCellGap, y, l.lineHeight);
    // The joined string is a temporary that lives until Cell has returned, so its pointer is valid
    // for the drawing.
    Cell(dc, JoinParticipants(summary, L",").c_str(), l.participantsColumn, l.textColumn - kCellGap, y, l.lineHeight);
    Cell(dc, Text(ProvArcSessionSummaryGetText(summary)), l.textColumn, l.right, y, l.lineHeight);
}

// Draws the pages directly on the printer's device context with one layout for them all. Nothing
// is started when the user cancels the printer choice.
void CLogResults::PrintSessions(CSessionList *list)
{
    PrintPage print;
    if (!print.Choose(m_hWnd))
        return;
    HDC dc = print.Dc();
    const ListPrintLayout l = MakeListPrintLayout(print.width, print.height, print.dpiX, print.dpiY, print.offsetX,
                                                  print.offsetY, print.lineHeight);
    _bstr_t title = LoadResString(IDS_ARC_LIST_TITLE);
    print.StartDocument(Text(title));
    // A page with room for the title and header only gets those once, so
    // that the print ends.
    const int rowsPerPage = std::max(0, l.linesPerPage - 4);
    const int count = CountSessions(list);
    int next = 0;
    // The body runs before the test, so an empty list still prints one page with title and header.
    do {
        StartPage(dc);
        RECT titleRect = {l.left, l.top, l.right, l.top + l.lineHeight};
        DrawTextW(dc, Text(title), -1, &titleRect, kTitleFlags);
        PrintHeader(dc, l, l.top + 2 * l.lineHeight);
        const int rule = l.top + 3 * l.lineHeight;
        MoveToEx(dc, l.left, rule, nullptr);
        LineTo(dc, l.right, rule);
        int y = l.top + 4 * l.lineHeight;
        // `next` moves on even when a session is missing, which leaves an empty line but lets the
        // print end.
        for (int row = 0; row < rowsPerPage && next < count; row++, next++, y += l.lineHeight)
            if (ITQArcSessionSummary *summary = SessionAt(list, next))
                PrintSession(dc, l, y, summary);
        EndPage(dc);
    } while (rowsPerPage > 0 && next < count);
}
