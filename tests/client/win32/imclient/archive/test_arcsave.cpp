// Saving and printing on the real stack: the shown session as a text file,
// the list of sessions as a text file and as pages on the print seam (an
// enhanced metafile), from the listed rows when they are all the hits and
// from a collection of every hit otherwise, with its progress window on a
// thread of its own; cancelling that collection; and two progress windows
// at once, which must not end each other.
#include "arclive.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "archive/arcdates.h"
#include "archive/arcprogress.h"
#include "controls/dlgmsghook.h"
#include "provcalls.h"

namespace {

std::vector<std::string> Lines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    lines.push_back(text.substr(at));
    return lines;
}

std::string U8(const _bstr_t &text) { return Utf8(text.length() ? (const wchar_t *)text : L""); }

// A window of this process with the progress bar, on another thread.
HWND FindProgressWindow()
{
    struct Find {
        HWND found = nullptr;
    } find;
    EnumWindows(
        [](HWND w, LPARAM lp) CALLBACK -> BOOL {
            DWORD pid = 0;
            GetWindowThreadProcessId(w, &pid);
            if (pid == GetCurrentProcessId() && GetDlgItem(w, IDC_PROGRESS) && IsWindowVisible(w)) {
                reinterpret_cast<Find *>(lp)->found = w;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&find));
    return find.found;
}

// The pages of a printed list: each starts with the title; a page's rows
// follow its title and three header cells, three cells a row.
struct PrintedPage {
    std::vector<std::wstring> cells;
    std::vector<int> ys;
    int rows() const { return (int)(cells.size() - 3) / 3; }
    std::wstring rowText(int row) const { return cells[(size_t)(3 + row * 3 + 2)]; }
    int rowTop(int row) const { return ys[(size_t)(3 + row * 3)]; }
};

std::vector<PrintedPage> PrintedPages(HENHMETAFILE emf)
{
    std::vector<PrintedPage> pages;
    const std::wstring title = Res(IDS_ARC_LIST_TITLE);
    for (const wb::MetafileText &t : wb::MetafileTexts(emf)) {
        if (t.text == title) {
            pages.emplace_back();
        } else if (!pages.empty()) {
            pages.back().cells.push_back(t.text);
            pages.back().ys.push_back(t.y);
        }
    }
    return pages;
}

class ArchiveSave : public ArchiveLive {
protected:
    SearchCriteria Bulk250()
    {
        SearchCriteria c;
        c.participants = {L"bulk"};
        c.start = Day(2022, 1, 1);
        c.end = Day(2022, 1, 10);
        return c;
    }
    int Searches(const std::string &seen)
    {
        int n = 0;
        for (size_t at = seen.find("\"searcharchive\""); at != std::string::npos; at = seen.find("\"searcharchive\"", at + 1))
            n++;
        return n;
    }
};

// The shown session: heading, participants, start, then every event, each
// as its source and time, its text, and an empty line; UTF-8 with its mark.
TEST_F(ArchiveSave, SavesTheShownSessionAsText)
{
    SearchCriteria c;
    c.participants = {L"ann", L"bob"};
    c.start = Day(2023, 3, 1);
    c.end = Day(2023, 3, 31);
    CLogResults *r = OpenResults(c);
    ASSERT_NE(nullptr, r);
    const std::wstring path = TempPath(L"session.txt");
    wb::AnswerFileDialog(path);
    Command(ID_SAVE_TEXT);
    const std::string bytes = ReadFile(path);
    ASSERT_EQ("\xEF\xBB\xBF", bytes.substr(0, 3));
    const std::vector<std::string> lines = Lines(bytes.substr(3));
    ASSERT_EQ(42u, lines.size()) << "five lines and three for each of the 12 events";
    const DATE start = ProvArcSessionSummaryGetStartTime(Row(0));
    EXPECT_EQ(U8(CArcConvViewer::FormatTime(start)), lines[0]);
    EXPECT_EQ(Utf8(Res(IDS_PARTICIPANTS_PREFIX) + L"Ann Example, Bob Brown, Cy Cole"), lines[1]);
    EXPECT_EQ("", lines[2]);
    EXPECT_EQ(Utf8(Res(IDS_TRANSCRIPT_START)) + U8(FormatDateTime(start)), lines[3]);
    EXPECT_EQ("", lines[4]);
    EXPECT_EQ("Bob Brown (" + U8(FormatDateTime(start + 1.0 / 86400)) + ")", lines[5]);
    EXPECT_EQ(Utf8(Res(IDS_JOINED)), lines[6]);
    EXPECT_EQ("", lines[7]);
    EXPECT_EQ("Hello lunch todayHIDDEN-SECRETclick-here", lines[9]);
    EXPECT_EQ(Utf8(ResFormat(IDS_ARC_INVITED, "ss", L"Ann Example", L"Cy Cole")), lines[15]);
    EXPECT_EQ(Utf8(ResFormat(IDS_ARC_REJECTED, "s", L"Cy Cole")), lines[18]);
    EXPECT_EQ("Bob Brown (" + U8(FormatDateTime(start + 6.0 / 86400)) + ")", lines[20]) << "a status event is listed";
    EXPECT_EQ("I am away", lines[33]);
    EXPECT_EQ(Utf8(Res(IDS_LEFT)), lines[39]);
    EXPECT_EQ("", lines[41]);
    EXPECT_EQ(std::string::npos, bytes.find("evil.example"));
}

// A session without events saves its five lines; one participant has no
// separator, three in the session file ", " and in the list file ",".
TEST_F(ArchiveSave, ShortSessionsAndParticipantSeparators)
{
    ASSERT_NE(nullptr, OpenResults(Words(L"nothing said")));
    const std::wstring empty = TempPath(L"empty.txt");
    wb::AnswerFileDialog(empty);
    Command(ID_SAVE_TEXT);
    std::vector<std::string> lines = Lines(ReadFile(empty).substr(3));
    ASSERT_EQ(6u, lines.size());
    EXPECT_EQ(Utf8(Res(IDS_PARTICIPANTS_PREFIX) + L"Zed Zeta"), lines[1]);
    EXPECT_EQ("", lines[5]);

    Search(Words(L"download of minutes"));
    const std::wstring session = TempPath(L"three.txt"), list = TempPath(L"list.txt");
    wb::AnswerFileDialog(session);
    Command(ID_SAVE_TEXT);
    EXPECT_EQ(Utf8(Res(IDS_PARTICIPANTS_PREFIX) + L"Cy Cole, Ann Example, Bob Brown"),
              Lines(ReadFile(session).substr(3))[1]);
    wb::AnswerFileDialog(list);
    Command(ID_SAVE_LIST);
    const DATE start = ProvArcSessionSummaryGetStartTime(Row(0));
    EXPECT_EQ("\xEF\xBB\xBF" + U8(FormatDateTime(start)) + "\tCy Cole,Ann Example,Bob Brown\tdownload of minutes\r\n",
              ReadFile(list));
}

// Hits that fit on one page: the list is saved and printed from the rows,
// with no second search.
TEST_F(ArchiveSave, OnePageIsSavedAndPrintedFromTheRows)
{
    SearchCriteria c;
    c.participants = {L"ann"};
    CLogResults *r = OpenResults(c);
    ASSERT_NE(nullptr, r);
    const std::vector<std::wstring> rows = RowTexts();
    ASSERT_EQ(4u, rows.size());
    ArchiveSeen();
    const std::wstring path = TempPath(L"rows.txt");
    wb::AnswerFileDialog(path);
    Command(ID_SAVE_LIST);
    std::vector<std::string> lines = Lines(ReadFile(path).substr(3));
    ASSERT_EQ(5u, lines.size());
    for (size_t i = 0; i < rows.size(); i++)
        EXPECT_EQ("\t" + Utf8(rows[i]), lines[i].substr(lines[i].rfind('\t'))) << i;

    wb::AnswerPrintDialog(true);
    Command(ID_PRINT_LIST);
    ASSERT_EQ(1u, wb::PrintDialogs().size());
    EXPECT_EQ((DWORD)0x4010C, wb::PrintDialogs()[0].flags);
    EXPECT_EQ(r->m_hWnd, wb::PrintDialogs()[0].owner);
    ASSERT_EQ(1u, wb::PrintedMetafiles().size());
    std::vector<PrintedPage> pages = PrintedPages(wb::PrintedMetafiles()[0]);
    ASSERT_EQ(1u, pages.size());
    EXPECT_EQ(Res(IDS_COLUMN_TIME), pages[0].cells[0]);
    EXPECT_EQ(Res(IDS_PARTICIPANTS), pages[0].cells[1]);
    EXPECT_EQ(Res(IDS_COLUMN_TEXT), pages[0].cells[2]);
    ASSERT_EQ(4, pages[0].rows());
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(rows[(size_t)i], pages[0].rowText(i));
    EXPECT_EQ(0, Searches(ArchiveSeen()));

    // A cancelled print dialog prints nothing.
    Command(ID_PRINT_LIST);
    EXPECT_EQ(2u, wb::PrintDialogs().size());
    EXPECT_EQ(1u, wb::PrintedMetafiles().size());
}

// More hits than a page: every hit is collected again, with the progress
// window showing meanwhile on its own thread, then saved or printed; the
// printed list is paginated under a repeated title and header.
TEST_F(ArchiveSave, ManyPagesAreCollectedThenSavedAndPrinted)
{
    CLogResults *r = OpenResults(Bulk250());
    ASSERT_NE(nullptr, r);
    ASSERT_EQ(250, r->GetTotalHits());
    ArchiveSeen();
    std::atomic<bool> stop{false}, seen{false};
    std::thread watcher([&] {
        while (!stop && !seen)
            if (FindProgressWindow())
                seen = true;
            else
                Sleep(5);
    });
    const std::wstring path = TempPath(L"all.txt");
    wb::AnswerFileDialog(path);
    server.Send(R"(archive set {"command":"getarcresults","delay_ms":100,"times":2})");
    Command(ID_SAVE_LIST);
    stop = true;
    watcher.join();
    EXPECT_TRUE(seen) << "the progress window showed";
    EXPECT_EQ(nullptr, r->GetProgress());
    std::vector<std::string> lines = Lines(ReadFile(path).substr(3));
    ASSERT_EQ(251u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("\tbulk session 0000"));
    EXPECT_NE(std::string::npos, lines[249].find("\tbulk session 0249"));
    EXPECT_EQ(2, Searches(ArchiveSeen())) << "the count, then every hit";

    wb::AnswerPrintDialog(true);
    Command(ID_PRINT_LIST);
    ASSERT_EQ(1u, wb::PrintedMetafiles().size());
    std::vector<PrintedPage> pages = PrintedPages(wb::PrintedMetafiles()[0]);
    ASSERT_FALSE(pages.empty());
    ASSERT_GT(pages[0].rows(), 1);
    const int lineHeight = pages[0].rowTop(1) - pages[0].rowTop(0);
    ASSERT_GT(lineHeight, 0);
    HDC probe = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    const ListPrintLayout l = MakeListPrintLayout(
        GetDeviceCaps(probe, HORZRES), GetDeviceCaps(probe, VERTRES), GetDeviceCaps(probe, LOGPIXELSX),
        GetDeviceCaps(probe, LOGPIXELSY), GetDeviceCaps(probe, PHYSICALOFFSETX), GetDeviceCaps(probe, PHYSICALOFFSETY),
        lineHeight);
    DeleteEnhMetaFile(CloseEnhMetaFile(probe));
    const int perPage = l.linesPerPage - 4;
    ASSERT_GT(perPage, 0);
    ASSERT_EQ((size_t)((250 + perPage - 1) / perPage), pages.size());
    for (size_t p = 0; p < pages.size(); p++) {
        SCOPED_TRACE(p);
        EXPECT_EQ(Res(IDS_COLUMN_TIME), pages[p].cells[0]) << "the header on every page";
        EXPECT_EQ(p + 1 < pages.size() ? perPage : 250 - perPage * (int)p, pages[p].rows());
        wchar_t first[32];
        wsprintfW(first, L"bulk session %04d", (int)p * perPage);
        EXPECT_EQ(first, pages[p].rowText(0));
    }
}

// Cancel in the progress window: the collection stops and nothing is saved.
TEST_F(ArchiveSave, CancellingTheCollectionSavesNothing)
{
    CLogResults *r = OpenResults(Bulk250());
    ASSERT_NE(nullptr, r);
    server.Send(R"(archive set {"command":"getarcresults","delay_ms":300,"times":1000})");
    std::atomic<bool> stop{false};
    std::thread canceller([&] {
        while (!stop) {
            if (HWND w = FindProgressWindow()) {
                PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
                return;
            }
            Sleep(5);
        }
    });
    Command(ID_SAVE_LIST);
    stop = true;
    canceller.join();
    server.Send("archive clear");
    EXPECT_TRUE(wb::FileDialogs().empty()) << "nothing to save after Cancel";
}

// Two progress windows at once, each with its own events: closing one
// leaves the other running. Each window's keys go through the modeless
// dialog hook of its own thread while it exists.
TEST_F(ArchiveSave, TwoProgressWindowsDoNotEndEachOther)
{
    CArcSearchDlg first, second;
    bool quit = false;
    ASSERT_TRUE(first.CreateEvents() && second.CreateEvents());
    ASSERT_TRUE(first.StartThread() && second.StartThread());
    ASSERT_TRUE(first.WaitUntilReady(&quit));
    ASSERT_TRUE(second.WaitUntilReady(&quit));
    const DWORD secondThread = GetWindowThreadProcessId(second.m_hWnd, nullptr);
    EXPECT_NE(GetCurrentThreadId(), secondThread);
    EXPECT_EQ(1u, CDlgMessageHook::CountDialogs(secondThread));
    HWND secondWindow = second.m_hWnd;
    second.SetTotal(40);
    second.SetProgress(10);
    wchar_t text[128] = L"";
    GetDlgItemTextW(secondWindow, IDC_PROGRESS_TEXT, text, 128);
    EXPECT_EQ(ResFormat(IDS_ARC_PROGRESS, "dd", 10, 40), text);
    EXPECT_EQ(25, (int)SendDlgItemMessageW(secondWindow, IDC_PROGRESS, PBM_GETPOS, 0, 0));

    first.Close();
    EXPECT_FALSE(first.IsThreadRunning());
    EXPECT_TRUE(IsWindow(secondWindow)) << "the other window stays";
    EXPECT_TRUE(second.IsThreadRunning());
    EXPECT_FALSE(second.IsCancelled());
    SendMessageW(secondWindow, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(second.IsCancelled());
    second.Close();
    EXPECT_FALSE(IsWindow(secondWindow));
    EXPECT_EQ(0u, CDlgMessageHook::CountDialogs(secondThread));
}

// The shown session printed through the viewer on the print seam: the
// print dialog's device context gets the heading of its start time and
// participants.
TEST_F(ArchiveSave, PrintsTheShownSession)
{
    SearchCriteria c;
    c.participants = {L"ann", L"bob"};
    c.start = Day(2023, 3, 1);
    c.end = Day(2023, 3, 31);
    ASSERT_NE(nullptr, OpenResults(c));
    wb::AnswerPrintDialog(true);
    Command(ID_PRINT_TEXT);
    ASSERT_EQ(1u, wb::PrintedMetafiles().size());
    const std::vector<wb::MetafileText> texts = wb::MetafileTexts(wb::PrintedMetafiles()[0]);
    _bstr_t heading = CArcConvViewer::FormatTime(ProvArcSessionSummaryGetStartTime(Row(0)));
    EXPECT_EQ((const wchar_t *)heading, texts[0].text);
    EXPECT_EQ(Res(IDS_PARTICIPANTS_PREFIX) + L"Ann Example, Bob Brown, Cy Cole", texts[1].text);
    // The viewer's text itself is drawn by the rich edit's formatted
    // printing, which draws nothing into a metafile under Wine.
}

} // namespace
