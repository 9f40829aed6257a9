// TQCL32.exe as a real process, with nobody signed in: its hidden "TQMain"
// window with the tray icon, the exit command ending it with code 0 and a
// clean memory-test report, a second start handing its command over to the
// running one, its registration, and the automation object reached through
// COM from this process, with its events.
#include "tqcl32fixture.h"

namespace {

using namespace tqcl32test;

TEST_F(Tqcl32, StartsWithItsMainWindowAndTrayIconAndExitsCleanly)
{
    PROCESS_INFORMATION first = Start(L"");
    HWND main = WaitForMainWindow(first);
    ASSERT_NE(nullptr, main);
    EXPECT_TRUE(Pump([&] { return HasTrayIcon(main); }, 10000));
    // Nobody signs in here: the window stays hidden.
    EXPECT_FALSE(IsWindowVisible(main));
    // The close box only hides it, with the notice that says so (answered
    // with Cancel, so that it comes again). A second close, posted after
    // the first, shows the notice again: the program did not end on the
    // first (nothing it posted then closed the window before it).
    auto closeWithNotice = [&] {
        PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
        HWND notice = nullptr;
        EXPECT_TRUE(Pump([&] {
            while ((notice = FindWindowExW(nullptr, notice, L"#32770", nullptr)) != nullptr) {
                DWORD pid = 0;
                GetWindowThreadProcessId(notice, &pid);
                if (pid == first.dwProcessId && GetWindow(notice, GW_OWNER) == main)
                    return true;
            }
            return WaitForSingleObject(first.hProcess, 0) == WAIT_OBJECT_0;
        }, 10000));
        ASSERT_NE(nullptr, notice);
        PostMessageW(notice, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        EXPECT_TRUE(Pump([&] { return !IsWindow(notice); }, 10000));
    };
    closeWithNotice();
    closeWithNotice();
    // The window answers once the second close has returned.
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer));
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(first.hProcess, 0));
    EXPECT_TRUE(IsWindow(main));

    EndClient(main, first);
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(std::string::npos, Report().find("Problem:")) << Report();
}

TEST_F(Tqcl32, ASecondStartHandsOverToTheFirstAndEnds)
{
    PROCESS_INFORMATION first = Start(L"");
    HWND main = WaitForMainWindow(first);
    ASSERT_NE(nullptr, main);
    ASSERT_FALSE(IsWindowVisible(main));

    // Without a command the second start brings the first to the front.
    PROCESS_INFORMATION second = Start(L"");
    EXPECT_EQ(0, ExitCode(second));
    EXPECT_TRUE(Pump([&] { return IsWindowVisible(main) != FALSE; }, 10000));

    // A "tqim:" command goes to the first, which keeps it for the sign-in;
    // the second never shows a window of its own.
    PROCESS_INFORMATION third = Start(L"\"tqim:open\"");
    EXPECT_EQ(0, ExitCode(third));
    EXPECT_EQ(nullptr, MainWindowOf(third.dwProcessId));
    EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(first.hProcess, 0));

    // Multi lets a further instance run beside it.
    PROCESS_INFORMATION multi = Start(L"/Multi");
    HWND other = WaitForMainWindow(multi);
    EXPECT_NE(nullptr, other);
    EndClient(other, multi);
    EndClient(main, first);
}

// The real program's registration runs in the tests' registry: UnregServer
// takes away every key of the product and leaves the shared parents;
// RegServer writes them again (the fixtures' state afterwards).
TEST_F(Tqcl32, UnregServerLeavesNothingBehindAndRegServerWritesItAgain)
{
    const wchar_t kClass[] = L"CLSID\\{FD17DD59-041B-4CDA-A2CF-ED3FAFDB7D07}";
    const wchar_t kAppId[] = L"AppID\\{9E085D4C-A437-4A03-A9B0-D93E7397D049}";
    const std::pair<HKEY, std::wstring> productKeys[] = {
        {HKEY_CLASSES_ROOT, kClass},
        {HKEY_CLASSES_ROOT, L"CLSID\\{9E085D4C-A437-4A03-A9B0-D93E7397D049}"},
        {HKEY_CLASSES_ROOT, kAppId},
        {HKEY_CLASSES_ROOT, L"AppID\\TQCL32.EXE"},
        {HKEY_CLASSES_ROOT, L"Ostrel.QuilletClient"},
        {HKEY_CLASSES_ROOT, L"Ostrel.QuilletClient.1"},
        {HKEY_CLASSES_ROOT, L"TypeLib\\{0885B0A3-ACCE-4081-84E5-BF0E3A7E47B2}"},
        {HKEY_CLASSES_ROOT, L"Interface\\{680178FF-7E33-4751-8DF2-BA17FC8BEB43}"},
        {HKEY_CLASSES_ROOT, L"Interface\\{8E46AD8C-27B8-4A1C-BB3F-7978AA825EAA}"},
        {HKEY_LOCAL_MACHINE, L"SOFTWARE\\Clients\\IM\\Ostrel Quillet"},
        {HKEY_LOCAL_MACHINE,
         L"SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\{685AAF7B-664B-4E57-928E-0A3A76A96CA7}"},
    };

    EXPECT_EQ(0, ExitCode(Start(L"/UnregServer")));
    for (const auto &k : productKeys)
        EXPECT_FALSE(KeyExists(k.first, k.second)) << std::string(k.second.begin(), k.second.end());
    for (const wchar_t *shared : {L"AppID", L"CLSID", L"Interface", L"TypeLib"})
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, shared));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Clients\\IM"));

    EXPECT_EQ(0, ExitCode(Start(L"/RegServer")));
    for (const auto &k : productKeys)
        EXPECT_TRUE(KeyExists(k.first, k.second)) << std::string(k.second.begin(), k.second.end());
    // The ProgID leads through CurVer to the class, whose local server is
    // the program.
    EXPECT_EQ(L"Ostrel.QuilletClient.1", RegText(HKEY_CLASSES_ROOT, L"Ostrel.QuilletClient\\CurVer"));
    const std::wstring clsid = RegText(HKEY_CLASSES_ROOT, L"Ostrel.QuilletClient.1\\CLSID");
    EXPECT_EQ(L"{FD17DD59-041B-4CDA-A2CF-ED3FAFDB7D07}", clsid);
    const std::wstring program = L"\"" + ProgramFolder() + L"TQCL32.exe\"";
    EXPECT_EQ(0, _wcsicmp(program.c_str(), RegText(HKEY_CLASSES_ROOT, std::wstring(kClass) + L"\\LocalServer32").c_str()))
        << std::string(program.begin(), program.end());
    EXPECT_EQ(L"Ostrel.QuilletClient", RegText(HKEY_CLASSES_ROOT, std::wstring(kClass) + L"\\VersionIndependentProgID"));
    EXPECT_EQ(L"{0885B0A3-ACCE-4081-84E5-BF0E3A7E47B2}", RegText(HKEY_CLASSES_ROOT, std::wstring(kClass) + L"\\TypeLib"));
    EXPECT_EQ(L"{9E085D4C-A437-4A03-A9B0-D93E7397D049}", RegText(HKEY_CLASSES_ROOT, kClass, L"AppID"));
    EXPECT_EQ(L"{9E085D4C-A437-4A03-A9B0-D93E7397D049}", RegText(HKEY_CLASSES_ROOT, L"AppID\\TQCL32.EXE", L"AppID"));
    DWORD size = 0;
    EXPECT_EQ(ERROR_SUCCESS, RegGetValueW(HKEY_CLASSES_ROOT, kAppId, L"LaunchPermission", RRF_RT_REG_BINARY, nullptr,
                                          nullptr, &size));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"TypeLib\\{0885B0A3-ACCE-4081-84E5-BF0E3A7E47B2}\\2.0"));
}

TEST_F(Tqcl32, TheAutomationObjectDrivesTheRunningClient)
{
    PROCESS_INFORMATION first = Start(L"");
    HWND main = WaitForMainWindow(first);
    ASSERT_NE(nullptr, main);

    CComPtr<IDispatch> client;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TQClient, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, (void **)&client));
    EXPECT_EQ((long)(LONG_PTR)main, (long)Answer(client, L"GetHWND"));
    EXPECT_EQ(0, (long)Answer(client, L"IsLoggedIn"));
    EXPECT_EQ(0, (long)Answer(client, L"GetActiveTab"));
    EXPECT_EQ(_bstr_t(L"EN"), _bstr_t(Answer(client, L"GetLanguage")));
    EXPECT_EQ(S_OK, Call(client, L"SetSetting", {_bstr_t(L"StartMinimized"), _bstr_t(L"5")}));
    EXPECT_EQ(_bstr_t(L"1"), _bstr_t(Answer(client, L"GetSetting", {_bstr_t(L"startminimized")})));
    EXPECT_EQ(S_OK, Call(client, L"SetSetting", {_bstr_t(L"StartMinimized"), _bstr_t(L"0")}));
    // Nobody is signed in: no user to name, no presence to change.
    EXPECT_EQ(_bstr_t(L""), _bstr_t(Answer(client, L"GetUserDN")));
    EXPECT_NE(S_OK, Call(client, L"SetAvailability", {64L, _bstr_t(L""), _bstr_t(L"")}));

    // Nobody is signed in and the sign-in dialog is up: Open brings the
    // dialog forward, not the main window behind it.
    HWND signIn = nullptr;
    ASSERT_TRUE(Pump([&] { return (signIn = DialogOf(first.dwProcessId, IDC_USERID)) != nullptr; }, 10000));
    EXPECT_EQ(S_OK, Call(client, L"Open"));
    EXPECT_TRUE(IsWindowVisible(signIn));
    EXPECT_FALSE(IsWindowVisible(main));
    // Close hides the window; the notice it would show is turned off in the
    // registry here, since it would hold the call until answered.
    SetShowCloseMessage(L"0");
    EXPECT_EQ(S_OK, Call(client, L"Close"));
    EXPECT_TRUE(Pump([&] { return !IsWindowVisible(main); }, 10000));
    SetShowCloseMessage(L"1");

    // A second client gets the same object, here through its vtable: the
    // type library's proxies find the library (registered for English)
    // under the neutral locale too.
    CComPtr<ITQClient2> same;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TQClient, nullptr, CLSCTX_LOCAL_SERVER, IID_ITQClient2, (void **)&same));
    long hwnd = 0;
    EXPECT_EQ(S_OK, same->GetHWND(&hwnd));
    EXPECT_EQ((long)(LONG_PTR)main, hwnd);
    // Signed out: members that sign in first start the sign-in and say
    // 1244, a positive status; members that need a user say 1244 alone.
    EXPECT_EQ(1244, same->SearchArchive());
    EXPECT_EQ(1244, same->AddContact(_bstr_t(L""), _bstr_t(L"")));
    long count = 5;
    EXPECT_EQ(1244, same->GetCustomStatusCount(&count));
    CComPtr<ITQCFolder> root;
    EXPECT_EQ(1244, same->GetRootFolder(&root));
    EXPECT_FALSE(root);
    EXPECT_TRUE(IsWindow(DialogOf(first.dwProcessId, IDC_USERID)));
    CComPtr<IUnknown> a, b;
    client->QueryInterface(IID_IUnknown, (void **)&a);
    same->QueryInterface(IID_IUnknown, (void **)&b);
    EXPECT_EQ(a.p, b.p);

    // The exit command tells the connected sinks that the client shuts down.
    CComPtr<IConnectionPoint> point;
    EventSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, Advise(client, &sink, point, cookie));
    EXPECT_EQ(S_OK, Call(client, L"Exit"));
    EXPECT_TRUE(Pump([&] { return !sink.ids.empty(); }, 20000));
    EXPECT_EQ(std::vector<DISPID>{3}, sink.ids);
    point.Release();
    a.Release();
    b.Release();
    same.Release();
    client.Release();
    EXPECT_EQ(0, ExitCode(first));
}

// Any program on the desktop may post the main window's private messages.
// Those that carry a text or an object (1050 a URL command, 1055 a chat
// room, 1071, 1072, 1102 and 1103 an invitation's object) name it by an id
// of the client's own posts: values posted by another program name nothing,
// so the client follows no pointer of theirs and runs nothing.
TEST_F(Tqcl32, PrivateMessagesFromAnotherProgramCarryNothingTheClientFollows)
{
    PROCESS_INFORMATION first = Start(L"");
    HWND main = WaitForMainWindow(first);
    ASSERT_NE(nullptr, main);
    const struct {
        UINT message;
        bool inWParam;
    } posts[] = {{WM_USER + 26, false}, {WM_USER + 31, true},  {WM_USER + 47, false},
                 {WM_USER + 48, false}, {WM_USER + 78, false}, {WM_USER + 79, false}};
    for (const auto &p : posts)
        for (ULONG_PTR value : {(ULONG_PTR)0x10, (ULONG_PTR)1, (ULONG_PTR)0x7FFE0000})
            PostMessageW(main, p.message, p.inWParam ? value : 0, p.inWParam ? 0 : (LPARAM)value);
    DWORD_PTR answer = 0;
    EXPECT_TRUE(SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_BLOCK, 20000, &answer)) << "the client still answers";
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(first.hProcess, 0));
    EndClient(main, first);
    EXPECT_EQ(std::string::npos, Report().find("Problem:")) << Report();
}

// A registration run while the client runs changes nothing: it says so and
// ends with exit code 1 (the running client keeps its registration).
TEST_F(Tqcl32, ARegistrationRunWhileTheClientRunsSaysSoAndFails)
{
    PROCESS_INFORMATION first = Start(L"");
    HWND main = WaitForMainWindow(first);
    ASSERT_NE(nullptr, main);
    for (const wchar_t *job : {L"/UnregServer", L"/RegServer"}) {
        PROCESS_INFORMATION run = Start(job);
        HWND box = nullptr;
        ASSERT_TRUE(Pump([&] { return (box = DialogOf(run.dwProcessId, kBoxText)) != nullptr; })) << "a message";
        EXPECT_NE(std::wstring::npos, TextOf(GetDlgItem(box, kBoxText)).find(L"is running"));
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(1, ExitCode(run));
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"Ostrel.QuilletClient"));
    }
    EndClient(main, first);
}

} // namespace
