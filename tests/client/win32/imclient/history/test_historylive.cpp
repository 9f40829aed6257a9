// Personal history on the real stack: the main window signed in creates the
// personal history object in the "HistoryPath" folder; messages added to a
// history file object and its close raise the engine's history events,
// which reach the store through the provider, the client's sink, the
// controller and the main window, and leave a ".hst" file behind.
#include <algorithm>

#include "mainwnd/mainlive.h"

#include "history/historyfiles.h"
#include "history/historyloader.h"
#include "history/historywnd.h"
#include "history/historytime.h"
#include "history/historyxmlmgr.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/clutiltest.h"

namespace {

DATE At(WORD day, WORD hour, WORD minute)
{
    SYSTEMTIME st = {};
    st.wYear = 2024;
    st.wMonth = 5;
    st.wDay = day;
    st.wHour = hour;
    st.wMinute = minute;
    DATE date = 0;
    SystemTimeToVariantTime(&st, &date);
    return date;
}

struct Said {
    const wchar_t *sender, *text;
    DATE time;
};

// Adds the messages to a history file object and closes it (events 125 and
// 126); the closing's result.
HRESULT WriteAndClose(ITQHistoryFile *file, const std::vector<Said> &messages)
{
    for (const Said &m : messages)
        EXPECT_EQ(S_OK, ProvHistoryFileAddMessage(file, m.sender, m.text, 0, m.time, L"", L"", L"", L""));
    return ProvHistoryFileClose(file);
}

// Sender, raw time and text of every message of the file, session by session.
std::vector<std::wstring> Read(const std::wstring &path)
{
    std::vector<std::wstring> out;
    CHistoryXmlMgr doc;
    if (!doc.LoadFile(path.c_str()))
        return {L"(unreadable)"};
    for (long s = 0, sessions = doc.GetSessionCount(); s < sessions; s++) {
        long n = doc.FindMessages(s);
        for (long i = 0; i < n; i++) {
            HistoryEntry e;
            if (doc.ReadEntry(i, true, e))
                out.push_back(clt::Str(e.sender) + L"|" + clt::Str(e.time) + L"|" + clt::Str(e.text));
        }
        out.push_back(L"--");
    }
    return out;
}

std::wstring Line(const Said &m) { return std::wstring(m.sender) + L"|" + clt::Str(HistoryTimeText(m.time)) + L"|" + m.text; }

} // namespace

TEST_F(MainLive, HistoryFilesAreWrittenThroughTheHistoryEvents)
{
    clt::TempFolder dir;
    g_prefsStore.SetHistoryPath(_bstr_t(dir.path().c_str()));
    ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
    ITQHistory *history = main.GetHistory();
    ASSERT_NE(nullptr, history) << "signing in creates the personal history object";
    // The engine keeps the user's files in a folder of the user's own
    // below "HistoryPath".
    std::wstring folder = clt::Str(ProvHistoryGetPath(history));
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    EXPECT_EQ(dir.path() + L"\\", folder.substr(0, dir.path().size() + 1));

    // A conversation of a few messages each way.
    const std::vector<Said> talk = {{L"Alice Demo", L"Hello Bob", At(2, 9, 0)},
                                    {L"Bob Demo", L"Hi Alice <&> \"quoted\"", At(2, 9, 1)},
                                    {L"Alice Demo", L"Lunch at noon?", At(2, 9, 2)},
                                    {L"Bob Demo", L"Yes \x00E9t\x00E9", At(2, 9, 3)}};
    CComPtr<ITQHistoryFile> conv;
    ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"bob", L"cn=bob,o=quillet", TQHistoryConversation, &conv));
    ASSERT_TRUE(conv);
    EXPECT_EQ(S_OK, WriteAndClose(conv, talk));
    std::wstring convPath = clt::Str(ProvHistoryFileGetFileName(conv));
    EXPECT_EQ(0u, convPath.find(folder + L"\\Conv_bob_")) << std::string(convPath.begin(), convPath.end());
    std::vector<std::wstring> expected;
    for (const Said &m : talk)
        expected.push_back(Line(m));
    expected.push_back(L"--");
    EXPECT_EQ(expected, Read(convPath));
    g_historyFiles.CloseAll();

    // The next conversation with the same partner is a second session.
    CComPtr<ITQHistoryFile> again;
    ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"bob", L"cn=bob,o=quillet", TQHistoryConversation, &again));
    const std::vector<Said> more = {{L"Bob Demo", L"Back again", At(3, 10, 0)}};
    EXPECT_EQ(S_OK, WriteAndClose(again, more));
    expected.push_back(Line(more[0]));
    expected.push_back(L"--");
    EXPECT_EQ(expected, Read(convPath));
    g_historyFiles.CloseAll();

    // A chat room whose name the server chose: the file stays in the folder.
    CComPtr<ITQHistoryFile> chat;
    ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"..\\..\\Team: plans?", L"", TQHistoryChat, &chat));
    const std::vector<Said> room = {{L"Carol Demo", L"Agenda", At(4, 8, 0)}};
    EXPECT_EQ(S_OK, WriteAndClose(chat, room));
    std::wstring chatPath = clt::Str(ProvHistoryFileGetFileName(chat));
    EXPECT_EQ(0u, chatPath.find(folder + L"\\Chat_")) << std::string(chatPath.begin(), chatPath.end());
    EXPECT_EQ(std::wstring::npos, chatPath.find(L'\\', folder.size() + 1)) << "the room's name stays one file name";
    EXPECT_EQ((std::vector<std::wstring>{Line(room[0]), L"--"}), Read(chatPath));
    g_historyFiles.CloseAll();

    // A sent system broadcast lists the system label as its recipient.
    CComPtr<ITQHistoryFile> sent;
    ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"", L"", TQHistoryBroadcastSent, &sent));
    EXPECT_EQ(S_OK, ProvHistoryFileSetSystemBroadcast(sent));
    const std::vector<Said> notice = {{L"Alice Demo", L"Maintenance tonight", At(5, 18, 0)}};
    EXPECT_EQ(S_OK, WriteAndClose(sent, notice));
    std::wstring sentPath = clt::Str(ProvHistoryFileGetFileName(sent));
    EXPECT_EQ(folder + L"\\Broadcasts_Sent.hst", sentPath);
    CHistoryXmlMgr doc;
    ASSERT_TRUE(doc.LoadFile(sentPath.c_str()));
    ASSERT_EQ(1, doc.GetSessionCount());
    ASSERT_EQ(1, doc.FindRecipients(0));
    EXPECT_NE(L"", clt::Str(doc.GetRecipient(0)));
    g_historyFiles.CloseAll();

    // A damaged file met while writing is moved aside and reported once.
    HANDLE h = CreateFileW(convPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD wrote = 0;
    WriteFile(h, "garbage", 7, &wrote, nullptr);
    CloseHandle(h);
    wb::ClearBoxes();
    CComPtr<ITQHistoryFile> third;
    ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"bob", L"cn=bob,o=quillet", TQHistoryConversation, &third));
    const std::vector<Said> after = {{L"Alice Demo", L"Fresh start", At(6, 7, 0)}};
    EXPECT_EQ(S_OK, WriteAndClose(third, after));
    EXPECT_EQ((std::vector<std::wstring>{Line(after[0]), L"--"}), Read(convPath));
    EXPECT_EQ("garbage", dir.read((convPath.substr(dir.path().size() + 1) + L"bad").c_str()))
        << "the damaged file kept beside the new one";
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_NE(std::wstring::npos, wb::Boxes()[0].text.find(convPath + L"bad"));
    g_historyFiles.CloseAll();
}

namespace {

// The history window's view text, once its load has finished.
std::wstring ViewText(CHistoryWnd *w)
{
    _bstr_t text;
    w->View().GetText(text);
    return clt::Str(text);
}

bool Loaded(CHistoryWnd *w) { return w->View().IsReady() && ::IsWindowVisible(w->View().m_hWnd); }

// A file of `count` messages in sessions of 100, as the tests write it.
std::string BigFile(int count)
{
    std::string x = "<?xml version=\"1.0\"?>\r\n<Ostrel>\r\n\t<Quillet version=\"1.0\">\r\n\t\t<history>\r\n";
    for (int i = 0; i < count; i++) {
        if (i % 100 == 0)
            x += "\t\t\t<session>\r\n\t\t\t\t<messages>\r\n";
        x += "\t\t\t\t\t<message>\r\n\t\t\t\t\t\t<type>0</type>\r\n\t\t\t\t\t\t<sender>Bob Demo</sender>\r\n"
             "\t\t\t\t\t\t<time>2024-05-02T09:00:00Z</time>\r\n\t\t\t\t\t\t<text>Message number " +
             std::to_string(i) + " of a long history, with some words to make it about three hundred bytes "
             "long in the file, as a typical line of a chat would be.</text>\r\n\t\t\t\t\t</message>\r\n";
        if (i % 100 == 99 || i == count - 1)
            x += "\t\t\t\t</messages>\r\n\t\t\t</session>\r\n";
    }
    return x + "\t\t</history>\r\n\t</Quillet>\r\n</Ostrel>\r\n";
}

double Ms(LARGE_INTEGER a, LARGE_INTEGER b)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return (b.QuadPart - a.QuadPart) * 1000.0 / f.QuadPart;
}

} // namespace

// Alice signed in with her history in `dir` and emoticons off.
class HistoryLive : public MainLive {
protected:
    void SignInKeepingHistory(const clt::TempFolder &dir, ITQHistory **history)
    {
        g_prefsStore.SetHistoryPath(_bstr_t(dir.path().c_str()));
        g_prefsStore.SetEmoticons(0);
        ASSERT_EQ(S_OK, SignIn(L"alice", L"alice-pw"));
        *history = main.GetHistory();
        ASSERT_NE(nullptr, *history);
    }
};

TEST_F(HistoryLive, TheHistoryWindowShowsSwitchesAndSavesAFile)
{
    clt::TempFolder dir;
    ITQHistory *history = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInKeepingHistory(dir, &history));
    const std::vector<Said> talk = {{L"Alice Demo", L"See http://example.com/plan", At(2, 9, 0)},
                                    {L"Bob Demo", L"Thanks <&>", At(2, 9, 1)}};
    CComPtr<ITQHistoryFile> conv;
    ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"bob", L"cn=bob,o=quillet", TQHistoryConversation, &conv));
    ASSERT_EQ(S_OK, WriteAndClose(conv, talk));
    g_historyFiles.CloseAll();
    // Bob's broadcasts, written as a file of the test's own.
    std::wstring broadcasts = clt::Str(ProvHistoryFileGetBroadcastFileName(conv));
    ASSERT_FALSE(broadcasts.empty());
    {
        HANDLE h = CreateFileW(broadcasts.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        std::string golden = BigFile(1);
        DWORD wrote = 0;
        WriteFile(h, golden.data(), (DWORD)golden.size(), &wrote, nullptr);
        CloseHandle(h);
    }

    CHistoryWnd *w = OpenHistoryWindow(L"cn=bob,o=quillet", conv);
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(PumpUntil([&] { return Loaded(w); }));
    std::wstring shown = ViewText(w);
    for (const Said &m : talk)
        EXPECT_NE(std::wstring::npos, shown.find(m.text)) << clt::Str(_bstr_t(m.text));
    EXPECT_NE(std::wstring::npos, shown.find(L"Bob Demo"));
    wchar_t title[200] = L"";
    ::GetWindowTextW(w->m_hWnd, title, 200);
    EXPECT_NE(std::wstring::npos, std::wstring(title).find(L"Bob"));
    wb::SaveWindowPng(w->m_hWnd, wb::ScreenshotDir() + "/history-conversation.png");

    // One window per key, in any letter case.
    EXPECT_EQ(w, OpenHistoryWindow(L"CN=Bob,O=Quillet", conv));
    EXPECT_EQ(1, g_histWindows.GetCount());

    // Switching to the broadcasts and back reloads each list.
    w->SendMessage(WM_COMMAND, 1934, 0);
    ASSERT_TRUE(PumpUntil([&] { return Loaded(w) && ViewText(w).find(L"Message number 0") != std::wstring::npos; }));
    EXPECT_EQ(0, w->ListSwitch());
    w->SendMessage(WM_COMMAND, 1933, 0);
    ASSERT_TRUE(PumpUntil([&] { return Loaded(w) && ViewText(w).find(talk[1].text) != std::wstring::npos; }));
    EXPECT_EQ(1, w->ListSwitch());

    // Zoom, select all and copy.
    w->View().SendMessage(WM_COMMAND, 1845, 0);
    WPARAM num = 0;
    LPARAM den = 0;
    ::SendMessageW(w->View().m_hWnd, EM_GETZOOM, (WPARAM)&num, (LPARAM)&den);
    EXPECT_EQ(3u, num);
    EXPECT_EQ(2, den);
    w->View().SendMessage(WM_COMMAND, 1843, 0);
    EXPECT_TRUE(w->View().HasSelection());

    // Saved as text while the broadcasts list is shown: the conversation.
    w->SendMessage(WM_COMMAND, 1934, 0);
    ASSERT_TRUE(PumpUntil([&] { return Loaded(w); }));
    ASSERT_TRUE(w->SaveAsText(dir.file(L"saved.txt").c_str()));
    std::string saved = dir.read(L"saved.txt");
    ASSERT_EQ(0u, saved.find("\xEF\xBB\xBF\t"));
    EXPECT_NE(std::string::npos, saved.find("Thanks <&>\r\n"));
    EXPECT_NE(std::string::npos, saved.find("\r\n\t"));
    EXPECT_EQ(std::string::npos, saved.find("Message number"));

    // Closing removes the window from the registry through the main window.
    w->SendMessage(WM_COMMAND, 1781, 0);
    ASSERT_TRUE(PumpUntil([&] { return g_histWindows.GetCount() == 0; }));
}

// With emoticons on, the text forms of a loaded history become their
// pictures through the viewer's messages.
TEST_F(HistoryLive, EmoticonsOfALoadedHistoryBecomePictures)
{
    clt::TempFolder dir;
    ITQHistory *history = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInKeepingHistory(dir, &history));
    g_prefsStore.SetEmoticons(1);
    CComPtr<ITQHistoryFile> conv;
    ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"bob", L"cn=bob,o=quillet", TQHistoryConversation, &conv));
    ASSERT_EQ(S_OK, WriteAndClose(conv, {{L"Bob Demo", L"smile :) and frown :-(", At(3, 9, 0)}}));
    g_historyFiles.CloseAll();

    CHistoryWnd *w = OpenHistoryWindow(L"cn=bob,o=quillet", conv);
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(PumpUntil([&] { return Loaded(w); }));
    std::vector<DWORD> users;
    IRichEditOle *ole = nullptr;
    w->View().SendMessage(EM_GETOLEINTERFACE, 0, (LPARAM)&ole);
    ASSERT_TRUE(ole);
    for (long k = 0; k < ole->GetObjectCount(); k++) {
        REOBJECT object = {};
        object.cbStruct = sizeof object;
        if (SUCCEEDED(ole->GetObject(k, &object, REO_GETOBJ_NO_INTERFACES)))
            users.push_back(object.dwUser);
    }
    ole->Release();
    // The history notice's picture is no emoticon; the two forms are.
    const DWORD notAnEmoticon = CFullTextWnd::kNotAnEmoticon;
    users.erase(std::remove(users.begin(), users.end(), notAnEmoticon), users.end());
    EXPECT_EQ((std::vector<DWORD>{0, 1}), users);
    std::wstring shown = ViewText(w);
    EXPECT_NE(std::wstring::npos, shown.find(L"smile")) << shown;
    EXPECT_EQ(std::wstring::npos, shown.find(L":)")) << shown;
    g_prefsStore.SetEmoticons(0);
    w->SendMessage(WM_COMMAND, 1781, 0);
    ASSERT_TRUE(PumpUntil([&] { return g_histWindows.GetCount() == 0; }));
}

TEST_F(HistoryLive, BenchHistoryOfTenThousandMessages)
{
    clt::TempFolder dir;
    ITQHistory *history = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInKeepingHistory(dir, &history));
    const std::vector<Said> one = {{L"Alice Demo", L"one more", At(7, 9, 0)}};
    double addMs[2] = {0, 0};
    const int sizes[2] = {100, 10000};
    std::wstring bigPath;
    CComPtr<ITQHistoryFile> big;
    for (int k = 0; k < 2; k++) {
        CComPtr<ITQHistoryFile> file;
        std::wstring name = k ? L"bulk" : L"erin";
        ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, name.c_str(), (L"cn=" + name + L",o=quillet").c_str(),
                                                  TQHistoryConversation, &file));
        std::wstring path = clt::Str(ProvHistoryFileGetFileName(file));
        HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, h);
        std::string bytes = BigFile(sizes[k]);
        DWORD wrote = 0;
        WriteFile(h, bytes.data(), (DWORD)bytes.size(), &wrote, nullptr);
        CloseHandle(h);
        if (k) {
            bigPath = path;
            big = file;
            printf("[bench] history file: %d messages, %lu bytes\n", sizes[k], (unsigned long)bytes.size());
        }
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        ASSERT_EQ(S_OK, WriteAndClose(file, one));
        QueryPerformanceCounter(&b);
        addMs[k] = Ms(a, b);
        g_historyFiles.CloseAll();
    }
    printf("[bench] add one message and save: %.1f ms at 100 messages, %.1f ms at 10000 (x%.1f)\n", addMs[0],
           addMs[1], addMs[1] / (addMs[0] > 0 ? addMs[0] : 1));

    LARGE_INTEGER start, first = {}, done = {};
    QueryPerformanceCounter(&start);
    CHistoryWnd *w = OpenHistoryWindow(L"cn=bulk,o=quillet", big);
    ASSERT_NE(nullptr, w);
    // One message at a time, so that the first entries are seen when they
    // are shown.
    DWORD deadline = GetTickCount() + 120000;
    while (!Loaded(w) && GetTickCount() < deadline) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
        if (!first.QuadPart && ::IsWindowVisible(w->View().m_hWnd) && w->View().GetTextLength() > 0)
            QueryPerformanceCounter(&first);
    }
    ASSERT_TRUE(Loaded(w));
    QueryPerformanceCounter(&done);
    EXPECT_NE(std::wstring::npos, ViewText(w).find(L"Message number 9999 "));
    printf("[bench] history window, 10001 messages: first entries %.0f ms, fully shown %.0f ms\n", Ms(start, first),
           Ms(start, done));
    fflush(stdout);
    LARGE_INTEGER closing, closed;
    QueryPerformanceCounter(&closing);
    w->SendMessage(WM_COMMAND, 1781, 0);
    EXPECT_TRUE(PumpUntil([&] { return g_histWindows.GetCount() == 0; }));
    QueryPerformanceCounter(&closed);
    printf("[bench] closing it: %.0f ms\n", Ms(closing, closed));

    // The loader alone, its entries dropped as they arrive: what reading
    // the file costs apart from showing it.
    LARGE_INTEGER readStart, readDone = {};
    HWND sink = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(sink);
    long entries = 0;
    QueryPerformanceCounter(&readStart);
    CHistoryThreadMgr job;
    ASSERT_TRUE(job.Start(sink, bigPath.c_str(), 1, 0, 0, CHistoryThreadMgr::kAllEntries));
    DWORD until = GetTickCount() + 120000;
    while (entries < 10101 && GetTickCount() < until) {
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            continue;
        }
        if (msg.hwnd == sink && msg.message == WM_TRANSCRIPT_ADDENTRY) {
            delete reinterpret_cast<CFullTextWndMessage *>(msg.wParam);
            entries++;
        } else if (msg.hwnd == sink && msg.message == WM_TRANSCRIPT_ADDENTRIES) {
            CFullTextWndMessage **array = reinterpret_cast<CFullTextWndMessage **>(msg.wParam);
            for (LPARAM i = 0; i < msg.lParam; i++)
                delete array[i];
            delete[] array;
            entries += (long)msg.lParam;
        } else {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    QueryPerformanceCounter(&readDone);
    job.RequestStop();
    while (!job.IsDone())
        Sleep(1);
    DestroyWindow(sink);
    // The file's 10,001 messages and its 100 sessions' separators.
    EXPECT_EQ(10101, entries);
    printf("[bench] the loader alone, %ld entries read and dropped: %.0f ms\n", entries, Ms(readStart, readDone));
}
