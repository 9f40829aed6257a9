// Searching: the search dialog, fetching a page while the window serves its
// own messages, and paging (see arcresults.h).
#include "arcresults.h"

#include <commctrl.h>

#include "core/tqlanglib.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/clutilwindows.h"
#include "tqatlwinbase.h"

namespace {

// Between two polls of a running search the thread waits for its messages
// this long at most.
const DWORD kFetchPollMs = 20;

// TB_ENABLEBUTTON reads the state from the low word of its last parameter.
void SetButton(HWND toolbar, UINT command, bool enable)
{
    if (toolbar)
        ::SendMessageW(toolbar, TB_ENABLEBUTTON, command, MAKELONG(enable ? TRUE : FALSE, 0));
}

} // namespace

LRESULT CLogResults::OnNewSearch(WORD, WORD, HWND, BOOL &)
{
    // While a page is fetched only stopping and closing act.
    if (!m_busy)
        ShowSearchDialog();
    return 0;
}

void CLogResults::ShowSearchDialog()
{
    // The old search goes before the dialog opens. If the user cancels, m_search stays null and
    // the paging commands do nothing.
    if (m_search) {
        m_search->Release();
        m_search = nullptr;
    }
    CLogSearchDlg dialog;
    dialog.SetWords(m_words);
    dialog.SetDates(m_start, m_end);
    dialog.SetParticipants(&m_participants);
    // This extra reference is for the dialog; the window keeps its own, which OnDestroy needs to
    // log the user out.
    if (m_archiveUser)
        m_archiveUser->AddRef();
    dialog.SetArchiveUser(m_archiveUser);
    dialog.SetCentreWindow(m_shown ? m_hWnd : nullptr);
    // Paging starts afresh: a size of 0 makes FillResults read it from the first result, and an
    // end of 0 makes the first hit number 1.
    m_pageSize = 0;
    m_pageEnd = 0;
    if (dialog.DoModal(::GetActiveWindow()) != IDOK) {
        // The user cancelled the first search: the window was never shown.
        if (!m_shown && m_hWnd)
            DestroyWindow();
        return;
    }
    // The modal dialog served messages, so the window may have been destroyed meanwhile.
    if (!m_hWnd)
        return;
    // OnInitDialog put the window far off the screen; the first accepted search brings it into
    // view.
    if (!m_shown) {
        CenterWindowEx(m_hWnd, ::GetDesktopWindow());
        ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_ERASE | RDW_FRAME);
        m_shown = true;
    }
    // Kept so that the next search dialog opens with the same words and dates.
    m_words = dialog.GetWords();
    m_start = dialog.GetStart();
    m_end = dialog.GetEnd();
    ::SetFocus(m_hWnd);
    m_search = dialog.TakeSearch();
    FillResults();
}

void CLogResults::ShowAnimation(bool show)
{
    if (!m_animation)
        return;
    if (show) {
        PlaceAnimation();
        ::ShowWindow(m_animation, SW_SHOW);
        // The branding library's clip is preferred, but only when that library really has one;
        // otherwise the program's own resource is played.
        HMODULE clips = g_brandingLibrary && FindResourceW(g_brandingLibrary, MAKEINTRESOURCEW(IDAVI_SEARCHING), L"AVI")
                            ? g_brandingLibrary
                            : tqatl::ResourceInstance();
        ::SendMessageW(m_animation, ACM_OPENW, (WPARAM)clips, (LPARAM)MAKEINTRESOURCEW(IDAVI_SEARCHING));
    } else {
        ::ShowWindow(m_animation, SW_HIDE);
        ::RedrawWindow(GetSessionList(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        ::SendMessageW(m_animation, ACM_STOP, 0, 0);
    }
}

// Polls the search and dispatches messages between polls, so Stop and Close can act during a
// fetch. Null means failure, a stop, a close, a quit or a lost search; a result comes with a
// reference that the caller releases.
ITQArchivedResult *CLogResults::WaitSearchResult()
{
    bool quit = false;
    int quitCode = 0;
    for (;;) {
        // A message dispatched in the last round may have run OnDestroy, which releases the search
        // and clears the pointer, so it is tested on each round.
        if (!m_search)
            return nullptr;
        ITQArchivedResult *result = nullptr;
        HRESULT hr = ProvArchiveSearchGetResult(m_search, &result);
        if (FAILED(hr)) {
            if (result)
                result->Release();
            return nullptr;
        }
        if (result)
            return result;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The quit message is only remembered here and posted again after the queue is empty.
            // Posting it inside this loop would make PeekMessageW fetch it again without end.
            if (msg.message == WM_QUIT) {
                quit = true;
                quitCode = (int)msg.wParam;
                m_stopRequested = true;
                if (m_search)
                    ProvArchiveSearchStop(m_search);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (quit)
            PostQuitMessage(quitCode);
        // OnStop, RequestClose, OnCloseCommand and OnDestroy change these while messages are
        // dispatched above.
        if (m_stopRequested || m_closePending || !m_hWnd) {
            if (m_search)
                ProvArchiveSearchStop(m_search);
            return nullptr;
        }
        if (quit)
            return nullptr;
        // No pause-free spinning: the next poll waits for a message or a
        // short while.
        MsgWaitForMultipleObjectsEx(0, nullptr, kFetchPollMs, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// Fetches one page into the list, starting after m_pageEnd, then sets the status text and the page
// buttons. The search must already be started for that position.
void CLogResults::FillResults()
{
    // The command handlers test this flag; it keeps a second search or a paging command from
    // entering while WaitSearchResult dispatches messages.
    m_busy = true;
    m_stopRequested = false;
    EnableCommands(false);
    m_viewer.Reset();
    SetStatusText(L"");
    HWND list = GetSessionList();
    ::RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ::RedrawWindow(m_viewer.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    ShowAnimation(true);
    DeleteAllRows();

    long fetched = 0;
    int failed = 0;
    bool first = true;
    // A page may arrive in several results; a null or an empty one ends it.
    while (m_hWnd) {
        ITQArchivedResult *result = WaitSearchResult();
        if (!result)
            break;
        const long count = ProvArchivedResultGetSessionCount(result);
        if (count > 0 && m_hWnd) {
            if (first)
                m_totalHits = ProvArchivedResultGetTotalHits(result);
            first = false;
            fetched += count;
            ::SendMessageW(list, WM_SETREDRAW, FALSE, 0);
            for (long i = 0; i < count; i++) {
                ITQArcSessionSummary *summary = nullptr;
                if (FAILED(ProvArchivedResultGetSessionSummary(result, i, &summary)) || !summary) {
                    // An unreadable summary still counts in `fetched`, so hit numbers follow the
                    // archive's positions and not the rows shown.
                    failed++;
                    continue;
                }
                LVITEMW item = {};
                item.mask = LVIF_PARAM;
                item.iItem = CountRows();
                // The row takes over the summary's reference. When the insert fails no row holds
                // it, so it is released at once.
                item.lParam = reinterpret_cast<LPARAM>(summary);
                if (::SendMessageW(list, LVM_INSERTITEMW, 0, (LPARAM)&item) < 0)
                    summary->Release();
            }
            ::SendMessageW(list, WM_SETREDRAW, TRUE, 0);
        }
        // Read once for each new search; the paging arithmetic relies on the same size afterwards.
        if (!m_pageSize)
            m_pageSize = ProvArchivedResultGetMaxHits(result);
        result->Release();
        if (count <= 0)
            break;
    }
    // OnDestroy ran inside the wait, so the controls used below no longer exist.
    if (!m_hWnd) {
        // The window went while the page came in.
        m_busy = false;
        return;
    }
    ShowAnimation(false);
    if (failed)
        ShowResMessageBox(IDS_SUMMARY_FAILED, MB_ICONEXCLAMATION);
    if (CountRows() > 0) {
        LVITEMW state = {};
        state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        ::SendMessageW(list, LVM_SETITEMSTATE, 0, (LPARAM)&state);
    }

    // With base 50, 50 fetched and 120 hits, the page is 51 to 100 and both buttons work. The next
    // fetch of 20 gives 101 to 120, with only the previous button on.
    const long base = m_pageEnd;
    m_pageEnd = base + fetched;
    wchar_t text[260] = L"";
    bool next = false, previous = false;
    if (m_stopRequested || m_pageEnd == 0) {
        // A stop drops the position, so both page buttons stay off until a new search.
        if (m_stopRequested)
            m_pageEnd = m_totalHits = 0;
        _bstr_t none = LoadResString(IDS_RESULTS_NONE);
        lstrcpynW(text, none.length() ? (const wchar_t *)none : L"", 260);
    } else if (m_pageEnd < m_totalHits && fetched >= m_pageSize) {
        FormatResText(text, 260, LoadResString(IDS_RESULTS_PAGE), "ddd", (int)m_totalHits, (int)(base + 1),
                      (int)m_pageEnd);
        next = true;
        previous = base != 0;
    } else {
        FormatResText(text, 260, LoadResString(IDS_RESULTS_LAST_PAGE), "ddd", (int)m_pageEnd, (int)(base + 1),
                      (int)m_pageEnd);
        previous = base != 0;
    }
    // This enables both page buttons along with the rest, so their real states must be set after
    // it.
    EnableCommands(true);
    SetStatusText(text);
    SetButton(m_toolbar, ID_NEXT_PAGE, next);
    SetButton(m_toolbar, ID_PREVIOUS_PAGE, previous);
    m_busy = false;
    // A close asked for during the fetch was put off. It is posted, so it runs after this function
    // has returned and with m_busy cleared.
    if (m_closePending)
        PostMessage(WM_COMMAND, ID_CLOSE_TO_TRAY, 0);
}

LRESULT CLogResults::OnNextPage(WORD, WORD, HWND, BOOL &)
{
    if (m_busy || !m_search)
        return 0;
    // Hits are numbered from 1: after a page ending at 50 the search goes on at 51.
    if (SUCCEEDED(ProvArchiveSearchSearch(m_search, m_pageEnd + 1)))
        FillResults();
    return 0;
}

LRESULT CLogResults::OnPreviousPage(WORD, WORD, HWND, BOOL &)
{
    if (m_busy || !m_search || m_pageSize <= 0)
        return 0;
    const long e = m_pageEnd, s = m_pageSize;
    // Steps back to the hit before the previous page. An end of 100 with size 50 gives 0, and a
    // short last page ending at 120 gives 120 - 70 = 50, so that 51 to 100 is shown.
    long base = e % s ? e - (e % s + s) : e - 2 * s;
    if (base < 0)
        base = 0;
    if (SUCCEEDED(ProvArchiveSearchSearch(m_search, base + 1))) {
        // Set only after the search has started, so that a failure keeps the current position;
        // FillResults uses it as its base.
        m_pageEnd = base;
        FillResults();
    }
    return 0;
}

LRESULT CLogResults::OnStop(WORD, WORD, HWND, BOOL &)
{
    // Only sets the flag; WaitSearchResult sees it after dispatching this command and stops the
    // search.
    if (m_busy)
        m_stopRequested = true;
    return 0;
}
