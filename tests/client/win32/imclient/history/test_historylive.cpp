// Personal history on the real stack: the main window signed in creates the
// personal history object in the "HistoryPath" folder; messages added to a
// history file object and its close raise the engine's history events,
// which reach the store through the provider, the client's sink, the
// controller and the main window, and leave a ".hst" file behind.
#include "mainwnd/mainlive.h"

#include "broadcast/bcastwnd.h"
#include "history/historyfiles.h"
#include "history/historyloader.h"
#include "history/historypending.h"
#include "history/historynames.h"
#include "history/historysave.h"
#include "history/historystore.h"
#include "conversation/convmodel.h"
#include "conversation/emoticons.h"
#include "conversation/participants.h"
#include "history/historywnd.h"
#include "history/historytime.h"
#include "history/historyxmlmgr.h"
#include "provcalls.h"
#include "preferences/prefsfolders.h"
#include "settings/prefsstore.h"
#include "util/clutiltest.h"

#include "core/clientseams.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "util/postpayload.h"
#include "wbclient.h"

#include <algorithm>
#include <atomic>
#include <functional>

#include <commdlg.h>
#include <richedit.h>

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

// Bob's broadcast to Alice.
void Broadcast(Peer &from, const wchar_t *text)
{
    CComPtr<ITQConference> cast;
    ASSERT_EQ(S_OK, ProvUserCreateBroadcast(from.user, &cast));
    ASSERT_EQ(S_OK, ProvConferenceAddParticipant(cast, L"alice"));
    CComPtr<ITQSendInstantMessage> message;
    ASSERT_EQ(S_OK, ProvConferenceCreateMessage(cast, &message));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSetText(message, TQFmtPlain, text));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSend(message));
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

// Handles one message at a time until the window's load is done (or `ms`
// passed), calling `each` after every one, so that what a step of the load
// showed is seen before the next.
void PumpUntilLoaded(CHistoryWnd *w, DWORD ms, const std::function<void()> &each)
{
    const DWORD deadline = GetTickCount() + ms;
    while (!Loaded(w) && GetTickCount() < deadline) {
        MSG msg;
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        } else {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        }
        each();
    }
}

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

// The file written whole with `bytes`; false when it cannot be created.
bool WriteWholeFile(const std::wstring &path, const std::string &bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD wrote = 0;
    bool ok = WriteFile(h, bytes.data(), (DWORD)bytes.size(), &wrote, nullptr) && wrote == bytes.size();
    CloseHandle(h);
    return ok;
}

// The history view's window procedure while the benchmark counts its draws:
// its paints, and each time its drawing is turned back on (which redraws
// it whole, also when the window is not on the screen).
WNDPROC g_viewProc = nullptr;
int g_viewPaints = 0;

LRESULT CALLBACK CountingViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_PAINT || (message == WM_SETREDRAW && wParam))
        g_viewPaints++;
    return CallWindowProcW(g_viewProc, hwnd, message, wParam, lParam);
}

double Ms(LARGE_INTEGER a, LARGE_INTEGER b)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return (b.QuadPart - a.QuadPart) * 1000.0 / f.QuadPart;
}

// A message posted to a window of this thread from a thread of its own, one
// at a time, the next a few milliseconds after the last was handled: how
// long the thread leaves a posted message waiting, without a queue that is
// never empty (which would keep input and timers from it).
class PostedProbe {
public:
    static const UINT kMessage = WM_APP + 77;
    // Called on this thread each time the message is handled.
    std::function<void()> onHandled;
    double longestMs = 0;
    int handled = 0;

    PostedProbe()
    {
        m_window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        m_base = (WNDPROC)SetWindowLongPtrW(m_window, GWLP_WNDPROC, (LONG_PTR)Proc);
        SetWindowLongPtrW(m_window, GWLP_USERDATA, (LONG_PTR)this);
        m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        m_thread = CreateThread(nullptr, 0, Run, this, 0, nullptr);
    }
    ~PostedProbe()
    {
        m_stop = true;
        SetEvent(m_event);
        WaitForSingleObject(m_thread, 10000);
        CloseHandle(m_thread);
        CloseHandle(m_event);
        DestroyWindow(m_window);
    }
    bool Running() const { return m_window && m_thread && m_event; }

private:
    static DWORD WINAPI Run(void *param)
    {
        PostedProbe *self = static_cast<PostedProbe *>(param);
        while (!self->m_stop) {
            QueryPerformanceCounter(&self->m_posted);
            PostMessageW(self->m_window, kMessage, 0, 0);
            WaitForSingleObject(self->m_event, 60000);
            Sleep(5);
        }
        return 0;
    }
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        PostedProbe *self = (PostedProbe *)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
        if (message != kMessage || !self)
            return CallWindowProcW(self ? self->m_base : DefWindowProcW, hwnd, message, wParam, lParam);
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        self->longestMs = std::max(self->longestMs, Ms(self->m_posted, now));
        self->handled++;
        if (self->onHandled)
            self->onHandled();
        SetEvent(self->m_event);
        return 0;
    }

    HWND m_window = nullptr;
    WNDPROC m_base = nullptr;
    HANDLE m_event = nullptr, m_thread = nullptr;
    std::atomic<bool> m_stop{false};
    LARGE_INTEGER m_posted = {};
};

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
    ASSERT_TRUE(WriteWholeFile(broadcasts, BigFile(1)));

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

namespace {

// Loader jobs that all live at one address, as a new job may take the place
// of the one just deleted: what an earlier load left in the window's queue
// must not pass for the new load's.
class OneAddressJob : public CHistoryThreadMgr {
public:
    static void *operator new(size_t size);
    static void operator delete(void *) {}
};

alignas(OneAddressJob) unsigned char g_jobSlot[sizeof(OneAddressJob)];

void *OneAddressJob::operator new(size_t size)
{
    EXPECT_EQ(sizeof(OneAddressJob), size);
    return g_jobSlot;
}

HistoryJob *NewOneAddressJob() { return new OneAddressJob; }

struct OneAddressJobs {
    OneAddressJobs() { SetHistoryJobFactory(NewOneAddressJob); }
    ~OneAddressJobs() { InstallHistoryLoader(); }
};

} // namespace

TEST_F(HistoryLive, ASwitchAfterALoadPostedItsLastShowsOnlyTheNewList)
{
    clt::TempFolder dir;
    ITQHistory *history = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInKeepingHistory(dir, &history));
    CComPtr<ITQHistoryFile> conv;
    ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"bob", L"cn=bob,o=quillet", TQHistoryConversation, &conv));
    ASSERT_EQ(S_OK, WriteAndClose(conv, {{L"Bob Demo", L"From the conversations :)", At(2, 9, 1)}}));
    g_historyFiles.CloseAll();
    std::wstring broadcasts = clt::Str(ProvHistoryFileGetBroadcastFileName(conv));
    ASSERT_FALSE(broadcasts.empty());
    ASSERT_TRUE(WriteWholeFile(broadcasts, BigFile(1)));
    OneAddressJobs oneAddress;
    // Emoticons off: the first load's entries wait in the queue; on: its
    // end waits in the main window's queue too.
    for (int emoticons : {0, 1}) {
        SCOPED_TRACE(emoticons ? "emoticons on" : "emoticons off");
        g_prefsStore.SetEmoticons(emoticons);
        CHistoryWnd *w = OpenHistoryWindow(L"cn=bob,o=quillet", conv);
        ASSERT_NE(nullptr, w);
        // The conversations have been read and posted, nothing handled yet.
        HistoryJob *first = w->View().GetHistoryWorker();
        ASSERT_NE(nullptr, first);
        DWORD deadline = GetTickCount() + 60000;
        while (!first->IsDone() && GetTickCount() < deadline)
            Sleep(10);
        ASSERT_TRUE(first->IsDone());
        w->SendMessage(WM_COMMAND, 1934, 0);
        ASSERT_EQ(static_cast<void *>(g_jobSlot), static_cast<void *>(w->View().GetHistoryWorker()));
        ASSERT_TRUE(PumpUntil([&] { return Loaded(w) && ViewText(w).find(L"Message number 0") != std::wstring::npos; }));
        EXPECT_EQ(std::wstring::npos, ViewText(w).find(L"From the conversations")) << clt::Str(_bstr_t(ViewText(w).c_str()));
        g_histWindows.CloseAll();
        ASSERT_TRUE(PumpUntil([&] { return g_histWindows.GetCount() == 0; }));
    }
    g_prefsStore.SetEmoticons(0);
}

namespace {

// The view's text as the control holds it (hidden text included, one
// character per paragraph end), so that positions are character positions.
std::wstring ControlText(HWND view)
{
    GETTEXTLENGTHEX length = {GTL_NUMCHARS | GTL_PRECISE, 1200};
    LONG n = (LONG)::SendMessageW(view, EM_GETTEXTLENGTHEX, (WPARAM)&length, 0);
    std::wstring text(n + 1, L'\0');
    GETTEXTEX get = {(DWORD)((n + 1) * sizeof(wchar_t)), GT_DEFAULT, 1200, nullptr, nullptr};
    ::SendMessageW(view, EM_GETTEXTEX, (WPARAM)&get, (LPARAM)&text[0]);
    text.resize(wcslen(text.c_str()));
    return text;
}

// A left-button click on the view's characters [from, to) as the control
// reports a link.
void ClickLink(CHistoryWnd *w, LONG from, LONG to)
{
    ENLINK link = {};
    link.nmhdr.hwndFrom = w->View().m_hWnd;
    link.nmhdr.idFrom = CHistoryWnd::kViewId;
    link.nmhdr.code = EN_LINK;
    link.msg = WM_LBUTTONUP;
    link.chrg = {from, to};
    w->SendMessage(WM_NOTIFY, CHistoryWnd::kViewId, (LPARAM)&link);
}

// Writes the file of a history file object as the test gives it.
bool WriteHistoryBytes(ITQHistoryFile *file, const std::string &bytes)
{
    return WriteWholeFile(clt::Str(ProvHistoryFileGetFileName(file)), bytes);
}

std::vector<std::wstring> g_shownInFolder;
std::wstring g_aboutTitle;

// Closes the about box once it is up, remembering its title.
void CALLBACK CloseAbout(HWND, UINT, UINT_PTR id, DWORD)
{
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), [](HWND h, LPARAM found) -> BOOL CALLBACK {
        wchar_t cls[16] = L"";
        GetClassNameW(h, cls, 16);
        if (!lstrcmpW(cls, L"#32770") && IsWindowVisible(h)) {
            *reinterpret_cast<HWND *>(found) = h;
            return FALSE;
        }
        return TRUE;
    }, (LPARAM)&box);
    if (!box)
        return;
    KillTimer(nullptr, id);
    wchar_t title[200] = L"";
    GetWindowTextW(box, title, 200);
    g_aboutTitle = title;
    PostMessageW(box, WM_COMMAND, IDCANCEL, 0);
}

} // namespace

// A transferred file's link in the history window: an earlier copy in the
// download folder is shown, not fetched; without the download folder the
// user is asked where to save it; a link that names no file gets the
// notice. Print, help and about from the window's menu.
TEST_F(HistoryLive, TheHistoryWindowFetchesFilesPrintsAndHelps)
{
    clt::TempFolder dir;
    ITQHistory *history = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInKeepingHistory(dir, &history));
    ClientSeams real = g_clientSeams;
    wb::InstallClientSeams();
    // The window's loader and the main window keep the real clock.
    g_clientSeams.setTimer = real.setTimer;
    g_clientSeams.killTimer = real.killTimer;
    g_clientSeams.getTickCount = real.getTickCount;
    g_clientSeams.getSystemTimeAsFileTime = real.getSystemTimeAsFileTime;
    g_clientSeams.getLocalTime = real.getLocalTime;
    auto showInFolder = g_historyShowInFolder;
    g_shownInFolder.clear();
    g_historyShowInFolder = [](const wchar_t *path) { g_shownInFolder.push_back(path); };

    CComPtr<ITQHistoryFile> conv;
    ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"bob", L"cn=bob,o=quillet", TQHistoryConversation, &conv));
    const std::string hash = "m3HSJL1i83hdltRq0+o9czGb+8KJDKra4t/3JRlnPKcjI8PZm6XBHXx6zG4UuMXaDEZjR1wuXDre9G9zvN7AQw==";
    const std::string golden =
        "<?xml version=\"1.0\"?>\r\n<Ostrel>\r\n\t<Quillet version=\"1.0\">\r\n\t\t<history>\r\n\t\t\t<session>\r\n"
        "\t\t\t\t<messages>\r\n"
        "\t\t\t\t\t<message><type>0</type><sender>Bob Demo</sender><time>2024-05-02T09:00:00Z</time>"
        "<text>plain words here</text></message>\r\n"
        "\t\t\t\t\t<message><type>9</type><sender>Bob Demo</sender><time>2024-05-02T09:01:00Z</time>"
        "<text>a file</text><filename>..\\re:port.txt</filename><fileid>f-1</fileid><filesize>5</filesize>"
        "<filehash>" + hash + "</filehash></message>\r\n"
        "\t\t\t\t</messages>\r\n\t\t\t</session>\r\n\t\t</history>\r\n\t</Quillet>\r\n</Ostrel>";
    ASSERT_TRUE(WriteHistoryBytes(conv, golden));
    CreateDirectoryW(dir.file(L"dl").c_str(), nullptr);
    dir.write(L"dl\\report.txt", "hello");
    g_prefsStore.SetDownloadPath(_bstr_t(dir.file(L"dl").c_str()));
    g_prefsStore.SetDownloadToPath(1);

    CHistoryWnd *w = OpenHistoryWindow(L"cn=bob,o=quillet", conv);
    ASSERT_NE(nullptr, w);
    ASSERT_TRUE(PumpUntil([&] { return Loaded(w); }));
    const std::wstring text = ControlText(w->View().m_hWnd);
    const size_t key = text.find(L"[0]"), name = text.find(L"report.txt", key), plain = text.find(L"plain words");
    ASSERT_NE(std::wstring::npos, key) << "the file entry is a link of the view's own table";
    ASSERT_NE(std::wstring::npos, name) << "shown under its cleaned name";
    ASSERT_NE(std::wstring::npos, plain);
    const LONG linkEnd = (LONG)text.find(L')', name) + 1;

    // The copy in the download folder is shown in its folder.
    wb::ClearBoxes();
    ClickLink(w, (LONG)key, linkEnd);
    ASSERT_EQ(1u, g_shownInFolder.size());
    EXPECT_EQ(dir.file(L"dl") + L"\\report.txt", g_shownInFolder[0]);
    wchar_t status[300] = L"";
    ::GetWindowTextW(w->StatusBar(), status, 300);
    EXPECT_NE(std::wstring::npos, std::wstring(status).find(L"report.txt")) << std::wstring(status).c_str();
    EXPECT_TRUE(wb::Boxes().empty());

    // Without the download folder the user picks the target; cancelling
    // fetches nothing.
    g_prefsStore.SetDownloadToPath(0);
    ClickLink(w, (LONG)key, linkEnd);
    ASSERT_EQ(1u, wb::FileDialogs().size());
    EXPECT_TRUE(wb::FileDialogs()[0].save);
    EXPECT_EQ(L"report.txt", wb::FileDialogs()[0].initialFile);
    EXPECT_EQ((DWORD)(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST),
              wb::FileDialogs()[0].flags & (OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST));
    EXPECT_EQ(1u, g_shownInFolder.size());
    EXPECT_TRUE(wb::Boxes().empty());
    g_prefsStore.SetDownloadToPath(1);

    // A link that names no transferred file gets the notice.
    ClickLink(w, (LONG)plain, (LONG)plain + 5);
    ASSERT_EQ(1u, wb::Boxes().size());
    EXPECT_EQ((UINT)MB_ICONINFORMATION, wb::Boxes()[0].flags & MB_ICONMASK);

    // Print: the application and window titles head the page (the rich
    // edit control draws the text itself by glyphs, which the metafile's
    // reader does not turn back into text).
    wb::AnswerPrintDialog(true);
    w->SendMessage(WM_COMMAND, 1783, 0);
    ASSERT_EQ(1u, wb::PrintedMetafiles().size());
    std::wstring printed;
    for (const wb::MetafileText &t : wb::MetafileTexts(wb::PrintedMetafiles()[0]))
        printed += t.text + L"\n";
    wchar_t title[200] = L"";
    ::GetWindowTextW(w->m_hWnd, title, 200);
    EXPECT_NE(std::wstring::npos, printed.find(title)) << printed.c_str();
    EXPECT_NE(std::wstring::npos, printed.find(clt::Str(LoadAppTitle()))) << printed.c_str();

    // Help opens the help page; About shows the about box over the window.
    w->SendMessage(WM_COMMAND, 1785, 0);
    ASSERT_EQ(1u, wb::ShellLaunches().size());
    EXPECT_EQ(0u, wb::ShellLaunches()[0].file.find(L"http"));
    g_aboutTitle.clear();
    ::SetTimer(nullptr, 0, 50, CloseAbout);
    w->SendMessage(WM_COMMAND, 1799, 0);
    EXPECT_FALSE(g_aboutTitle.empty()) << "the about box was shown";

    w->SendMessage(WM_COMMAND, 1781, 0);
    EXPECT_TRUE(PumpUntil([&] { return g_histWindows.GetCount() == 0; }));
    g_historyShowInFolder = showInFolder;
    g_prefsStore.SetDownloadPath(_bstr_t(L""));
    wb::RestoreClientSeams();
}

// A broadcast another user sends reaches the broadcast window, which keeps
// it in the sender's received-broadcasts file while "StoreHistoryLocally" is
// on.
TEST_F(HistoryLive, ReceivedBroadcastsAreKeptInTheSendersFile)
{
    clt::TempFolder dir;
    ITQHistory *history = nullptr;
    g_prefsStore.SetStoreHistoryLocally(1);
    ASSERT_NO_FATAL_FAILURE(SignInKeepingHistory(dir, &history));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    auto send = [&](const wchar_t *text) { Broadcast(bob, text); };
    auto rows = [] { return FindBroadcastWindow() ? FindBroadcastWindow()->CountRows() : 0; };
    const std::wstring path = clt::Str(ProvHistoryGetPath(history));
    ASSERT_FALSE(path.empty());

    ASSERT_NO_FATAL_FAILURE(send(L"news <one>"));
    ASSERT_TRUE(PumpUntil([&] { return rows() == 1; }));
    ASSERT_NO_FATAL_FAILURE(send(L"news two"));
    ASSERT_TRUE(PumpUntil([&] { return rows() == 2; }));
    g_prefsStore.SetStoreHistoryLocally(0);
    ASSERT_NO_FATAL_FAILURE(send(L"not kept"));
    ASSERT_TRUE(PumpUntil([&] { return rows() == 3; }));
    g_prefsStore.SetStoreHistoryLocally(1);

    // The file the store opened for the message's sender.
    const std::wstring folder = path.back() == L'\\' ? path : path + L"\\";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"Broadcasts_*.hst").c_str(), &found);
    ASSERT_NE(INVALID_HANDLE_VALUE, search);
    const std::wstring name = found.cFileName;
    EXPECT_FALSE(FindNextFileW(search, &found)) << "one sender, one file";
    FindClose(search);
    // The clear command, while the broadcasts' documents are still
    // registered, leaves each broadcast once.
    ASSERT_TRUE(g_prefsPurgeHistoryFile);
    EXPECT_TRUE(g_prefsPurgeHistoryFile((folder + name).c_str(), 30));
    g_historyFiles.CloseAll();
    std::vector<std::wstring> kept = Read(folder + name);
    std::wstring texts;
    for (const std::wstring &line : kept) {
        // The provider's plain form of a message may end with a space.
        std::wstring text = line.substr(line.rfind(L'|') + 1);
        texts += text.substr(0, text.find_last_not_of(L' ') + 1) + L";";
        if (line != L"--") {
            EXPECT_EQ(0u, line.find(L"Bob")) << "the sender's name: " << std::string(line.begin(), line.end());
        }
    }
    EXPECT_EQ(L"news <one>;--;news two;--;", texts) << "one session per broadcast";

    // Bob's history window shows them in its broadcasts list.
    CComPtr<ITQContact> listed;
    ASSERT_EQ(S_OK, ProvUserFindContactByUserID(main.GetUser(), L"cn=bob,o=quillet", &listed));
    CHistoryWnd *w = ShowHistoryForContact(listed);
    ASSERT_NE(nullptr, w);
    // Switched while the first list may still load (or have just posted its
    // end): the second list is the one shown.
    w->SendMessage(WM_COMMAND, 1934, 0);
    ASSERT_TRUE(PumpUntil([&] { return Loaded(w) && ViewText(w).find(L"news two") != std::wstring::npos; }));
    EXPECT_NE(std::wstring::npos, ViewText(w).find(L"news <one>"));
    g_histWindows.CloseAll();
    CloseBroadcastWindow(0);
}

namespace {

// A conversation window's record and participants, as the window keeps them.
struct Window {
    CConversation record;
    CParticipants participants;
    ~Window() { participants.DeleteAll(); }
    // An entry; in a conversation of two it is listed for the participant
    // at `listedFor`.
    void Say(const wchar_t *sender, const wchar_t *text, DATE time, int listedFor = -1)
    {
        CConvElements *e = new CConvElements;
        e->m_senderName = sender;
        e->m_text = text;
        e->SetTime(time);
        if (listedFor >= 0)
            e->m_recipients = new int[2]{listedFor, -1};
        record.m_entries.AddTail(e);
    }
    // A participant with the contact of the signed-in user's list for `dn`
    // (none when the list has no such contact).
    void Join(ITQUser *user, const wchar_t *dn)
    {
        CParticipant *p = new CParticipant;
        p->m_userId = dn;
        ProvUserFindContactByUserID(user, dn, &p->m_contact);
        participants.Append(p);
    }
};

std::vector<std::wstring> Recipients(const std::wstring &path, long session)
{
    CHistoryXmlMgr doc;
    std::vector<std::wstring> out;
    if (!doc.LoadFile(path.c_str()) || session >= doc.GetSessionCount())
        return {L"(unreadable)"};
    for (long i = 0, n = doc.FindRecipients(session); i < n; i++)
        out.push_back(clt::Str(doc.GetRecipient(i)));
    return out;
}

std::wstring Texts(const std::wstring &path)
{
    std::wstring out;
    for (const std::wstring &line : Read(path))
        out += (line == L"--" ? L"|" : line.substr(line.rfind(L'|') + 1) + L",");
    return out;
}

} // namespace

// A chat room's window keeps its conversation in the room's file; a sent
// broadcast in the file of sent broadcasts with its recipients, or as a
// system broadcast when the user alone took part.
TEST_F(HistoryLive, ChatRoomsAndSentBroadcastsAreKept)
{
    clt::TempFolder dir;
    ITQHistory *history = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInKeepingHistory(dir, &history));
    ITQUser *user = main.GetUser();
    ASSERT_NE(nullptr, user);
    const wchar_t own[] = L"cn=alice,o=quillet";

    Window room;
    room.record.m_conferenceId = L"room-7";
    room.Join(user, own);
    room.Join(user, L"cn=bob,o=quillet");
    room.Say(L"Alice Demo", L"agenda?", At(8, 9, 0));
    room.Say(L"Bob Demo", L"budget", At(8, 9, 1));
    CHistory chat(CHistory::TypeOfWindow(false, true));
    EXPECT_TRUE(chat.SaveConversation(room.record, room.participants, L"Team room"));
    EXPECT_EQ(0, g_historyFiles.GetCount()) << "the registry is closed after the save";
    CComPtr<ITQHistoryFile> roomFile;
    roomFile.Attach(chat.OpenHistoryFile(room.participants, L"Team room"));
    ASSERT_TRUE(roomFile);
    const std::wstring roomPath = clt::Str(ProvHistoryFileGetFileName(roomFile));
    EXPECT_NE(std::wstring::npos, roomPath.find(L"\\Chat_Team room.hst"));
    EXPECT_EQ(L"agenda?,budget,|", Texts(roomPath));
    CHistoryXmlMgr doc;
    ASSERT_TRUE(doc.LoadFile(roomPath.c_str()));
    ASSERT_EQ(1, doc.GetSessionCount());

    CHistory sent(CHistory::TypeOfWindow(true, true));
    EXPECT_EQ(TQHistoryBroadcastSent, sent.Type());
    Window cast;
    cast.Join(user, own);
    cast.Join(user, L"cn=bob,o=quillet");
    cast.Join(user, L"CN=Carol,O=Quillet");
    cast.Say(L"Alice Demo", L"to the team", At(8, 10, 0));
    EXPECT_TRUE(sent.SaveConversation(cast.record, cast.participants, own));
    Window alone;
    alone.Join(user, L"CN=Alice,O=Quillet");
    alone.Say(L"Alice Demo", L"to everyone", At(8, 11, 0));
    EXPECT_TRUE(sent.SaveConversation(alone.record, alone.participants, own));
    const std::wstring sentPath = clt::Str(ProvHistoryGetPath(history)) + L"\\Broadcasts_Sent.hst";
    EXPECT_EQ(L"to the team,|to everyone,|", Texts(sentPath));
    EXPECT_EQ((std::vector<std::wstring>{L"Bob", L"Carol"}), Recipients(sentPath, 0)) << "the user is no recipient";
    const std::vector<std::wstring> system = Recipients(sentPath, 1);
    ASSERT_EQ(1u, system.size()) << "the system broadcast's label";
    EXPECT_NE(L"", system[0]);

    // The history commands of the windows: the room's window by its name,
    // the partner's by the partner's name; asked again, the same window.
    CHistoryWnd *roomWindow = ShowChatRoomHistory(L"Team room");
    ASSERT_NE(nullptr, roomWindow);
    ASSERT_TRUE(PumpUntil([&] { return Loaded(roomWindow); }));
    EXPECT_NE(std::wstring::npos, ViewText(roomWindow).find(L"budget"));
    EXPECT_EQ(roomWindow, ShowChatRoomHistory(L"team ROOM"));
    Window pair;
    pair.Join(user, own);
    pair.Join(user, L"cn=bob,o=quillet");
    CHistoryWnd *bobWindow = ShowHistoryForParticipants(pair.participants, own);
    ASSERT_NE(nullptr, bobWindow);
    EXPECT_EQ(L"cn=bob,o=quillet", bobWindow->Key());
    EXPECT_EQ(bobWindow, ShowHistoryForParticipants(pair.participants, own));
    EXPECT_EQ(2, g_histWindows.GetCount());
    g_histWindows.CloseAll();
}

// The history command of a conversation opens a window for each partner the
// user picked, each on that partner's own file.
TEST_F(HistoryLive, EachPickedPartnerGetsAWindowOnItsOwnFile)
{
    clt::TempFolder dir;
    ITQHistory *history = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInKeepingHistory(dir, &history));
    ITQUser *user = main.GetUser();
    ASSERT_NE(nullptr, user);
    const wchar_t own[] = L"cn=alice,o=quillet";
    struct Partner {
        const wchar_t *dn, *said;
    };
    const Partner partners[2] = {{L"cn=bob,o=quillet", L"words with bob"}, {L"cn=carol,o=quillet", L"words with carol"}};
    // Each partner's file, as a conversation with that partner leaves it.
    for (const Partner &p : partners) {
        CComPtr<ITQContact> contact;
        ASSERT_EQ(S_OK, ProvUserFindContactByUserID(user, p.dn, &contact));
        CComPtr<ITQHistoryFile> file;
        file.Attach(OpenHistoryFileForContact(contact, TQHistoryConversation));
        ASSERT_TRUE(file);
        ASSERT_EQ(S_OK, WriteAndClose(file, {{L"Alice Demo", p.said, At(4, 9, 0)}}));
    }
    g_historyFiles.CloseAll();

    // The picked partners, as the conversation window hands them over.
    const std::vector<std::vector<int>> cases = {{1}, {0, 1}};
    for (const std::vector<int> &picked : cases) {
        SCOPED_TRACE(picked.size());
        Window chosen;
        for (int k : picked)
            chosen.Join(user, partners[k].dn);
        ASSERT_NE(nullptr, ShowHistoryForParticipants(chosen.participants, own));
        ASSERT_EQ((int)picked.size(), g_histWindows.GetCount());
        for (int k : picked) {
            CHistoryWnd *w = FindHistoryWindowByKey(partners[k].dn);
            ASSERT_NE(nullptr, w);
            ASSERT_TRUE(PumpUntil([&] { return Loaded(w); }));
            const std::wstring shown = ViewText(w);
            EXPECT_NE(std::wstring::npos, shown.find(partners[k].said)) << clt::Str(_bstr_t(partners[k].dn));
            EXPECT_EQ(std::wstring::npos, shown.find(partners[1 - k].said)) << clt::Str(_bstr_t(partners[k].dn));
        }
        g_histWindows.CloseAll();
    }
}

// Opening a partner's history renames files of older name forms and takes
// one other file of the partner into the current one each time, putting it
// in "archive"; another partner whose name begins the same is left alone.
TEST_F(HistoryLive, OlderFilesOfAPartnerAreTakenIntoTheCurrentFile)
{
    clt::TempFolder dir;
    ITQHistory *history = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInKeepingHistory(dir, &history));
    ITQUser *user = main.GetUser();
    const wchar_t own[] = L"cn=alice,o=quillet";
    std::wstring folder = clt::Str(ProvHistoryGetPath(history));
    if (folder.back() != L'\\')
        folder += L'\\';
    auto write = [&](const std::wstring &name, const char *text) {
        std::string x = "<?xml version=\"1.0\"?>\r\n<Ostrel>\r\n\t<Quillet version=\"1.0\">\r\n\t\t<history>\r\n"
                        "\t\t\t<session>\r\n\t\t\t\t<messages>\r\n\t\t\t\t\t<message><type>0</type><sender>Bob</sender>"
                        "<time>2024-05-01T09:00:00Z</time><text>" + std::string(text) +
                        "</text></message>\r\n\t\t\t\t</messages>\r\n\t\t\t</session>\r\n\t\t</history>\r\n"
                        "\t</Quillet>\r\n</Ostrel>";
        HANDLE h = CreateFileW((folder + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD wrote = 0;
        WriteFile(h, x.data(), (DWORD)x.size(), &wrote, nullptr);
        CloseHandle(h);
    };

    // The partner's current file, as the engine names it.
    Window two;
    two.Join(user, own);
    two.Join(user, L"CN=Bob,O=Quillet");
    CHistory conv;
    CComPtr<ITQHistoryFile> file;
    file.Attach(conv.OpenHistoryFile(two.participants, own));
    ASSERT_TRUE(file);
    const std::wstring current = clt::Str(ProvHistoryFileGetFileName(file)).substr(folder.size());
    const std::wstring stem = current.substr(0, current.rfind(L'_') + 1);
    const std::wstring name = stem.substr(5, stem.size() - 6);
    EXPECT_EQ(stem + HistoryNameHash(L"cn=bob,o=quillet") + L".hst", current) << "the engine's hash";
    file.Release();

    auto open = [&] {
        CComPtr<ITQHistoryFile> opened;
        opened.Attach(conv.OpenHistoryFile(two.participants, own));
        return opened != nullptr;
    };
    // A file of the oldest form names no id: while the name has characters
    // made "_" (the authorization id here is "cn=bob,o=quillet") another
    // partner's id may give it too, and it is left alone. A name that is
    // the id as it stands has it renamed to the form with the hash of the
    // mixed-case name, and then to the current name.
    const std::wstring oldest = L"Conv_" + name + HistoryNameHash(name.c_str()) + L".hst";
    write(oldest, "oldest");
    write(L"Broadcasts_" + name + HistoryNameHash(name.c_str()) + L".hst", "old broadcasts");
    ASSERT_TRUE(open());
    EXPECT_EQ(L"oldest,|", Texts(folder + oldest));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW((folder + current).c_str()));
    MaintainHistoryFileNames(folder.c_str(), name.c_str(), L"CN=Bob,O=Quillet", true);
    EXPECT_EQ(L"oldest,|", Texts(folder + current));
    EXPECT_EQ(L"old broadcasts,|", Texts(folder + L"Broadcasts_" + name + L"_" +
                                         HistoryNameHash(L"cn=bob,o=quillet") + L".hst"))
        << "the received broadcasts' file the same way";

    // With the current file there, each opening takes in one other file of
    // the partner: one named by another hash of the partner's id (here the
    // id as a participant list held it in mixed case). A file with any
    // other hash is another partner's whose name reads the same.
    write(stem + HistoryNameHash(L"CN=Bob,O=Quillet") + L".hst", "mixed case");
    write(stem + L"999.hst", "other partner");
    write(stem + L"smith_77.hst", "another partner");
    for (int opening = 0; opening < 3; opening++)
        MaintainHistoryFileNames(folder.c_str(), name.c_str(), L"CN=Bob,O=Quillet", false);
    const std::wstring texts = Texts(folder + current);
    EXPECT_EQ(L"mixed case,|oldest,|", texts) << "the current file's own session comes last";
    EXPECT_EQ(L"other partner,|", Texts(folder + stem + L"999.hst"));
    EXPECT_EQ(L"another partner,|", Texts(folder + stem + L"smith_77.hst"));
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"archive\\Conv_*.hst").c_str(), &found);
    int archived = 0;
    for (BOOL more = search != INVALID_HANDLE_VALUE; more; more = FindNextFileW(search, &found))
        archived++;
    if (search != INVALID_HANDLE_VALUE)
        FindClose(search);
    EXPECT_EQ(1, archived);

    // More than two people: no file of the window's own.
    two.Join(user, L"cn=carol,o=quillet");
    EXPECT_EQ(nullptr, conv.OpenHistoryFile(two.participants, own));

    // Ids whose names read the same ("j.smith" and "j-smith" both give
    // "j_smith") keep their own files: the files are told apart by the hash
    // of the id, and the oldest form, which names no id, is left alone.
    struct Partner {
        const wchar_t *id;
        const char *text;
    };
    const Partner partners[] = {{L"cn=j.smith,o=quillet", "dot"}, {L"cn=j-smith,o=quillet", "dash"}};
    const std::wstring whose = L"Conv_j_smith" + HistoryNameHash(L"j_smith") + L".hst";
    write(whose, "whose?");
    for (const Partner &p : partners) {
        CComPtr<ITQHistoryFile> named;
        ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"j_smith", p.id, TQHistoryConversation, &named));
        const std::wstring path = clt::Str(ProvHistoryFileGetFileName(named));
        EXPECT_EQ(folder + L"Conv_j_smith_" + HistoryNameHash(p.id) + L".hst", path) << "the engine's name";
        write(path.substr(folder.size()), p.text);
    }
    for (const Partner &p : partners)
        MaintainHistoryFileNames(folder.c_str(), L"j_smith", p.id, false);
    for (const Partner &p : partners)
        EXPECT_EQ(std::wstring(p.text, p.text + strlen(p.text)) + L",|",
                  Texts(folder + L"Conv_j_smith_" + HistoryNameHash(p.id) + L".hst"));
    EXPECT_EQ(L"whose?,|", Texts(folder + whose));
}

namespace {

// A history file's text as this program writes it, with one session per
// text (Bob's messages of 1 May 2024); `plain` leaves out the line breaks
// and indentation, as another writer may.
std::string HistoryText(const std::vector<const char *> &sessions, bool plain = false)
{
    auto line = [plain](int depth, const std::string &text) {
        return plain ? text : std::string((size_t)depth, '\t') + text + "\r\n";
    };
    std::string x = "<?xml version=\"1.0\"?>" + std::string(plain ? "" : "\r\n") + line(0, "<Ostrel>") +
                    line(1, "<Quillet version=\"1.0\">") + line(2, "<history>");
    for (const char *text : sessions)
        x += line(3, "<session>") + line(4, "<messages>") +
             line(5, std::string("<message><type>0</type><sender>Bob</sender><time>2024-05-01T09:00:00Z</time><text>") +
                         text + "</text></message>") +
             line(4, "</messages>") + line(3, "</session>");
    x += line(2, "</history>") + line(1, "</Quillet>");
    return x + "</Ostrel>";
}

} // namespace

// What the store writes never replaces what another writer (a second
// instance) put into the file meanwhile: a whole-file save takes in the
// file as it is now. The preferences' clear command purges a received
// broadcast's file at once, also while its document is still registered.
TEST_F(HistoryLive, SavesKeepWhatAnotherWriterAddedAndAPurgeIsWritten)
{
    clt::TempFolder dir;
    ITQHistory *history = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInKeepingHistory(dir, &history));
    struct Case {
        const char *what;
        bool plain; // a layout other than this program's: the store reads the whole file
    };
    const Case cases[] = {{"in this program's layout", false}, {"in another layout", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CComPtr<ITQHistoryFile> file;
        ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"bob", L"cn=bob,o=quillet", TQHistoryConversation, &file));
        const std::wstring path = clt::Str(ProvHistoryFileGetFileName(file));
        ASSERT_TRUE(WriteWholeFile(path, HistoryText({"before"}, c.plain)));
        EXPECT_EQ(S_OK, ProvHistoryFileAddMessage(file, L"Alice Demo", L"mine", 0, At(9, 9, 0), L"", L"", L"", L""));
        // The second instance writes its session while this one's is open.
        ASSERT_TRUE(WriteWholeFile(path, HistoryText({"before", "theirs"}, c.plain)));
        EXPECT_EQ(S_OK, ProvHistoryFileClose(file));
        EXPECT_EQ(L"before,|theirs,|mine,|", Texts(path));
        g_historyFiles.CloseAll();
        DeleteFileW(path.c_str());
    }

    // A received broadcast's file holds an old session; a broadcast comes
    // and its document stays registered; the clear command purges the file.
    CComPtr<ITQContact> sender;
    ASSERT_EQ(S_OK, ProvUserFindContactByUserID(main.GetUser(), L"cn=bob,o=quillet", &sender));
    CComPtr<ITQHistoryFile> bcast;
    bcast.Attach(OpenHistoryFileForContact(sender, TQHistoryBroadcastReceived));
    ASSERT_TRUE(bcast);
    const std::wstring bcastPath = clt::Str(ProvHistoryFileGetFileName(bcast));
    ASSERT_TRUE(WriteWholeFile(bcastPath, HistoryText({"old news"})));
    bcast.Release();
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    g_prefsStore.SetStoreHistoryLocally(1);
    ASSERT_NO_FATAL_FAILURE(Broadcast(bob, L"fresh news"));
    ASSERT_TRUE(PumpUntil([&] { return Texts(bcastPath).find(L"fresh news") != std::wstring::npos; }));
    ASSERT_EQ(1, g_historyFiles.GetCount()) << "the broadcast's document stays until the registry closes";
    ASSERT_TRUE(g_prefsPurgeHistoryFile);
    g_prefsPurgeHistoryFile(bcastPath.c_str(), 30);
    EXPECT_EQ(std::wstring::npos, Texts(bcastPath).find(L"old news")) << "purged on disk at once";
    g_historyFiles.CloseAll();
    const std::wstring left = Texts(bcastPath);
    EXPECT_EQ(std::wstring::npos, left.find(L"old news"));
    EXPECT_NE(std::wstring::npos, left.find(L"fresh news"));
    CloseBroadcastWindow(0);
}

// A file that another program holds open (whole, or reading it and keeping
// writers out) takes no session: the save says so and keeps the session,
// nothing is written in part, and the next save writes the kept sessions
// first, in order, once the file is free. For a conversation of two, a chat
// room and a sent broadcast.
TEST_F(HistoryLive, ASessionWhoseFileIsHeldIsKeptAndWrittenLater)
{
    clt::TempFolder dir;
    ITQHistory *history = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInKeepingHistory(dir, &history));
    ITQUser *user = main.GetUser();
    const wchar_t own[] = L"cn=alice,o=quillet";
    struct Case {
        const char *what;
        TQHistoryType type;
        const wchar_t *key;
        DWORD share; // the other program's sharing
    };
    const Case cases[] = {
        {"a conversation, the file held whole", TQHistoryConversation, own, 0},
        {"a conversation, the file read", TQHistoryConversation, own, FILE_SHARE_READ},
        {"a chat room, the file held whole", TQHistoryChat, L"Team room", 0},
        {"a chat room, the file read", TQHistoryChat, L"Team room", FILE_SHARE_READ},
        {"a sent broadcast, the file held whole", TQHistoryBroadcastSent, own, 0},
        {"a sent broadcast, the file read", TQHistoryBroadcastSent, own, FILE_SHARE_READ},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CHistory kind(c.type);
        auto window = [&](const wchar_t *text) {
            std::unique_ptr<Window> w(new Window);
            w->Join(user, own);
            w->Join(user, L"cn=bob,o=quillet");
            w->Say(L"Alice Demo", text, At(10, 9, 0), 1);
            return w;
        };
        std::unique_ptr<Window> first = window(L"first"), second = window(L"second"), third = window(L"third");
        CComPtr<ITQHistoryFile> file;
        file.Attach(kind.OpenHistoryFile(first->participants, c.key));
        ASSERT_TRUE(file);
        const std::wstring path = clt::Str(ProvHistoryFileGetFileName(file));
        file.Release();
        ASSERT_TRUE(WriteWholeFile(path, HistoryText({"before"})));
        HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        EXPECT_FALSE(kind.SaveConversation(first->record, first->participants, c.key));
        EXPECT_FALSE(kind.SaveConversation(second->record, second->participants, c.key));
        EXPECT_EQ(2u, g_historyPending.Count());
        CloseHandle(held);
        EXPECT_EQ(L"before,|", Texts(path)) << "nothing written in part";
        EXPECT_TRUE(kind.SaveConversation(third->record, third->participants, c.key));
        EXPECT_EQ(0u, g_historyPending.Count());
        EXPECT_EQ(L"before,|first,|second,|third,|", Texts(path));
        DeleteFileW(path.c_str());
        g_historyPending.Clear();
    }
}

// Broadcasts whose sender's file another program holds are kept, and the
// user is told once; they are written, in order, with the next broadcast
// once the file is free.
TEST_F(HistoryLive, BroadcastsWhoseFileIsHeldAreKeptAndTheUserToldOnce)
{
    clt::TempFolder dir;
    ITQHistory *history = nullptr;
    g_prefsStore.SetStoreHistoryLocally(1);
    ASSERT_NO_FATAL_FAILURE(SignInKeepingHistory(dir, &history));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    CComPtr<ITQContact> sender;
    ASSERT_EQ(S_OK, ProvUserFindContactByUserID(main.GetUser(), L"cn=bob,o=quillet", &sender));
    CComPtr<ITQHistoryFile> file;
    file.Attach(OpenHistoryFileForContact(sender, TQHistoryBroadcastReceived));
    ASSERT_TRUE(file);
    const std::wstring path = clt::Str(ProvHistoryFileGetFileName(file));
    file.Release();
    ASSERT_TRUE(WriteWholeFile(path, HistoryText({"old news"})));
    HANDLE held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    auto rows = [] { return FindBroadcastWindow() ? FindBroadcastWindow()->CountRows() : 0; };
    const std::wstring format = clt::Str(LoadResString(IDS_HISTORY_KEPT));
    const std::wstring lead = format.substr(0, format.find(L'%'));
    wb::ClearBoxes();
    ASSERT_NO_FATAL_FAILURE(Broadcast(bob, L"one"));
    ASSERT_TRUE(PumpUntil([&] { return rows() == 1; }));
    ASSERT_NO_FATAL_FAILURE(Broadcast(bob, L"two"));
    ASSERT_TRUE(PumpUntil([&] { return rows() == 2; }));
    int told = 0;
    for (const wb::BoxRecord &box : wb::Boxes())
        told += !lead.empty() && box.text.find(lead) == 0;
    EXPECT_EQ(1, told);
    EXPECT_EQ(2u, g_historyPending.Count());
    CloseHandle(held);
    ASSERT_NO_FATAL_FAILURE(Broadcast(bob, L"three"));
    ASSERT_TRUE(PumpUntil([&] { return rows() == 3; }));
    std::wstring texts = Texts(path);
    texts.erase(std::remove(texts.begin(), texts.end(), L' '), texts.end());
    EXPECT_EQ(L"oldnews,|one,|two,|three,|", texts);
    EXPECT_EQ(0u, g_historyPending.Count());
    g_historyFiles.CloseAll();
    CloseBroadcastWindow(0);
}

// The clear command's purge of one file answers whether the file lost its
// old messages: not while another program holds it or reads it, nor when
// it is larger than the program reads; a missing file is purged.
TEST_F(HistoryLive, APurgeAnswersWhetherTheFileWasPurged)
{
    clt::TempFolder dir;
    ITQHistory *history = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInKeepingHistory(dir, &history));
    ASSERT_TRUE(g_prefsPurgeHistoryFile);
    const std::wstring path = dir.file(L"Conv_x.hst");
    struct Case {
        const char *what;
        DWORD share;    // of the program that holds the file, when one does
        bool hold, big, missing, purged;
    };
    const Case cases[] = {
        {"an ordinary file", 0, false, false, false, true},
        {"a missing file", 0, false, false, true, true},
        {"a file held whole", 0, true, false, false, false},
        {"a file being read", FILE_SHARE_READ, true, false, false, false},
        {"a file over the size read", 0, false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFileW(path.c_str());
        if (!c.missing) {
            ASSERT_TRUE(WriteWholeFile(path, HistoryText({"old", "older"})));
        }
        if (c.big) {
            HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            LARGE_INTEGER size;
            size.QuadPart = (LONGLONG)kMaxXmlFileBytes + 1;
            ASSERT_TRUE(SetFilePointerEx(h, size, nullptr, FILE_BEGIN) && SetEndOfFile(h));
            CloseHandle(h);
        }
        HANDLE held = c.hold ? CreateFileW(path.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr)
                             : INVALID_HANDLE_VALUE;
        EXPECT_EQ(c.purged, g_prefsPurgeHistoryFile(path.c_str(), 30));
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        if (!c.missing && !c.big) {
            EXPECT_EQ(c.purged ? L"" : L"old,|older,|", Texts(path));
        }
    }
    DeleteFileW(path.c_str());
}

// Adding a message to a conversation's history and closing it (events 125
// and 126 through the whole stack) on a file of 100 and of 10,000 messages:
// the median of 15 rounds of each, taken in turn so that the machine's load
// falls on both alike; each round adds a session.
TEST_F(HistoryLive, BenchAddingToALongHistory)
{
    clt::TempFolder dir;
    ITQHistory *history = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInKeepingHistory(dir, &history));
    const int sizes[2] = {100, 10000}, rounds = 15;
    const std::wstring names[2] = {L"erin", L"bulk"};
    std::vector<double> ms[2];
    auto fileOf = [&](int k, CComPtr<ITQHistoryFile> &file) {
        return ProvHistoryGetHistoryFile(history, names[k].c_str(), (L"cn=" + names[k] + L",o=quillet").c_str(),
                                         TQHistoryConversation, &file);
    };
    for (int k = 0; k < 2; k++) {
        CComPtr<ITQHistoryFile> file;
        ASSERT_EQ(S_OK, fileOf(k, file));
        ASSERT_TRUE(WriteHistoryBytes(file, BigFile(sizes[k])));
    }
    for (int round = 0; round < rounds; round++)
        for (int k = 0; k < 2; k++) {
            CComPtr<ITQHistoryFile> file;
            ASSERT_EQ(S_OK, fileOf(k, file));
            LARGE_INTEGER a, b;
            QueryPerformanceCounter(&a);
            ASSERT_EQ(S_OK, WriteAndClose(file, {{L"Alice Demo", L"one more", At(7, 9, round)}}));
            QueryPerformanceCounter(&b);
            g_historyFiles.CloseAll();
            ms[k].push_back(Ms(a, b));
        }
    double median[2];
    for (int k = 0; k < 2; k++) {
        std::sort(ms[k].begin(), ms[k].end());
        median[k] = ms[k][ms[k].size() / 2];
        CComPtr<ITQHistoryFile> file;
        ASSERT_EQ(S_OK, fileOf(k, file));
        std::vector<std::wstring> read = Read(clt::Str(ProvHistoryFileGetFileName(file)));
        EXPECT_EQ((size_t)sizes[k] + (sizes[k] + 99) / 100 + 2 * rounds, read.size()) << "every message and session kept";
    }
    printf("[bench] add one message and save (median of %d): %.1f ms at 100 messages, %.1f ms at 10000 (x%.2f)\n",
           rounds, median[0], median[1], median[1] / (median[0] > 0 ? median[0] : 1));
    fflush(stdout);
}

// With emoticons on, the text forms of a loaded history become their
// pictures through the viewer's messages, at most kMaxMessagePictures of
// one message.
TEST_F(HistoryLive, EmoticonsOfALoadedHistoryBecomePictures)
{
    clt::TempFolder dir;
    ITQHistory *history = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInKeepingHistory(dir, &history));
    g_prefsStore.SetEmoticons(1);
    CComPtr<ITQHistoryFile> conv;
    ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"bob", L"cn=bob,o=quillet", TQHistoryConversation, &conv));
    // A message of many forms gets no more pictures than where it arrived.
    std::wstring many = L"many";
    const size_t forms = kMaxMessagePictures + 36;
    for (size_t k = 0; k < forms; k++)
        many += L" :)";
    ASSERT_EQ(S_OK, WriteAndClose(conv, {{L"Bob Demo", L"smile :) and frown :-(", At(3, 9, 0)},
                                         {L"Bob Demo", many.c_str(), At(3, 9, 1)}}));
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
    std::vector<DWORD> expected = {0, 1};
    expected.insert(expected.end(), kMaxMessagePictures, 0);
    std::wstring shown = ViewText(w);
    EXPECT_EQ(expected, users) << users.size() << " pictures in " << shown;
    EXPECT_NE(std::wstring::npos, shown.find(L"smile")) << shown;
    size_t textForms = 0;
    for (size_t at = shown.find(L" :)"); at != std::wstring::npos; at = shown.find(L" :)", at + 1))
        textForms++;
    EXPECT_EQ(forms - kMaxMessagePictures, textForms) << "the forms past the bound stay text";
    g_prefsStore.SetEmoticons(0);
    w->SendMessage(WM_COMMAND, 1781, 0);
    ASSERT_TRUE(PumpUntil([&] { return g_histWindows.GetCount() == 0; }));
}

// A long history shows its newest page first; the older entries go in above
// it, and the view ends as a view filled in file order: the same file, laid
// out so that it is read whole, gives the same text.
TEST_F(HistoryLive, ALongHistoryShowsItsNewestPageFirstAndEndsInFileOrder)
{
    clt::TempFolder dir;
    ITQHistory *history = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInKeepingHistory(dir, &history));
    CComPtr<ITQHistoryFile> file;
    ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"bulk", L"cn=bulk,o=quillet", TQHistoryConversation, &file));
    const std::string bytes = BigFile(450);
    std::string whole = bytes;
    for (size_t cr; (cr = whole.find('\r')) != std::string::npos;)
        whole.erase(cr, 1);
    struct PieceSizes {
        PieceSizes() { CHistoryThreadMgr::SetPieceBytes(4096, 30000); }
        ~PieceSizes() { CHistoryThreadMgr::SetPieceBytes(0, 0); }
    } pieces;
    std::wstring texts[2], firstShown;
    for (int k = 0; k < 2; k++) {
        ASSERT_TRUE(WriteHistoryBytes(file, k ? whole : bytes));
        CHistoryWnd *w = OpenHistoryWindow(L"cn=bulk,o=quillet", file);
        ASSERT_NE(nullptr, w);
        // The text when the view is first shown.
        PumpUntilLoaded(w, 60000, [&] {
            if (k == 0 && firstShown.empty() && ::IsWindowVisible(w->View().m_hWnd))
                firstShown = ViewText(w);
        });
        ASSERT_TRUE(Loaded(w));
        texts[k] = ControlText(w->View().m_hWnd);
        w->SendMessage(WM_COMMAND, 1781, 0);
        ASSERT_TRUE(PumpUntil([&] { return g_histWindows.GetCount() == 0; }));
    }
    EXPECT_NE(std::wstring::npos, firstShown.find(L"Message number 449 ")) << "the newest first";
    EXPECT_EQ(std::wstring::npos, firstShown.find(L"Message number 0 "));
    EXPECT_NE(std::wstring::npos, texts[0].find(L"Message number 0 "));
    EXPECT_EQ(texts[1], texts[0]);
}

TEST_F(HistoryLive, BenchHistoryOfTenThousandMessages)
{
    clt::TempFolder dir;
    ITQHistory *history = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInKeepingHistory(dir, &history));
    const std::vector<Said> one = {{L"Alice Demo", L"one more", At(7, 9, 0)}};
    double addMs[2] = {0, 0};
    // 10,000 messages when run as a benchmark (TQ_BENCH_FULL=1), 2,000 as a
    // test.
    const char *fullSetting = getenv("TQ_BENCH_FULL");
    const int bigSize = fullSetting && *fullSetting == '1' ? 10000 : 2000;
    const int sizes[2] = {100, bigSize};
    // With the one message added: its messages, and its sessions' separators.
    const long messages = bigSize + 1, entriesShown = messages + bigSize / 100;
    std::wstring bigPath;
    CComPtr<ITQHistoryFile> big;
    for (int k = 0; k < 2; k++) {
        CComPtr<ITQHistoryFile> file;
        std::wstring name = k ? L"bulk" : L"erin";
        ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, name.c_str(), (L"cn=" + name + L",o=quillet").c_str(),
                                                  TQHistoryConversation, &file));
        std::wstring path = clt::Str(ProvHistoryFileGetFileName(file));
        std::string bytes = BigFile(sizes[k]);
        ASSERT_TRUE(WriteWholeFile(path, bytes));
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
    printf("[bench] add one message and save: %.1f ms at 100 messages, %.1f ms at %d (x%.1f)\n", addMs[0],
           addMs[1], bigSize, addMs[1] / (addMs[0] > 0 ? addMs[0] : 1));

    // A probe posted to a window of this thread, one at a time, for how long
    // the thread leaves a posted message waiting from the command that opens
    // the window to the end of the load; and the view's draws, counted where
    // it handles them.
    PostedProbe probe;
    ASSERT_TRUE(probe.Running());
    LARGE_INTEGER start, first = {}, done = {};
    QueryPerformanceCounter(&start);
    CHistoryWnd *w = OpenHistoryWindow(L"cn=bulk,o=quillet", big);
    ASSERT_NE(nullptr, w);
    g_viewPaints = 0;
    g_viewProc = (WNDPROC)SetWindowLongPtrW(w->View().m_hWnd, GWLP_WNDPROC, (LONG_PTR)CountingViewProc);
    // One message at a time, so that the first entries are seen when they
    // are shown.
    PumpUntilLoaded(w, 120000, [&] {
        if (!first.QuadPart && ::IsWindowVisible(w->View().m_hWnd) && w->View().GetTextLength() > 0)
            QueryPerformanceCounter(&first);
    });
    ASSERT_TRUE(Loaded(w));
    QueryPerformanceCounter(&done);
    SetWindowLongPtrW(w->View().m_hWnd, GWLP_WNDPROC, (LONG_PTR)g_viewProc);
    const double longestGap = probe.longestMs;
    const int viewDraws = w->View().Draws();
    EXPECT_NE(std::wstring::npos, ViewText(w).find(L"Message number " + std::to_wstring(bigSize - 1) + L" "));
    printf("[bench] history window, %ld messages, from the command that opens it: first entries %.0f ms, fully "
           "shown %.0f ms, longest wait of a posted message %.0f ms, %d draws of the view (%d paints and redraws)\n",
           messages, Ms(start, first), Ms(start, done), longestGap, viewDraws, g_viewPaints);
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
    while (entries < entriesShown && GetTickCount() < until) {
        MSG msg;
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            continue;
        }
        if (msg.hwnd == sink && msg.message == WM_TRANSCRIPT_ADDENTRY) {
            delete static_cast<CFullTextWndMessage *>(TakePostedPayload(PostedTranscriptEntry, msg.wParam));
            entries++;
        } else if (msg.hwnd == sink && msg.message == WM_TRANSCRIPT_ADDENTRIES) {
            auto **array = static_cast<CFullTextWndMessage **>(TakePostedPayload(PostedTranscriptEntries, msg.wParam));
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
    EXPECT_EQ(entriesShown, entries);
    printf("[bench] the loader alone, %ld entries read and dropped: %.0f ms\n", entries, Ms(readStart, readDone));
}

// Messages that come while a long history goes into the view are handled
// while it goes in, not after it: even when the loader has posted the whole
// file before the thread takes its next message.
TEST_F(HistoryLive, MessagesDuringALongLoadAreHandledBeforeItEnds)
{
    clt::TempFolder dir;
    ITQHistory *history = nullptr;
    ASSERT_NO_FATAL_FAILURE(SignInKeepingHistory(dir, &history));
    CComPtr<ITQHistoryFile> big;
    ASSERT_EQ(S_OK, ProvHistoryGetHistoryFile(history, L"bulk", L"cn=bulk,o=quillet", TQHistoryConversation, &big));
    ASSERT_TRUE(WriteWholeFile(clt::Str(ProvHistoryFileGetFileName(big)), BigFile(5000)));

    CHistoryWnd *w = OpenHistoryWindow(L"cn=bulk,o=quillet", big);
    ASSERT_NE(nullptr, w);
    // The loader only posts: it finishes while this thread takes nothing.
    HistoryJob *job = w->View().GetHistoryWorker();
    ASSERT_NE(nullptr, job);
    const DWORD until = GetTickCount() + 60000;
    while (!job->IsDone() && GetTickCount() < until)
        Sleep(10);
    ASSERT_TRUE(job->IsDone());

    // Counted while the view shows some entries and has not finished.
    int midway = 0;
    {
        PostedProbe probe;
        ASSERT_TRUE(probe.Running());
        probe.onHandled = [&] {
            if (!Loaded(w) && w->View().GetTextLength() > 0)
                midway++;
        };
        ASSERT_TRUE(PumpUntil([&] { return Loaded(w); }, 60000));
    }
    EXPECT_GT(midway, 0) << "handled between the pieces of the load";
    EXPECT_NE(std::wstring::npos, ViewText(w).find(L"Message number 4999 ")) << "the whole file shown";
    w->SendMessage(WM_COMMAND, 1781, 0);
    EXPECT_TRUE(PumpUntil([&] { return g_histWindows.GetCount() == 0; }));
}
