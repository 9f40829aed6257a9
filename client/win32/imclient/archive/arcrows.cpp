// The session list's rows: one archived session each, owner-drawn from the
// provider's summary on every paint; the selected one shown in the viewer
// (see arcresults.h).
#include "arcresults.h"

#include <commctrl.h>

#include <vector>

#include "arcdates.h"
#include "controls/rowheight.h"
#include "provcalls.h"

namespace {

const UINT kRowCellFlags = 0x8824; // single line, centred vertically, no prefix, end ellipsis

// The kind pictures by session type: chat, broadcast, system broadcast,
// file download; a conversation has none.
int KindIndex(TQSessionType type)
{
    switch (type) {
    case TQSessionChat:
        return 0;
    case TQSessionBroadcast:
        return 1;
    case TQSessionSystemBroadcast:
        return 2;
    case TQSessionFileDownload:
        return 3;
    default:
        // Any type not listed above also lands here, so a caller must test for a negative result
        // before using it as an array index.
        return -1;
    }
}
// The order must match the numbers KindIndex returns, and m_kindImages has one slot per entry: a
// new kind needs a change in all three.
const UINT kKindBitmaps[] = {IDB_HEADER_CHAT_ROOM, IDB_ACTION_BROADCAST, IDB_HEADER_SYSTEM_BROADCAST,
                             IDB_SESSION_DOWNLOAD};

} // namespace

std::wstring JoinParticipants(ITQArcSessionSummary *summary, const wchar_t *separator)
{
    std::wstring joined;
    const long n = ProvArcSessionSummaryGetParticipantCount(summary);
    for (long i = 0; i < n; i++) {
        _bstr_t id = ProvArcSessionSummaryGetParticipantID(summary, i);
        if (i)
            joined += separator;
        // An empty _bstr_t may hold a null pointer, which must not be appended. The separator is
        // already in by then, so ids "a", "" and "b" joined by "," give "a,,b".
        if (id.length())
            joined += (const wchar_t *)id;
    }
    return joined;
}

int CLogResults::CountRows() const { return (int)::SendMessageW(GetSessionList(), LVM_GETITEMCOUNT, 0, 0); }

// The pointer is borrowed: the row keeps the reference until OnRowDeleted releases it, so a caller
// that outlives the row needs its own AddRef. Null when the list has no such row.
ITQArcSessionSummary *CLogResults::RowSummary(int row) const
{
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!::SendMessageW(GetSessionList(), LVM_GETITEMW, 0, (LPARAM)&item))
        return nullptr;
    return reinterpret_cast<ITQArcSessionSummary *>(item.lParam);
}

// The references are not released here: the list view reports each removed row through
// LVN_DELETEITEM, and OnRowDeleted releases them one by one.
void CLogResults::DeleteAllRows()
{
    // The viewer's session belongs to a row.
    m_viewer.SetShownSession(nullptr);
    ::SendMessageW(GetSessionList(), LVM_DELETEALLITEMS, 0, 0);
}

LRESULT CLogResults::OnRowDeleted(int, NMHDR *header, BOOL &)
{
    ITQArcSessionSummary *summary =
        reinterpret_cast<ITQArcSessionSummary *>(reinterpret_cast<NMLISTVIEW *>(header)->lParam);
    // The viewer has to let go of the summary before the Release below, which may destroy it.
    if (summary == m_viewer.GetShownSession())
        m_viewer.SetShownSession(nullptr);
    if (summary)
        summary->Release();
    return 0;
}

LRESULT CLogResults::OnRowChanged(int, NMHDR *header, BOOL &)
{
    const NMLISTVIEW *change = reinterpret_cast<const NMLISTVIEW *>(header);
    const bool becameSelected = (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED);
    // Only a selection that leaves exactly one row selected loads a session. Adding a second row
    // with Ctrl makes the count 2, and the viewer keeps the session it has.
    if (becameSelected && change->iItem >= 0 && ::SendMessageW(GetSessionList(), LVM_GETSELECTEDCOUNT, 0, 0) == 1)
        ShowSelectedSession(change->iItem);
    return 0;
}

void CLogResults::ShowSelectedSession(int row)
{
    ITQArcSessionSummary *summary = RowSummary(row);
    // Lines go in without being drawn one by one: the viewer is drawn once
    // the session is in.
    ::SendMessageW(m_viewer.m_hWnd, WM_SETREDRAW, FALSE, 0);
    // The viewer is emptied before the session is asked for, so a missing summary or a failed call
    // leaves it blank instead of showing the previous row's text.
    m_viewer.Reset();
    ITQArcSession *session = nullptr;
    if (summary && SUCCEEDED(ProvArcSessionSummaryGetSession(summary, &session)) && session) {
        m_viewer.SetShownSession(summary);
        ShowSessionEvents(session);
        session->Release();
        if (m_words.length())
            m_viewer.HighlightMatches(m_words);
        else
            m_viewer.ScrollToTop();
    }
    ::SendMessageW(m_viewer.m_hWnd, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_viewer.m_hWnd, nullptr, TRUE);
    m_viewer.ScrollCaret();
}

LRESULT CLogResults::OnMeasureItem(UINT, WPARAM, LPARAM lp, BOOL &bHandled)
{
    MEASUREITEMSTRUCT *measure = reinterpret_cast<MEASUREITEMSTRUCT *>(lp);
    // Clearing bHandled passes other controls' messages on instead of answering for them.
    if (measure->CtlID != IDC_ITEM_LIST) {
        bHandled = FALSE;
        return FALSE;
    }
    RECT client = {};
    GetClientRect(&client);
    measure->itemHeight = FontRowHeight(m_hWnd, 20);
    measure->itemWidth = (UINT)client.right;
    return TRUE;
}

LRESULT CLogResults::OnDrawItem(UINT, WPARAM, LPARAM lp, BOOL &bHandled)
{
    DRAWITEMSTRUCT *draw = reinterpret_cast<DRAWITEMSTRUCT *>(lp);
    if (draw->CtlID != IDC_ITEM_LIST) {
        bHandled = FALSE;
        return FALSE;
    }
    // This is the row's lParam, the same borrowed pointer RowSummary returns.
    ITQArcSessionSummary *summary = reinterpret_cast<ITQArcSessionSummary *>(draw->itemData);
    if (!summary)
        return TRUE;
    HDC dc = draw->hDC;
    const bool selected = (draw->itemState & ODS_SELECTED) != 0;
    ::FillRect(dc, &draw->rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // The device context belongs to the list view, so the old colour and mode are kept and put
    // back at the end.
    const COLORREF oldText = ::SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const int oldMode = ::SetBkMode(dc, TRANSPARENT);

    HWND header = (HWND)::SendMessageW(GetSessionList(), LVM_GETHEADER, 0, 0);
    // order[i] is the column shown at position i; the preset order stays if the list view does not
    // answer.
    int order[4] = {0, 1, 2, 3};
    ::SendMessageW(GetSessionList(), LVM_GETCOLUMNORDERARRAY, 4, (LPARAM)order);
    int x = draw->rcItem.left;
    for (int column : order) {
        if (column < 0 || column > 3)
            continue;
        HDITEMW item = {};
        item.mask = HDI_WIDTH;
        ::SendMessageW(header, HDM_GETITEMW, (WPARAM)column, (LPARAM)&item);
        RECT cell = {x, draw->rcItem.top, x + item.cxy, draw->rcItem.bottom};
        // x moves on before any drawing, so the picture column's continue cannot shift later
        // cells. With order {2, 0, 1, 3}, a left edge of 0 and column 2 being 120 wide, column 0
        // starts at 120.
        x += item.cxy;
        if (column == 0) {
            const int kind = KindIndex(ProvArcSessionSummaryGetType(summary));
            if (kind >= 0) {
                BitmapImage &image = m_kindImages[kind];
                // Each picture is loaded the first time a row needs it and then shared by all rows
                // of that kind.
                if (!image.GetBitmap())
                    image.LoadFromResources(kKindBitmaps[kind], false);
                RECT place = {cell.left + 2, cell.top, cell.right - 2, cell.bottom};
                // A column 20 wide leaves 16 for the picture; at 4 or less nothing is left, and
                // drawing is skipped.
                if (place.right > place.left) {
                    // Restoring the saved state removes the clip, which would otherwise cut off
                    // the cells drawn next.
                    const int saved = ::SaveDC(dc);
                    ::IntersectClipRect(dc, place.left, place.top, place.right, place.bottom);
                    image.DrawCentered(dc, place);
                    ::RestoreDC(dc, saved);
                }
            }
            continue;
        }
        std::wstring text;
        if (column == 1) {
            _bstr_t when = FormatDateTime(ProvArcSessionSummaryGetStartTime(summary));
            text = when.length() ? (const wchar_t *)when : L"";
        } else if (column == 2) {
            text = JoinParticipants(summary, L",");
        } else {
            _bstr_t summaryText = ProvArcSessionSummaryGetText(summary);
            text = summaryText.length() ? (const wchar_t *)summaryText : L"";
        }
        DRAWTEXTPARAMS params = {sizeof params, 0, 3, 3, 0};
        ::DrawTextExW(dc, &text[0], (int)text.size(), &cell, kRowCellFlags, &params);
    }
    ::SetBkMode(dc, oldMode);
    ::SetTextColor(dc, oldText);
    return TRUE;
}
