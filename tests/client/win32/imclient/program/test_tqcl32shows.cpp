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
    // Known by its caption: the results window may have its search dialog
    // open over it as well.
    HWND about = nullptr;
    EXPECT_TRUE(Pump([&] {
        for (HWND w : TopWindows(pid, L"#32770"))
            if (w != results && GetWindow(w, GW_OWNER) == results && TextOf(w).rfind(L"About ", 0) == 0)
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

// The URL form of a path: every backslash escaped.
std::wstring UrlPath(const std::wstring &path)
{
    std::wstring out;
    for (wchar_t c : path)
        out += c == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, c);
    return out;
}

// A "tqim:" sendFile handed over by a second start asks first; after Yes
// the contact is offered the file from a new conversation window. A file
// that cannot be sent is named to the user in a message, and nothing is
// offered.
TEST_F(Tqcl32Shows, ATqimSendFileOffersTheFileAfterItsQuestion)
{
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api, L"/nore", L"fern"));
    const DWORD pid = m_client.dwProcessId;
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    const std::wstring sent = g_reports + L"offered.txt", missing = g_reports + L"nowhere.txt";
    std::ofstream(sent.c_str(), std::ios::binary) << "a file for bob\n";
    DeleteFileW(missing.c_str());

    struct Case {
        const std::wstring &path;
        bool offered;
    };
    const Case cases[] = {{sent, true}, {missing, false}};
    size_t from = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(Narrow(c.path));
        EXPECT_EQ(0, ExitCode(Start(L"\"tqim:sendFile?username=bob&filename=" + UrlPath(c.path) + L"\"")));
        HWND question = WaitForDialog(m_client, kBoxText);
        ASSERT_NE(nullptr, question) << "the question first; open: " << WindowsOf(pid);
        EXPECT_NE(std::wstring::npos, TextOf(GetDlgItem(question, kBoxText)).find(c.path));
        PostMessageW(question, WM_COMMAND, IDYES, 0);
        ASSERT_TRUE(Pump([&] { return !IsWindow(question); }));
        if (c.offered) {
            const EventWindow::Received *offer = nullptr;
            ASSERT_TRUE(Pump([&] {
                for (; from < bob.window.got.size(); ++from)
                    if (bob.window.got[from].message == WM_PROV_FILERECEIVED && bob.window.got[from].record->file)
                        return (offer = &bob.window.got[from++]) != nullptr;
                return false;
            })) << "bob is offered the file; open: " << WindowsOf(pid);
            ITQFileTransfer *file = offer->record->file;
            const _bstr_t name = ProvFileTransferGetName(file);
            EXPECT_EQ(L"offered.txt", std::wstring(name.length() ? (const wchar_t *)name : L""));
            EXPECT_EQ(1, ProvUserDoesHashMatch(bob.user, c.path.c_str(), ProvFileTransferGetFileHash(file)))
                << "the offer carries the file's digest";
        } else {
            HWND box = WaitForDialog(m_client, kBoxText);
            ASSERT_NE(nullptr, box) << "the failure is told; open: " << WindowsOf(pid);
            EXPECT_NE(std::wstring::npos, TextOf(GetDlgItem(box, kBoxText)).find(c.path));
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            ASSERT_TRUE(Pump([&] { return !IsWindow(box); }));
        }
    }
    for (size_t i = from; i < bob.window.got.size(); ++i)
        EXPECT_NE((UINT)WM_PROV_FILERECEIVED, bob.window.got[i].message) << "one offer only";
    EXPECT_EQ(1u, TopWindows(pid, L"Conversation").size()) << "both went to the one window with bob";

    bob.SignOut();
    EndClient(main, api);
}

// A plug-in description and the test plug-in library in the plug-ins
// folder of a copy of the program, for one test: its action runs the
// library's function that logs "action" to the file TESTPLUGIN_LOG names
// (inherited by the client). The copy has a folder of its own, so that the
// programs and main windows of tests running beside this one, which read
// the plug-ins beside themselves, never meet this plug-in. Everything is
// taken away again.
class InstalledPlugin {
public:
    InstalledPlugin(const std::string &description, const std::wstring &log)
        : m_folder(ProgramFolder() + L"tqcl32-plugin\\"), m_log(log)
    {
        CreateDirectoryW(m_folder.c_str(), nullptr);
        CreateDirectoryW((m_folder + L"plugins\\").c_str(), nullptr);
        m_copied = true;
        for (const auto &f : Files())
            m_copied = CopyFileW(f.first.c_str(), f.second.c_str(), FALSE) && m_copied;
        std::ofstream((m_folder + L"plugins\\tqcl32.plx").c_str(), std::ios::binary) << description;
        DeleteFileW(m_log.c_str());
        SetEnvironmentVariableW(L"TESTPLUGIN_LOG", m_log.c_str());
    }
    ~InstalledPlugin()
    {
        SetEnvironmentVariableW(L"TESTPLUGIN_LOG", nullptr);
        DeleteFileW((m_folder + L"plugins\\tqcl32.plx").c_str());
        for (const auto &f : Files()) DeleteFileW(f.second.c_str());
        RemoveDirectoryW((m_folder + L"plugins\\").c_str());
        RemoveDirectoryW(m_folder.c_str());
    }
    bool Copied() const { return m_copied; }
    // The copy of the program, to start in place of the one beside the test.
    std::wstring Program() const { return m_folder + L"TQCL32.exe"; }

private:
    // What is copied where: the program, its language library and the
    // plug-in's library.
    std::vector<std::pair<std::wstring, std::wstring>> Files() const
    {
        return {{ProgramFolder() + L"TQCL32.exe", m_folder + L"TQCL32.exe"},
                {ProgramFolder() + L"TQCLEN.DLL", m_folder + L"TQCLEN.DLL"},
                {ProgramFolder() + L"plugintest\\plugins\\testplugin.dll", m_folder + L"plugins\\testplugin.dll"}};
    }
    std::wstring m_folder, m_log;
    bool m_copied = false;
};

// The tree of the contact list that shows (the main window keeps more than one).
HWND ShownContactTree(HWND parent)
{
    HWND tree = nullptr;
    EnumChildWindows(
        parent,
        [](HWND w, LPARAM found) CALLBACK -> BOOL {
            wchar_t cls[32] = L"";
            GetClassNameW(w, cls, 32);
            if (wcscmp(cls, L"TQContacts") || !IsWindowVisible(w))
                return TRUE;
            *reinterpret_cast<HWND *>(found) = GetDlgItem(w, 100);
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&tree));
    return tree;
}

size_t Count(const std::string &text, const std::string &line)
{
    size_t n = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
        ++n;
    return n;
}

// A plug-in whose action belongs to the contact menu: the menu of the
// selected contact offers it whether the menu key or the right button
// opens it (chosen here by its mnemonic), and choosing it runs the
// library's action function.
TEST_F(Tqcl32Shows, APluginsContactActionIsOfferedInTheContactMenuAndRuns)
{
    const std::wstring log = g_reports + L"testplugin-log.txt";
    InstalledPlugin plugin("<?xml version=\"1.0\"?>\n<Quillet><plugin><name>Zap</name><action context=\"contact\">"
                           "<text>&amp;7 Zap</text><dll actionfunction=\"PluginAction\">testplugin.dll</dll>"
                           "</action></plugin></Quillet>",
                           log);
    ASSERT_TRUE(plugin.Copied());
    m_program = plugin.Program();
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api, L"/nore", L"fern"));
    const DWORD pid = m_client.dwProcessId;
    ASSERT_EQ(S_OK, api->SelectContact(_bstr_t(L"bob"), _bstr_t(L"Team")));
    HWND tree = ShownContactTree(main);
    ASSERT_NE(nullptr, tree);

    // The menu key opens the menu at the selected row, the right button
    // at the pointer: there, on the same row.
    POINT row = {};
    const struct {
        const char *road;
        std::function<void()> open;
    } roads[] = {
        {"menu key", [&] { PostMessageW(tree, WM_KEYDOWN, VK_APPS, 0); }},
        {"right button",
         [&] {
             PostMessageW(tree, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(row.x, row.y));
             PostMessageW(tree, WM_RBUTTONUP, 0, MAKELPARAM(row.x, row.y));
         }},
    };
    size_t runs = 0;
    for (const auto &road : roads) {
        SCOPED_TRACE(road.road);
        road.open();
        HWND menu = nullptr;
        ASSERT_TRUE(Pump([&] { return (menu = PopupMenu(pid)) != nullptr; })) << "the contact menu";
        if (!runs) {
            // Opened 8 pixels into the row and 1 more: a point on the row.
            RECT r = {};
            GetWindowRect(menu, &r);
            row = {r.left, r.top};
            ScreenToClient(tree, &row);
            Shot(menu, "tqcl32-plugin-contact-menu");
        }
        PostMessageW(menu, WM_CHAR, L'7', 0);
        if (!Pump([&] { return PopupMenu(pid) == nullptr; }, 5000)) {
            ADD_FAILURE() << "the menu offers no plug-in item";
            PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
            ASSERT_TRUE(Pump([&] { return PopupMenu(pid) == nullptr; }));
            continue;
        }
        ++runs;
        EXPECT_TRUE(Pump([&] { return Count(ReadShared(log), "action\n") == runs; }))
            << "the plug-in's action ran: " << ReadShared(log);
    }
    EndClient(main, api);
}

// The organise dialog of the running program, driven by its buttons and
// the keys as a user does: a new folder, renamed in place, takes Bob and
// gives him back, then goes; the server's list shows every step.
TEST_F(Tqcl32Shows, TheOrganiseDialogChangesTheListOnTheServer)
{
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api, L"/nore", L"fern"));
    const DWORD pid = m_client.dwProcessId;
    PostMessageW(main, WM_COMMAND, ID_ORGANIZE, 0);
    HWND dialog = WaitForDialog(m_client, IDC_ORGANIZE_MOVE);
    ASSERT_NE(nullptr, dialog) << "the organise dialog; open: " << WindowsOf(pid);
    HWND tree = ShownContactTree(dialog);
    ASSERT_NE(nullptr, tree);
    const std::string fresh = Narrow(LibraryString(IDS_NEW_FOLDER_NAME));
    ASSERT_FALSE(fresh.empty());

    // The keys move the selection as a user's do (sent: each is handled
    // when the call returns). Bob is the one contact, the only row that
    // can be moved.
    auto key = [&](WPARAM vk) { SendMessageW(tree, WM_KEYDOWN, vk, 0); };
    auto movable = [&] { return IsWindowEnabled(GetDlgItem(dialog, IDC_ORGANIZE_MOVE)) != FALSE; };
    auto selectBob = [&] {
        key(VK_HOME);
        for (int row = 0; row < 4 && !movable(); ++row)
            key(VK_DOWN);
    };
    auto press = [&](int button) { PostMessageW(dialog, WM_COMMAND, button, 0); };
    // The move dialog for the selected Bob, answered with the folder of that name.
    auto moveTo = [&](const wchar_t *folder) {
        press(IDC_ORGANIZE_MOVE);
        HWND move = WaitForDialog(m_client, IDC_TARGET_FOLDER);
        ASSERT_NE(nullptr, move) << "the move dialog; open: " << WindowsOf(pid);
        EXPECT_EQ(L"Bob", TextOf(GetDlgItem(move, IDC_PROMPT)));
        HWND list = GetDlgItem(move, IDC_TARGET_FOLDER);
        const LRESULT n = SendMessageW(list, CB_GETCOUNT, 0, 0);
        LRESULT at = 0;
        while (at < n && ComboItem(list, (int)at) != folder)
            ++at;
        ASSERT_LT(at, n) << Narrow(folder) << " is offered";
        SendMessageW(list, CB_SETCURSEL, at, 0);
        PostMessageW(move, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(Pump([&] { return !IsWindow(move); }));
    };
    // The new folder is selected: rename opens the edit in its row.
    auto rename = [&] {
        press(IDC_ORGANIZE_RENAME);
        HWND edit = nullptr;
        ASSERT_TRUE(Pump([&] { return (edit = GetDlgItem(tree, 1225)) != nullptr && IsWindowVisible(edit); }))
            << "the rename edit";
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Projects"));
        PostMessageW(edit, WM_KEYDOWN, VK_RETURN, 0);
    };
    // A new folder starts closed; it comes first, and a double click on
    // its row opens it.
    auto openProjects = [&] {
        const LRESULT shown = SendMessageW(tree, TVM_GETCOUNT, 0, 0);
        const LRESULT height = SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0);
        const LPARAM at = MAKELPARAM(40, height / 2);
        for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP})
            PostMessageW(tree, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, at);
        ASSERT_TRUE(Pump([&] { return SendMessageW(tree, TVM_GETCOUNT, 0, 0) == shown + 1; })) << "Bob's row shows";
    };
    // Typed, the folder's first letter selects it.
    auto removeProjects = [&] {
        key(L'P');
        EXPECT_FALSE(movable()) << "a folder selected";
        Shot(dialog, "tqcl32-organise");
        press(IDC_DELETE);
    };
    using Folders = std::vector<std::string>;
    ASSERT_EQ((Folders{"Team: Bob"}), control.Folders("fern"));
    const struct {
        const char *step;
        std::function<void()> run;
        Folders server;
    } steps[] = {
        {"new folder", [&] { press(IDC_ORGANIZE_NEW_FOLDER); }, {fresh + ":", "Team: Bob"}},
        {"renamed", rename, {"Projects:", "Team: Bob"}},
        {"Bob moved in", [&] { selectBob(); moveTo(L"Projects"); }, {"Projects: Bob", "Team:"}},
        {"Bob moved back",
         [&] {
             openProjects();
             if (!HasFatalFailure())
                 selectBob(), moveTo(L"Team");
         },
         {"Projects:", "Team: Bob"}},
        {"removed", removeProjects, {"Team: Bob"}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        step.run();
        if (HasFatalFailure())
            break;
        Folders seen;
        Pump([&] { return (seen = control.Folders("fern")) == step.server; }, 10000);
        EXPECT_EQ(step.server, seen);
    }
    press(IDOK);
    EXPECT_TRUE(Pump([&] { return !IsWindow(dialog); }));
    EndClient(main, api);
}

} // namespace
