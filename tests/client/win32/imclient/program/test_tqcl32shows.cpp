// What the running program shows a user who drives it by its windows, each
// behaviour tested in its own piece elsewhere: here in TQCL32.exe as started
// by a user, with everything its start-up wires.
#include "tqcl32fixture.h"

namespace {

using namespace tqcl32test;

// The main window's request to change the own presence (wParam: the state),
// as its presence menus send it.
const UINT kSetPresence = WM_USER + 76;

// A window of this process brought to the front, so that the client's
// thread has no active window of its own.
class ForeignForeground {
public:
    ForeignForeground()
    {
        m_window = CreateWindowExW(0, L"STATIC", L"elsewhere", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr,
                                   nullptr, nullptr, nullptr);
        SetForegroundWindow(m_window);
    }
    ~ForeignForeground() { DestroyWindow(m_window); }
    HWND Window() const { return m_window; }

private:
    HWND m_window;
};

// The text of item `index` of a combo box of the other process.
std::wstring ComboItem(HWND combo, int index)
{
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, index, 0);
    if (length == CB_ERR)
        return L"(none)";
    std::wstring text(length + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(&text[0]));
    text.resize(wcslen(text.c_str()));
    return text;
}

class Tqcl32Shows : public Tqcl32Conversation {};

// Dave (who may chat), started with the Debug switch, has the look-up
// trace "imcwin.log" opened in his Downloads folder, and joins the room
// Porch from the chat-rooms window: its conversation window opens, and the
// room comes first among the recent rooms of the join dialog. Going Offline
// while the client has no active window asks first, in a box the main
// window owns; No keeps the room live.
TEST_F(Tqcl32Shows, ARoomJoinedFromItsWindowIsRecentAndKeptWhenOfflineIsRefused)
{
    const std::wstring trace = DownloadsFile(L"imcwin.log");
    ASSERT_FALSE(trace.empty());
    DeleteFileW(trace.c_str());
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api, L"/nore /Debug", L"dave"));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(trace.c_str())) << "the trace is opened at start";

    PostMessageW(main, WM_COMMAND, ID_CHAT_ROOMS, 0);
    HWND rooms = WaitForDialog(m_client, IDC_JOIN_ROOM);
    ASSERT_NE(nullptr, rooms) << "the chat-rooms window";
    HWND list = GetDlgItem(rooms, IDC_ROOM_LIST);
    ASSERT_TRUE(Pump([&] { return SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) > 0; }))
        << "the server's rooms listed; open: " << WindowsOf(m_client.dwProcessId);
    PostMessageW(list, WM_KEYDOWN, VK_HOME, 0);
    ASSERT_TRUE(Pump([&] { return SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0) == 1; })) << "a row selected";
    PostMessageW(rooms, WM_COMMAND, IDC_JOIN_ROOM, 0);
    HWND room = WaitForConversation();
    ASSERT_NE(nullptr, room) << "the room's window; open: " << WindowsOf(m_client.dwProcessId);
    EXPECT_TRUE(Pump([&] { return !IsWindow(rooms); })) << "joining closes the list";

    PostMessageW(main, WM_COMMAND, ID_JOIN_CHAT_ROOM, 0);
    HWND join = WaitForDialog(m_client, IDC_RECENT_ROOMS);
    ASSERT_NE(nullptr, join) << "the join dialog";
    EXPECT_EQ(L"Porch", ComboItem(GetDlgItem(join, IDC_RECENT_ROOMS), 0));
    PostMessageW(join, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(Pump([&] { return !IsWindow(join); }));

    CComPtr<ITQCConversation2> conv;
    ASSERT_EQ(S_OK, api->GetConversation(0, &conv));
    {
        ForeignForeground elsewhere;
        ASSERT_TRUE(Pump([&] { return GetForegroundWindow() == elsewhere.Window(); }));
        PostMessageW(main, kSetPresence, TQPrsOffline, 0);
        HWND box = WaitForDialog(m_client, kBoxText);
        ASSERT_NE(nullptr, box) << "the question before leaving the room";
        const std::wstring question = LibraryString(IDS_END_CONVERSATIONS_ASK);
        ASSERT_FALSE(question.empty());
        EXPECT_NE(std::wstring::npos, TextOf(GetDlgItem(box, kBoxText)).find(question));
        EXPECT_EQ(main, GetWindow(box, GW_OWNER)) << "no window of the client was active";
        PostMessageW(box, WM_COMMAND, IDNO, 0);
        ASSERT_TRUE(Pump([&] { return !IsWindow(box); }));
    }
    EXPECT_TRUE(IsWindow(room));
    EXPECT_EQ(S_OK, conv->SendInstantMessage(TQCFmtPlain, _bstr_t(L"still here"))) << "No keeps the room live";
    long available = 0;
    EXPECT_EQ(S_OK, api->IsLoggedIn(&available));
    EXPECT_EQ(1, available);

    conv.Release();
    EndClient(main, api);
}

// Ines may search the archive: the main window's archive command signs in
// to it and opens the results window, whose About command opens the About
// dialog over it.
TEST_F(Tqcl32Shows, TheArchiveWindowsAboutOpensTheAboutDialog)
{
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api, L"/nore", L"ines"));
    const DWORD pid = m_client.dwProcessId;
    PostMessageW(main, WM_COMMAND, ID_ARCHIVE_SEARCH, 0);
    HWND results = WaitForDialog(m_client, IDC_ARC_VIEWER);
    ASSERT_NE(nullptr, results) << "the archive's results window; open: " << WindowsOf(pid);
    PostMessageW(results, WM_COMMAND, ID_ABOUT, 0);
    HWND about = nullptr;
    EXPECT_TRUE(Pump([&] {
        for (HWND w : TopWindows(pid, L"#32770"))
            if (w != results && GetWindow(w, GW_OWNER) == results)
                return (about = w) != nullptr;
        return false;
    })) << "the About dialog over the results; open: " << WindowsOf(pid);
    if (about) {
        Shot(about, "tqcl32-archive-about");
        // OK again until it closes: one posted while it still starts up
        // may go unheard.
        EXPECT_TRUE(Pump([&] {
            PostMessageW(about, WM_COMMAND, IDOK, 0);
            return !IsWindow(about);
        }));
    }
    PostMessageW(results, WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(Pump([&] { return !IsWindow(results); }));
    EndClient(main, api);
}

} // namespace
