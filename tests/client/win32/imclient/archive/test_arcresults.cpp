// The results window on the real stack: the main window's archive command
// opening it, pages of hits and their status texts, a search without hits,
// stopping a fetch, a second search while one runs, cancelling the archive
// connection, closing while fetching, the layout, signing the archive
// session out, and the benchmark of a 1,000-hit search and a session of
// 1,000 messages.
#include "arclive.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdio.h>
#include <thread>

#include "core/msgevents.h"
#include "provcalls.h"

namespace {

// The archive service's open session that holds a request; 0 when none.
int HeldArchiveSession(TestServerControl &control)
{
    const std::string s = control.Send("archive sessions");
    for (size_t at = s.find("\"id\":"); at != std::string::npos; at = s.find("\"id\":", at + 1)) {
        const size_t begin = s.rfind('{', at), end = s.find('}', at);
        const std::string one = s.substr(begin, end - begin);
        if (one.find("\"closed\":false") != std::string::npos && one.find("\"requests\":0") == std::string::npos)
            return atoi(s.c_str() + at + 5);
    }
    return 0;
}

// Ends the program with a message when the test's thread has not come back
// within `seconds`: a window whose thread is held inside a call never gets
// back to the test's own waits, which could then not fail.
class Watchdog {
public:
    Watchdog(int seconds, const char *what)
        : m_thread([this, seconds, what] {
              std::unique_lock<std::mutex> hold(m_lock);
              if (!m_woken.wait_for(hold, std::chrono::seconds(seconds), [this] { return m_over; })) {
                  fprintf(stderr, "[watchdog] %s: the window's thread did not come back in %d s\n", what, seconds);
                  fflush(stderr);
                  TerminateProcess(GetCurrentProcess(), 3);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_over = true;
        }
        m_woken.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_woken;
    bool m_over = false;
    std::thread m_thread;
};

RECT Placed(HWND parent, HWND child)
{
    RECT rc = {};
    GetWindowRect(child, &rc);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&rc), 2);
    return rc;
}

class ArchiveResults : public ArchiveLive {
protected:
    SearchCriteria Bulk(int days)
    {
        SearchCriteria c;
        c.participants = {L"bulk"};
        c.start = Day(2022, 1, 1);
        c.end = days <= 31 ? Day(2022, 1, days) : Day(2022, 2, days - 31);
        return c;
    }
    bool SignedOutOfArchive()
    {
        return server.Send("archive log").find("\"command\":\"logout\"") != std::string::npos;
    }
};

// 250 hits, 100 a page: the status names the total and the shown range,
// Next and Previous follow, and Previous from the last page asks for hit
// 101. The first row is shown in the viewer.
TEST_F(ArchiveResults, PagesThroughTheHitsOfASearch)
{
    CLogResults *r = OpenResults(Bulk(10));
    ASSERT_NE(nullptr, r);
    EXPECT_TRUE(r->IsShown());
    EXPECT_EQ(100, r->GetPageSize());
    struct Page {
        const wchar_t *first;
        UINT status;
        int from, to;
        bool next, previous;
    } pages[] = {{L"bulk session 0000", IDS_RESULTS_PAGE, 1, 100, true, false},
                 {L"bulk session 0100", IDS_RESULTS_PAGE, 101, 200, true, true},
                 {L"bulk session 0200", IDS_RESULTS_LAST_PAGE, 201, 250, false, true}};
    for (const Page &p : pages) {
        SCOPED_TRACE(p.from);
        if (p.from > 1)
            Command(ID_NEXT_PAGE);
        std::vector<std::wstring> rows = RowTexts();
        ASSERT_EQ((size_t)(p.to - p.from + 1), rows.size());
        EXPECT_EQ(p.first, rows[0]);
        EXPECT_EQ(ResFormat(p.status, "ddd", p.status == IDS_RESULTS_PAGE ? 250 : p.to, p.from, p.to),
                  r->GetStatusText());
        EXPECT_EQ(p.next, ToolbarEnabled(ID_NEXT_PAGE));
        EXPECT_EQ(p.previous, ToolbarEnabled(ID_PREVIOUS_PAGE));
        EXPECT_EQ(Row(0), r->GetViewer().GetShownSession());
        EXPECT_NE(std::wstring::npos, ViewerText().find(L"bulk " + std::to_wstring(p.from - 1) + L"\r"))
            << "the first session is shown";
    }
    wb::PrintWindowsPng({r->m_hWnd}, wb::ScreenshotDir() + "/archive-results.png");
    ArchiveSeen();
    Command(ID_PREVIOUS_PAGE);
    EXPECT_NE(std::string::npos, ArchiveSeen().find("\"first\":101"));
    EXPECT_EQ(ResFormat(IDS_RESULTS_PAGE, "ddd", 250, 101, 200), r->GetStatusText());
    EXPECT_TRUE(MessageBoxes().empty());
}

TEST_F(ArchiveResults, ASearchWithoutHitsShowsSoAndNoPages)
{
    CLogResults *r = OpenResults(Words(L"no such words anywhere"));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(0, RowCount());
    EXPECT_EQ(Res(IDS_RESULTS_NONE), r->GetStatusText());
    EXPECT_FALSE(ToolbarEnabled(ID_NEXT_PAGE));
    EXPECT_FALSE(ToolbarEnabled(ID_PREVIOUS_PAGE));
    EXPECT_TRUE(ToolbarEnabled(ID_NEW_SEARCH));
    EXPECT_FALSE(ToolbarEnabled(ID_STOP_SEARCH));
}

// Broken archive texts end the fetch without a crash: a results page cut
// short, nested deeper than the reader keeps or with a hit longer than its
// text lists nothing and says so; a session text without its end leaves
// the viewer empty with the provider's error. The window then searches as
// usual.
TEST_F(ArchiveResults, BrokenArchiveTextsLeaveTheWindowUsable)
{
    ASSERT_NE(nullptr, OpenResults(Words(L"no such words anywhere")));
    struct Case {
        const char *malform;
        int rows;
        bool pageBroken;
    } cases[] = {{"truncated", 0, true}, {"deep", 0, true}, {"huge_len", 0, true}, {"no_conv_end", 1, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.malform);
        wb::ClearBoxes();
        ASSERT_NE(std::string::npos,
                  server.Send(std::string("archive arcset {\"malform\":\"") + c.malform + "\"}").find("\"ok\":true"));
        Search(Words(L"budget"));
        ASSERT_NE(nullptr, results());
        EXPECT_FALSE(results()->IsBusy());
        EXPECT_TRUE(ToolbarEnabled(ID_NEW_SEARCH));
        EXPECT_EQ(c.rows, RowCount());
        EXPECT_EQ(L"", ViewerText());
        std::vector<wb::BoxRecord> boxes = MessageBoxes();
        ASSERT_EQ(1u, boxes.size());
        EXPECT_EQ(c.pageBroken, Res(IDS_SUMMARY_FAILED) == boxes[0].text) << boxes[0].text;

        server.Send("archive arcset {}");
        Search(Words(L"budget"));
        EXPECT_EQ((std::vector<std::wstring>{L"quarterly budget"}), RowTexts());
        EXPECT_NE(std::wstring::npos, ViewerText().find(L"The budget is ready"));
    }
}

// A search whose first page came and whose next poll finds the archive not
// ready: the window waits serving its messages. A second search asked for
// meanwhile is not started (only stop and close act while fetching); stop
// ends the fetch with the rows kept and no pages, and the archive is told
// to stop. A search after it runs as usual.
TEST_F(ArchiveResults, StopAndASecondSearchWhileAPageIsFetched)
{
    ASSERT_NE(nullptr, OpenResults(People({L"ann"})));
    server.Send(R"(archive arcset {"states":[9,7]})");
    ArchiveSeen();
    const int dialogs = m_searchDialogs;
    bool stopEnabled = false, nextEnabled = true;
    WhileWaiting act([&] {
        if (!results()->IsBusy() || RowCount() == 0)
            return false;
        stopEnabled = ToolbarEnabled(ID_STOP_SEARCH);
        nextEnabled = ToolbarEnabled(ID_NEW_SEARCH);
        PostMessageW(results()->m_hWnd, WM_COMMAND, ID_NEW_SEARCH, 0);
        PostMessageW(results()->m_hWnd, WM_COMMAND, ID_STOP_SEARCH, 0);
        return true;
    });
    SearchCriteria bulk = Bulk(40);
    m_criteria = &bulk;
    PostMessageW(results()->m_hWnd, WM_COMMAND, ID_NEW_SEARCH, 0);
    ASSERT_TRUE(PumpUntil([&] { return act.Done() && !results()->IsBusy(); }, 60000));
    wb::Pump();
    m_criteria = nullptr;
    EXPECT_TRUE(stopEnabled);
    EXPECT_FALSE(nextEnabled);
    EXPECT_EQ(dialogs + 1, m_searchDialogs) << "no search dialog while the page was fetched";
    EXPECT_EQ(100, RowCount()) << "the rows that came stay";
    EXPECT_EQ(Res(IDS_RESULTS_NONE), results()->GetStatusText());
    EXPECT_FALSE(ToolbarEnabled(ID_NEXT_PAGE));
    EXPECT_FALSE(ToolbarEnabled(ID_PREVIOUS_PAGE));
    EXPECT_EQ(0, results()->GetTotalHits());
    EXPECT_NE(std::string::npos, ArchiveSeen().find("\"command\":\"stopsearch\""));

    server.Send("archive arcset {}");
    SearchCriteria budget;
    budget.words = L"budget";
    Search(budget);
    EXPECT_EQ((std::vector<std::wstring>{L"quarterly budget"}), RowTexts());
}

// An archive server that answers every poll "still searching": the window
// serves its messages while it waits, Stop ends the fetch and tells the
// archive to stop, and closing the window during such a fetch closes it.
TEST_F(ArchiveResults, AServerThatKeepsSearchingLeavesStopAndCloseWorking)
{
    ASSERT_NE(nullptr, OpenResults(People({L"ann"})));
    for (UINT command : {(UINT)ID_STOP_SEARCH, (UINT)IDCANCEL}) {
        SCOPED_TRACE(command);
        server.Send(R"(archive arcset {"states":[1]})");
        ArchiveSeen();
        int polled = 0;
        WhileWaiting act([&] {
            if (!results()->IsBusy() || ++polled < 3)
                return false;
            PostMessageW(results()->m_hWnd, WM_COMMAND, command, 0);
            return true;
        });
        SearchCriteria again = People({L"ann"});
        m_criteria = &again;
        {
            Watchdog dog(60, "a search the server keeps running");
            PostMessageW(results()->m_hWnd, WM_COMMAND, ID_NEW_SEARCH, 0);
            ASSERT_TRUE(PumpUntil([&] { return act.Done() && (!results() || !results()->IsBusy()); }, 30000));
        }
        wb::Pump();
        m_criteria = nullptr;
        EXPECT_NE(std::string::npos, ArchiveSeen().find("\"command\":\"stopsearch\""));
        if (command == ID_STOP_SEARCH) {
            EXPECT_EQ(0, RowCount());
            EXPECT_EQ(Res(IDS_RESULTS_NONE), results()->GetStatusText());
            EXPECT_TRUE(ToolbarEnabled(ID_NEW_SEARCH));
        } else {
            EXPECT_TRUE(!results() || !results()->m_hWnd);
            EXPECT_TRUE(PumpUntil([&] { return SignedOutOfArchive(); }));
        }
    }
}

// A server that sends a page of 5,863 hits (as many as a page holds) for a
// search that asked for 100, in a text near the largest a reply carries:
// the page is read in one pass over its text, and the window shows the hits
// of its range. (Looking for each hit from the text's start again held the
// window for minutes.)
TEST_F(ArchiveResults, APageOfThousandsOfHitsIsReadInOnePass)
{
    ASSERT_NE(nullptr, OpenResults(People({L"ann"})));
    server.Send(R"(archive arcset {"page_hits":5863,"page_pad":400000})");
    {
        Watchdog dog(60, "a page of 5,863 hits");
        Search(Bulk(10));
    }
    ASSERT_FALSE(results()->IsBusy());
    std::vector<std::wstring> rows = RowTexts();
    ASSERT_EQ(100u, rows.size());
    EXPECT_EQ(L"bulk session 0000", rows[0]);
    EXPECT_EQ(ResFormat(IDS_RESULTS_PAGE, "ddd", 250, 1, 100), results()->GetStatusText());
    for (const wb::BoxRecord &box : MessageBoxes())
        ADD_FAILURE() << "message: " << Utf8(box.text);
}

// Cancel in the connection window while the archive's sign-in reply is
// held: no results window, no message, the flag cleared for the next
// connection, and the archive session that came all the same signed out.
TEST_F(ArchiveResults, CancelDuringTheConnectionOpensNothing)
{
    server.Send(R"(archive set {"command":"login","hold":true,"times":1})");
    bool cancelled = false;
    WhileWaiting act([&] {
        if (!cancelled) {
            HWND window = VisibleDialogWith(IDC_CONNECT_STATUS);
            if (!window)
                return false;
            SendDlgItemMessageW(window, IDCANCEL, BM_CLICK, 0, 0);
            cancelled = IsConnectCancelled();
        }
        const int held = HeldArchiveSession(server);
        return held && server.Send("archive release " + std::to_string(held)).find("\"ok\":true") != std::string::npos;
    });
    SendMessageW(main.m_hWnd, WM_COMMAND, ID_ARCHIVE_SEARCH, 0);
    EXPECT_TRUE(act.Done());
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(nullptr, results());
    EXPECT_EQ(0, m_searchDialogs);
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_FALSE(IsConnectCancelled());
    EXPECT_TRUE(PumpUntil([&] { return SignedOutOfArchive(); }));
    EXPECT_TRUE(main.IsSignedIn());
}

// The client asked to close while a page is fetched: the results window
// closes once the fetch has ended, signing the archive out, and then the
// client exits.
TEST_F(ArchiveResults, ClosingTheClientWhileFetchingWaitsForTheFetch)
{
    ASSERT_NE(nullptr, OpenResults(People({L"ann"})));
    server.Send(R"(archive arcset {"states":[9,7]})");
    bool mainStayed = false;
    WhileWaiting act([&] {
        if (!results()->IsBusy() || RowCount() == 0)
            return false;
        SendMessageW(main.m_hWnd, WM_CLOSE, 0, 0);
        mainStayed = IsWindow(main.m_hWnd) != FALSE;
        return true;
    });
    SearchCriteria again = People({L"ann"});
    m_criteria = &again;
    PostMessageW(results()->m_hWnd, WM_COMMAND, ID_NEW_SEARCH, 0);
    EXPECT_TRUE(PumpUntil([&] { return !main.m_hWnd; }, 30000)) << "the client exits";
    m_criteria = nullptr;
    EXPECT_TRUE(act.Done());
    EXPECT_TRUE(mainStayed);
    EXPECT_TRUE(!results() || !results()->m_hWnd);
    EXPECT_TRUE(PumpUntil([&] { return SignedOutOfArchive(); }));
}

// The list is 250 pixels high after every resize; the splitter moves the
// list's bottom and the viewer's top, never below 50 pixels of list.
TEST_F(ArchiveResults, LayoutAndSplitter)
{
    CLogResults *r = OpenResults(People({L"ann"}));
    ASSERT_NE(nullptr, r);
    HWND list = r->GetSessionList(), viewer = r->GetViewer().m_hWnd;
    EXPECT_EQ(250, Placed(r->m_hWnd, list).bottom - Placed(r->m_hWnd, list).top);
    RECT bar = Placed(r->m_hWnd, r->GetSplitter());
    const RECT viewerBefore = Placed(r->m_hWnd, viewer);
    const int x = (bar.left + bar.right) / 2, y = (bar.top + bar.bottom) / 2;
    SendMessageW(r->m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(r->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y + 30));
    SendMessageW(r->m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y - 400));
    SendMessageW(r->m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y - 400));
    EXPECT_EQ(280, Placed(r->m_hWnd, list).bottom - Placed(r->m_hWnd, list).top);
    EXPECT_EQ(viewerBefore.top + 30, Placed(r->m_hWnd, viewer).top);
    RECT window = {};
    GetWindowRect(r->m_hWnd, &window);
    SetWindowPos(r->m_hWnd, nullptr, 0, 0, window.right - window.left + 40, window.bottom - window.top + 60,
                 SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(250, Placed(r->m_hWnd, list).bottom - Placed(r->m_hWnd, list).top);
}

// Its About command opens the About dialog over it.
TEST_F(ArchiveResults, AboutOpensTheAboutDialog)
{
    CLogResults *r = OpenResults(People({L"ann"}));
    ASSERT_NE(nullptr, r);
    HWND owner = nullptr;
    bool about = false;
    wb::SetDialogHandler([&](HWND dialog) {
        about = dialog != r->m_hWnd;
        owner = GetWindow(dialog, GW_OWNER);
        return IDOK;
    });
    SendMessageW(r->m_hWnd, WM_COMMAND, ID_ABOUT, 0);
    wb::SetDialogHandler(nullptr);
    EXPECT_TRUE(about);
    EXPECT_EQ(r->m_hWnd, owner);
}

// Closing the window, or signing the user out, ends the archive session.
TEST_F(ArchiveResults, ClosingOrSigningOutEndsTheArchiveSession)
{
    CLogResults *r = OpenResults(People({L"ann"}));
    ASSERT_NE(nullptr, r);
    SendMessageW(r->m_hWnd, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(r->m_hWnd);
    EXPECT_TRUE(PumpUntil([&] { return SignedOutOfArchive(); }));

    server.Send("archive clear");
    ASSERT_NE(nullptr, OpenResults(People({L"ann"}))) << "a window object without a window is replaced";
    SendMessageW(main.m_hWnd, WM_COMMAND, ID_SIGN_OUT, 0);
    EXPECT_TRUE(!results() || !results()->m_hWnd);
    EXPECT_TRUE(PumpUntil([&] { return SignedOutOfArchive(); }));
}

// Times, reported and not asserted: a search answering 1,000 sessions (the
// page's arrival to the filled window, and the whole collection of all
// 1,000 for a saved list), and opening a session of 1,000 messages.
TEST_F(ArchiveResults, BenchThousandSessionsAndThousandMessages)
{
    auto now = [] { return std::chrono::steady_clock::now(); };
    auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
    CLogResults *r = OpenResults(Bulk(40));
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(1000, r->GetTotalHits());
    // The exchange alone: the last page asked for and taken through the
    // provider on the window's own archive session.
    CComPtr<ITQArchiveSearch> bare;
    ASSERT_EQ(S_OK, ProvUserCreateArchiveSearch(r->GetArchiveUser(), &bare.p));
    ASSERT_EQ(S_OK, ProvArchiveSearchInitSearch(bare, L"cn=bulk,o=quillet", _bstr_t(), 0.0, 0.0));
    double bareMs = 1e9, pageMs = 1e9;
    for (int round = 0; round < 3; round++) {
        auto t0 = now();
        ASSERT_EQ(S_OK, ProvArchiveSearchSearch(bare, 901));
        CComPtr<ITQArchivedResult> page;
        while (SUCCEEDED(ProvArchiveSearchGetResult(bare, &page.p)) && !page) {
        }
        ASSERT_TRUE(page);
        for (long i = 0; i < ProvArchivedResultGetSessionCount(page); i++) {
            CComPtr<ITQArcSessionSummary> s;
            ProvArchivedResultGetSessionSummary(page, i, &s.p);
        }
        bareMs = std::min(bareMs, ms(t0, now()));
        // The same last page through the window, from the page before it to
        // the filled window.
        while (r->GetPageEnd() < 900)
            Command(ID_NEXT_PAGE);
        while (r->GetPageEnd() > 900)
            Command(ID_PREVIOUS_PAGE);
        auto t1 = now();
        Command(ID_NEXT_PAGE);
        pageMs = std::min(pageMs, ms(t1, now()));
        ASSERT_EQ(100, RowCount());
        EXPECT_EQ(L"bulk session 0900", RowTexts()[0]);
    }
    CSessionList all;
    auto t2 = now();
    ASSERT_TRUE(r->FetchAllSessions(all));
    const double collectMs = ms(t2, now());
    EXPECT_EQ(1000, all.GetCount());
    all.ReleaseAll();

    SearchCriteria thousand;
    thousand.words = L"a thousand messages";
    Search(thousand);
    ASSERT_EQ(1, RowCount());
    double openMs = 1e9, clearMs = 1e9;
    for (int round = 0; round < 3; round++) {
        // The session shown before goes first; opening starts from an empty
        // viewer.
        auto t3 = now();
        r->GetViewer().Reset();
        auto t4 = now();
        SelectRow(0);
        UpdateWindow(r->GetViewer().m_hWnd);
        openMs = std::min(openMs, ms(t4, now()));
        clearMs = std::min(clearMs, ms(t3, t4));
    }
    const std::wstring text = ViewerText();
    EXPECT_NE(std::wstring::npos, text.find(L"message 0"));
    EXPECT_NE(std::wstring::npos, text.find(L"message 999"));
    EXPECT_TRUE(MessageBoxes().empty());
    std::printf("[bench] 1000-hit search: a page of 100 filled %.0f ms after it arrived (window %.0f ms, the "
                "exchange alone %.0f ms); all 1000 collected %.0f ms. A session of 1000 messages opened in "
                "%.0f ms (clearing it from the viewer %.0f ms)\n",
                pageMs - bareMs, pageMs, bareMs, collectMs, openMs, clearMs);
}

} // namespace
