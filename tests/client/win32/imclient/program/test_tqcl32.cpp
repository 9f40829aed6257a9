// TQCL32.exe as a real process, with the English library beside it and the
// broker, the provider and the program itself registered by their
// fixtures: its hidden "TQMain" window with the tray icon, the exit command
// ending it with code 0 and a clean memory-test report, a second start
// handing its command over to the running one, and the automation object
// reached through COM from this process, with its events.
#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>
#include <wincrypt.h>

#include <fstream>
#include <string>
#include <vector>

#include "TQClient.h"
#include "automation/apiimage.h"
#include "support/livepeer.h"
#include "support/srvcontrol.h"
#include "tqatl.h"
#include "core/tqclres.h"
#include "tqtestready.h"
#include "winbench.h"

namespace {

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

std::wstring g_reports;

// The program's local setting "ShowCloseMessage", written as it stores it.
void SetShowCloseMessage(const wchar_t *value)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Ostrel\\Quillet", 0, nullptr, 0,
                                             KEY_SET_VALUE, nullptr, &key, nullptr));
    RegSetValueExW(key, L"ShowCloseMessage", 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// A visible dialog of the process that has a child with this id (below).
HWND DialogOf(DWORD pid, int childId);

class Tqcl32 : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        wb::Prepare();
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        // The engine's memory test is on for the program; its reports go
        // to a folder of this test.
        g_reports = ProgramFolder() + L"tqcl32-reports\\";
        CreateDirectoryW(g_reports.c_str(), nullptr);
        SetEnvironmentVariableW(L"TQ_MEMTST", L"on");
        SetEnvironmentVariableW(L"TEMP", g_reports.c_str());
        SetEnvironmentVariableW(L"TMP", g_reports.c_str());
    }
    static void TearDownTestSuite() { CoUninitialize(); }

    void SetUp() override { DeleteFileW((g_reports + L"TQCL32.ert").c_str()); }
    void TearDown() override
    {
        for (PROCESS_INFORMATION &p : m_started) {
            if (WaitForSingleObject(p.hProcess, 0) == WAIT_TIMEOUT) {
                if (HWND w = MainWindowOf(p.dwProcessId))
                    PostMessageW(w, WM_COMMAND, 1775, 0);
                if (!Pump([&] { return WaitForSingleObject(p.hProcess, 0) == WAIT_OBJECT_0; }, 20000))
                    TerminateProcess(p.hProcess, 1);
            }
            CloseHandle(p.hProcess);
            CloseHandle(p.hThread);
        }
    }

    PROCESS_INFORMATION Start(const std::wstring &args)
    {
        std::wstring line = L"\"" + ProgramFolder() + L"TQCL32.exe\"" + (args.empty() ? L"" : L" " + args);
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        EXPECT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            << GetLastError();
        m_started.push_back(pi);
        return pi;
    }
    static bool Pump(const std::function<bool()> &done, DWORD ms = 30000) { return wb::PumpUntil(done, ms); }
    // The exit code once the process ended (pumping meanwhile); -1 when it
    // did not end.
    static int ExitCode(const PROCESS_INFORMATION &p)
    {
        if (!Pump([&] { return WaitForSingleObject(p.hProcess, 0) == WAIT_OBJECT_0; }))
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(p.hProcess, &code);
        return (int)code;
    }
    static HWND MainWindowOf(DWORD pid)
    {
        for (HWND w = FindWindowExW(nullptr, nullptr, L"TQMain", nullptr); w;
             w = FindWindowExW(nullptr, w, L"TQMain", nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner == pid)
                return w;
        }
        return nullptr;
    }
    static HWND WaitForMainWindow(const PROCESS_INFORMATION &p)
    {
        HWND w = nullptr;
        Pump([&] { return (w = MainWindowOf(p.dwProcessId)) != nullptr; });
        return w;
    }
    // Whether the notification area holds the window's icon: only an icon
    // that exists can be modified.
    static bool HasTrayIcon(HWND owner)
    {
        NOTIFYICONDATAW data = {};
        data.cbSize = sizeof data;
        data.hWnd = owner;
        data.uID = 1302;
        data.uFlags = 0;
        return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
    }
    static std::string Report()
    {
        std::ifstream in((g_reports + L"TQCL32.ert").c_str(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::vector<PROCESS_INFORMATION> m_started;
};

TEST_F(Tqcl32, StartsWithItsMainWindowAndTrayIconAndExitsCleanly)
{
    PROCESS_INFORMATION first = Start(L"");
    HWND main = WaitForMainWindow(first);
    ASSERT_NE(nullptr, main);
    EXPECT_TRUE(Pump([&] { return HasTrayIcon(main); }, 10000));
    // Nobody signs in here: the window stays hidden.
    EXPECT_FALSE(IsWindowVisible(main));
    // The close box only hides it, with the notice that says so (answered
    // with Cancel, so that it comes again).
    PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    HWND notice = nullptr;
    EXPECT_TRUE(Pump([&] {
        while ((notice = FindWindowExW(nullptr, notice, L"#32770", nullptr)) != nullptr) {
            DWORD pid = 0;
            GetWindowThreadProcessId(notice, &pid);
            if (pid == first.dwProcessId && GetWindow(notice, GW_OWNER) == main)
                return true;
        }
        return false;
    }, 10000));
    if (notice)
        PostMessageW(notice, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_TRUE(Pump([&] { return !IsWindow(notice); }, 10000));
    EXPECT_FALSE(Pump([&] { return WaitForSingleObject(first.hProcess, 0) == WAIT_OBJECT_0; }, 1500));
    EXPECT_TRUE(IsWindow(main));

    PostMessageW(main, WM_COMMAND, 1775, 0);
    EXPECT_EQ(0, ExitCode(first));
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
    PostMessageW(other, WM_COMMAND, 1775, 0);
    EXPECT_EQ(0, ExitCode(multi));
    PostMessageW(main, WM_COMMAND, 1775, 0);
    EXPECT_EQ(0, ExitCode(first));
}

// The automation object's events, recorded on this thread.
class EventSink : public IDispatch {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            IsEqualIID(iid, DIID__ITQClientEvents)) {
            *ppv = static_cast<IDispatch *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return InterlockedIncrement(&m_ref); }
    STDMETHOD_(ULONG, Release)() override { return InterlockedDecrement(&m_ref); }
    STDMETHOD(GetTypeInfoCount)(UINT *n) override
    {
        *n = 0;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override
    {
        ids.push_back(id);
        // The first declared argument when it is a text (arguments come
        // last first).
        const VARIANT *first = params && params->cArgs ? &params->rgvarg[params->cArgs - 1] : nullptr;
        texts.push_back(first && first->vt == VT_BSTR && first->bstrVal ? first->bstrVal : L"");
        std::vector<long> numbers;
        for (UINT i = params ? params->cArgs : 0; i-- > 0;)
            if (params->rgvarg[i].vt == VT_I4)
                numbers.push_back(params->rgvarg[i].lVal);
        args.push_back(numbers);
        return S_OK;
    }
    // The index of the first event with this id from `from` on, or -1.
    int Find(DISPID id, size_t from = 0) const
    {
        for (size_t i = from; i < ids.size(); ++i)
            if (ids[i] == id)
                return (int)i;
        return -1;
    }

    std::vector<DISPID> ids;
    std::vector<std::wstring> texts;
    std::vector<std::vector<long>> args; // the number arguments in declared order

private:
    LONG m_ref = 1;
};

// A member called by name through IDispatch, as an automation client
// does; the arguments in their declared order.
HRESULT Call(IDispatch *object, const wchar_t *name, std::vector<_variant_t> args = {}, _variant_t *result = nullptr)
{
    DISPID id = 0;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr))
        return hr;
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, (UINT)reversed.size(), 0};
    _variant_t out;
    hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &out, nullptr, nullptr);
    if (result)
        *result = out;
    return hr;
}

_variant_t Answer(IDispatch *object, const wchar_t *name, std::vector<_variant_t> args = {})
{
    _variant_t result;
    EXPECT_EQ(S_OK, Call(object, name, args, &result)) << std::string(name, name + wcslen(name));
    return result;
}

// A text value, "(none)" when the key or value is missing.
std::wstring RegText(HKEY root, const std::wstring &key, const wchar_t *name = nullptr)
{
    wchar_t buf[1024];
    DWORD size = sizeof buf;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return L"(none)";
    return buf;
}

bool KeyExists(HKEY root, const std::wstring &key)
{
    HKEY h;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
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
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, client->QueryInterface(IID_IConnectionPointContainer, (void **)&container));
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID__ITQClientEvents, &point));
    EventSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(&sink, &cookie));
    EXPECT_EQ(S_OK, Call(client, L"Exit"));
    EXPECT_TRUE(Pump([&] { return !sink.ids.empty(); }, 20000));
    EXPECT_EQ(std::vector<DISPID>{3}, sink.ids);
    point.Release();
    container.Release();
    a.Release();
    b.Release();
    same.Release();
    client.Release();
    EXPECT_EQ(0, ExitCode(first));
}

} // namespace

// Signing in as a user does it, in the running program against the test
// server over TLS: the sign-in dialog typed into, the trust question for the
// server's certificate, the main window with the own presence, the
// reconnect banner after the server drops the session.
namespace {

struct Dialogs {
    DWORD pid;
    int childId;
    HWND found;
};

BOOL CALLBACK FindDialogOf(HWND w, LPARAM lp)
{
    Dialogs *d = reinterpret_cast<Dialogs *>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    wchar_t cls[32] = L"";
    GetClassNameW(w, cls, 32);
    if (owner == d->pid && !wcscmp(cls, L"#32770") && IsWindowVisible(w) && GetDlgItem(w, d->childId)) {
        d->found = w;
        return FALSE;
    }
    return TRUE;
}

// A visible dialog of the process that has a child with this id; message
// boxes carry their text in child 0xFFFF.
HWND DialogOf(DWORD pid, int childId)
{
    Dialogs d = {pid, childId, nullptr};
    EnumWindows(FindDialogOf, reinterpret_cast<LPARAM>(&d));
    return d.found;
}

const int kBoxText = 0xFFFF;

std::wstring TextOf(HWND w)
{
    wchar_t text[1024] = L"";
    SendMessageW(w, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return text;
}

std::wstring LibraryString(UINT id)
{
    HMODULE library = LoadLibraryExW((ProgramFolder() + L"TQCLEN.DLL").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    wchar_t text[512] = L"";
    if (library) {
        LoadStringW(library, id, text, 512);
        FreeLibrary(library);
    }
    return text;
}

// Paints the window of the other process before the capture: the update
// sends its paint messages and returns once they were handled.
void Shot(HWND w, const char *name)
{
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT r;
    GetWindowRect(w, &r);
    wb::SaveScreenPng(r, wb::ScreenshotDir() + "/" + name + ".png");
}

class Tqcl32SignIn : public Tqcl32 {
protected:
    void SetUp() override
    {
        Tqcl32::SetUp();
        if (!TqTestSrvPorts(&tls, &controlPort)) GTEST_SKIP() << "no test server: TQ_TESTSRV_READY names no ready file";
        ASSERT_TRUE(control.Connect(controlPort));
        control.Send("clear");
        ForgetTrustedCertificates();
    }
    // The client started, signed in as alice through the dialog (trusting
    // the server), and its automation object from this process.
    void StartAsAlice(PROCESS_INFORMATION &client, HWND &main, CComPtr<ITQClient2> &api)
    {
        client = Start(L"/nore");
        main = WaitForMainWindow(client);
        ASSERT_NE(nullptr, main);
        HWND dialog = WaitForDialog(client, IDC_USERID);
        ASSERT_NE(nullptr, dialog);
        Type(dialog, L"alice", L"alice-pw");
        ASSERT_TRUE(Pump([&] {
            if (HWND trust = DialogOf(client.dwProcessId, IDC_CERT_DESCRIPTION))
                PostMessageW(trust, WM_COMMAND, IDYES, 0);
            return IsWindowVisible(main) != FALSE;
        })) << "signed in";
        ASSERT_EQ(S_OK,
                  CoCreateInstance(CLSID_TQClient, nullptr, CLSCTX_LOCAL_SERVER, IID_ITQClient2, (void **)&api));
    }
    void TearDown() override
    {
        Tqcl32::TearDown();
        if (controlPort) control.Send("clear");
    }
    // Every test starts with a server certificate the client does not know.
    static void ForgetTrustedCertificates()
    {
        HCERTSTORE store =
            CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"TQTRUST");
        if (!store) return;
        while (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr)) CertDeleteCertificateFromStore(c);
        CertCloseStore(store, 0);
    }
    // Types into the sign-in dialog as a user does and presses OK.
    void Type(HWND dialog, const wchar_t *user, const wchar_t *password, const char *shot = nullptr)
    {
        if (!IsWindowVisible(GetDlgItem(dialog, IDC_SERVER))) SendMessageW(dialog, WM_COMMAND, IDC_ADVANCED, 0);
        const std::wstring port = std::to_wstring(tls);
        const std::pair<int, const wchar_t *> fields[] = {
            {IDC_USERID, user}, {IDC_PASSWORD, password}, {IDC_SERVER, L"localhost"}, {IDC_PORT, port.c_str()}};
        for (const auto &f : fields)
            SendMessageW(GetDlgItem(dialog, f.first), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(f.second));
        if (shot) Shot(dialog, shot);
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    }
    HWND WaitForDialog(const PROCESS_INFORMATION &p, int childId, DWORD ms = 30000)
    {
        HWND w = nullptr;
        Pump([&] { return (w = DialogOf(p.dwProcessId, childId)) != nullptr; }, ms);
        return w;
    }
    // Waits for the dialog with this child that follows a sign-in, saying
    // Yes to the question about the server's certificate on the way.
    HWND WaitPastTrust(const PROCESS_INFORMATION &p, int childId)
    {
        HWND w = nullptr;
        Pump([&] {
            if (HWND trust = DialogOf(p.dwProcessId, IDC_CERT_DESCRIPTION))
                PostMessageW(trust, WM_COMMAND, IDYES, 0);
            return (w = DialogOf(p.dwProcessId, childId)) != nullptr;
        });
        return w;
    }
    bool AliceSignedIn()
    {
        const std::string s = control.Send("sessions");
        return s.find("\"closed\":false") != std::string::npos;
    }

    int tls = 0, controlPort = 0;
    TestServerControl control;
};

TEST_F(Tqcl32SignIn, SignsInThroughTheDialogTrustsTheServerOnYesAndReconnectsAfterADrop)
{
    PROCESS_INFORMATION client = Start(L"/nore");
    HWND main = WaitForMainWindow(client);
    ASSERT_NE(nullptr, main);
    HWND dialog = WaitForDialog(client, IDC_USERID);
    ASSERT_NE(nullptr, dialog) << "the sign-in dialog at start";
    Type(dialog, L"alice", L"alice-pw", "tqcl32-signin-dialog");

    HWND trust = WaitForDialog(client, IDC_CERT_DESCRIPTION);
    ASSERT_NE(nullptr, trust) << "the test server's certificate is unknown to the client";
    Shot(trust, "tqcl32-trust-dialog");
    PostMessageW(trust, WM_COMMAND, IDYES, 0);

    ASSERT_TRUE(Pump([&] { return IsWindowVisible(main) != FALSE; })) << "signed in, the window shows";
    HWND avail = FindWindowExW(main, nullptr, L"TQAvail", nullptr);
    ASSERT_NE(nullptr, avail);
    EXPECT_TRUE(IsWindowVisible(avail));
    RECT r;
    GetClientRect(avail, &r);
    EXPECT_GT(r.right, 0);
    EXPECT_GT(r.bottom, 0);
    EXPECT_TRUE(AliceSignedIn());
    HWND banner = GetDlgItem(main, ID_SIGN_IN_NOW);
    ASSERT_NE(nullptr, banner);
    EXPECT_FALSE(IsWindowVisible(banner));
    Shot(main, "tqcl32-signed-in");

    // The server drops the session: the banner; its link reconnects at once,
    // with the certificate remembered for this server (no question), and
    // the banner goes.
    const int first = control.NewestSession();
    ASSERT_NE(0, first);
    control.Send("drop " + std::to_string(first));
    ASSERT_TRUE(Pump([&] { return IsWindowVisible(banner) != FALSE; })) << "the reconnect banner";
    Shot(main, "tqcl32-reconnect-banner");
    PostMessageW(main, WM_COMMAND, ID_SIGN_IN_NOW, 0);
    EXPECT_TRUE(Pump([&] { return !IsWindowVisible(banner); })) << "the banner goes once reconnected";
    EXPECT_TRUE(Pump([&] { int s = control.NewestSession(); return s != 0 && s != first; }));
    EXPECT_EQ(nullptr, DialogOf(client.dwProcessId, IDC_CERT_DESCRIPTION));

    PostMessageW(main, WM_COMMAND, 1775, 0);
    EXPECT_EQ(0, ExitCode(client));
}

// Signed in as alice, the automation object from this process reads the
// user and the contact list through the vtable (the type library's
// proxies), answers made-up ids with an error, and tells its sink when bob
// signs in through the engine.
TEST_F(Tqcl32SignIn, TheAutomationObjectReadsTheUserAndTheListAndHearsPresence)
{
    PROCESS_INFORMATION client = {};
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(client, main, api));
    long loggedIn = 0;
    EXPECT_EQ(S_OK, api->IsLoggedIn(&loggedIn));
    EXPECT_EQ(1, loggedIn);
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, api->GetUserDN(&text));
    EXPECT_EQ(_bstr_t(L"cn=alice,o=quillet"), _bstr_t(text, false));

    // The list: the root, its folder "Team" and bob in it.
    CComPtr<ITQCFolder> root;
    ASSERT_EQ(S_OK, api->GetRootFolder(&root));
    long n = 0;
    EXPECT_EQ(S_OK, root->GetIsRoot(&n));
    EXPECT_EQ(1, n);
    EXPECT_EQ(S_OK, root->GetFolderCount(&n));
    ASSERT_EQ(1, n);
    CComPtr<ITQCFolder> team;
    ASSERT_EQ(S_OK, root->GetFolder(0, &team));
    EXPECT_EQ(S_OK, team->GetName(&text));
    EXPECT_EQ(_bstr_t(L"Team"), _bstr_t(text, false));
    EXPECT_EQ(S_OK, team->GetContactCount(&n));
    ASSERT_EQ(1, n);
    CComPtr<ITQCContact2> listed, none;
    EXPECT_EQ(E_INVALIDARG, team->GetContact(-1, &none));
    ASSERT_EQ(S_OK, team->GetContact(0, &listed));
    EXPECT_EQ(S_OK, listed->GetUserDN(&text));
    EXPECT_EQ(_bstr_t(L"cn=bob,o=quillet"), _bstr_t(text, false));
    EXPECT_EQ(S_OK, listed->GetDisplayName(&text));
    EXPECT_EQ(_bstr_t(L"Bob"), _bstr_t(text, false));
    CComPtr<ITQCContact2> found;
    ASSERT_EQ(S_OK, api->LookupUser(_bstr_t(L"bob"), &found));
    EXPECT_EQ(S_OK, found->GetUserDN(&text));
    EXPECT_EQ(_bstr_t(L"cn=bob,o=quillet"), _bstr_t(text, false));

    // Ids are never followed as pointers: made-up ones are errors.
    for (long made : {0L, 1L, 0x7FFF0000L, (long)(LONG_PTR)root.p}) {
        CComPtr<ITQCInstantMessage> message;
        EXPECT_EQ(E_FAIL, api->MessageFromID(made, &message)) << made;
        CComPtr<ITQCConversation2> conversation;
        EXPECT_EQ(E_FAIL, api->ConversationFromID(made, &conversation)) << made;
    }

    // Bob signs in: the sink hears his presence change with his DN.
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, api->QueryInterface(IID_IConnectionPointContainer, (void **)&container));
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID__ITQClientEvents, &point));
    EventSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(&sink, &cookie));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    auto heardBob = [&] {
        for (size_t i = 0; i < sink.ids.size(); ++i)
            if (sink.ids[i] == 6 && sink.texts[i] == L"cn=bob,o=quillet")
                return true;
        return false;
    };
    EXPECT_TRUE(Pump(heardBob)) << sink.ids.size() << " events";

    // The selection, read row by row: a contact row gives its contact, a
    // folder row its folder, and rows beyond the selection end it.
    EXPECT_EQ(S_OK, api->SelectContact(_bstr_t(L"bob"), _bstr_t(L"Team")));
    EXPECT_EQ(S_OK, api->GetSelectedContactCount(&n));
    EXPECT_EQ(1, n);
    CComPtr<ITQCContact2> selected, beyond;
    CComPtr<ITQCFolder> selectedFolder, noFolder;
    HRESULT contactRow = api->GetSelectedContact(0, &selected);
    HRESULT folderRow = api->GetSelectedFolder(0, &selectedFolder);
    EXPECT_TRUE(contactRow == S_OK || folderRow == S_OK);
    if (selected) {
        EXPECT_EQ(S_OK, selected->GetUserDN(&text));
        EXPECT_EQ(_bstr_t(L"cn=bob,o=quillet"), _bstr_t(text, false));
    }
    if (selectedFolder) {
        EXPECT_EQ(S_OK, selectedFolder->GetName(&text));
        EXPECT_EQ(_bstr_t(L"Team"), _bstr_t(text, false));
    }
    EXPECT_EQ(OLE_E_ENUM_NOMORE, api->GetSelectedContact(1, &beyond));
    EXPECT_FALSE(beyond);
    EXPECT_EQ(OLE_E_ENUM_NOMORE, api->GetSelectedFolder(-1, &noFolder));
    EXPECT_FALSE(noFolder);
    selected.Release();
    selectedFolder.Release();

    // Bob's presence picture comes as a packed bitmap that the pop-up
    // takes back; a short array shows the pop-up's own picture.
    TQCPresenceState state = TQCPrsInvalid;
    SAFEARRAY *image = nullptr;
    ASSERT_EQ(S_OK, api->GetPresenceAndImage(_bstr_t(L"bob"), &state, &text, &image));
    SysFreeString(text);
    EXPECT_EQ(TQCPrsAvailable, state);
    ASSERT_NE(nullptr, image);
    BYTE *bytes = nullptr;
    ASSERT_EQ(S_OK, SafeArrayAccessData(image, reinterpret_cast<void **>(&bytes)));
    EXPECT_TRUE(CheckApiImage(bytes, image->rgsabound[0].cElements));
    SAFEARRAY *cut = SafeArrayCreateVector(VT_UI1, 0, 41);
    memcpy(cut->pvData, bytes, 41);
    SafeArrayUnaccessData(image);
    EXPECT_EQ(S_OK, api->NotifyWithEvent2(_bstr_t(L"Bob"), _bstr_t(L"is here"), image, nullptr));
    EXPECT_EQ(S_OK, api->NotifyWithEvent2(_bstr_t(L"Bob"), _bstr_t(L"cut short"), cut, nullptr));
    SafeArrayDestroy(cut);
    SafeArrayDestroy(image);
    long mainHwnd = 0;
    EXPECT_EQ(S_OK, api->GetHWND(&mainHwnd)); // the client still answers
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
    bob.SignOut();

    point.Release();
    container.Release();
    root.Release();
    team.Release();
    listed.Release();
    found.Release();
    api.Release();
    PostMessageW(main, WM_COMMAND, 1775, 0);
    EXPECT_EQ(0, ExitCode(client));
}

// Signed in as alice, the automation object opens a conversation with bob
// (signed in through the engine): its message reaches bob, bob's answer
// reaches the sink as MessageReceived with ids that name the conversation
// and the message, and once the window is closed the conversation object
// and its id answer E_FAIL instead of reaching a window that is gone.
TEST_F(Tqcl32SignIn, AConversationFromTheAutomationObjectCarriesMessagesBothWaysAndFailsOnceClosed)
{
    PROCESS_INFORMATION client = {};
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(client, main, api));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    CComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, api->QueryInterface(IID_IConnectionPointContainer, (void **)&container));
    CComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(DIID__ITQClientEvents, &point));
    EventSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, point->Advise(&sink, &cookie));

    CComPtr<ITQCConversation2> conv;
    ASSERT_EQ(S_OK, api->StartConversation(_bstr_t(L"bob"), _bstr_t(L""), &conv));
    ASSERT_TRUE(conv);
    CComPtr<ITQCConversation> first;
    EXPECT_EQ(E_NOINTERFACE, conv->QueryInterface(IID_ITQCConversation, (void **)&first));

    // Alice's message reaches bob; the client tells the sink it is sending.
    ASSERT_EQ(S_OK, conv->SendInstantMessage(TQCFmtRTF, _bstr_t(L"hello bob")));
    size_t from = 0;
    const EventWindow::Received *got = nullptr;
    ASSERT_TRUE(Pump([&] {
        for (; from < bob.window.got.size(); ++from)
            if (bob.window.got[from].message == WM_PROV_MESSAGE && bob.window.got[from].record->message) {
                got = &bob.window.got[from];
                return true;
            }
        return false;
    })) << "bob got the message";
    std::wstring said = (const wchar_t *)ProvInstantMessageGetText(got->record->message, TQFmtPlain);
    EXPECT_EQ(0u, said.find(L"hello bob"));
    int sending = sink.Find(5);
    ASSERT_GE(sending, 0) << "MessageSending";
    ASSERT_EQ(1u, sink.args[sending].size());
    const long convId = sink.args[sending][0];

    // Bob answers: MessageReceived names this conversation and a message
    // that reads back through MessageFromID.
    CComPtr<ITQSendInstantMessage> reply;
    ASSERT_EQ(S_OK, ProvConferenceCreateMessage(got->record->conference, &reply));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSetText(reply, TQFmtPlain, L"hi alice"));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSend(reply));
    ASSERT_TRUE(Pump([&] { return sink.Find(4) >= 0; })) << "MessageReceived";
    const std::vector<long> received = sink.args[sink.Find(4)];
    ASSERT_EQ(2u, received.size());
    EXPECT_EQ(convId, received[0]);
    CComPtr<ITQCInstantMessage> message;
    ASSERT_EQ(S_OK, api->MessageFromID(received[1], &message));
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, message->GetText(TQCFmtPlain, &text));
    EXPECT_EQ(0u, std::wstring(text ? text : L"").find(L"hi alice"));
    SysFreeString(text);
    EXPECT_EQ(S_OK, message->GetSenderID(&text));
    EXPECT_EQ(_bstr_t(L"cn=bob,o=quillet"), _bstr_t(text, false));
    CComPtr<ITQCConversation2> none;
    EXPECT_EQ(E_FAIL, message->GetConversation(&none));

    // The same window by id, by index and by count.
    CComPtr<ITQCConversation2> byId, byIndex, beyond;
    ASSERT_EQ(S_OK, api->ConversationFromID(convId, &byId));
    long n = 0;
    EXPECT_EQ(S_OK, api->GetConversationCount(&n));
    EXPECT_EQ(1, n);
    EXPECT_EQ(S_OK, api->GetConversation(0, &byIndex));
    EXPECT_EQ(E_FAIL, api->GetConversation(1, &beyond));
    EXPECT_FALSE(beyond);

    // The conversation's members while its window is open.
    struct Flag {
        const char *name;
        HRESULT (STDMETHODCALLTYPE ITQCConversation2::*read)(long *);
        long value;
    };
    for (const Flag &f : std::vector<Flag>{{"IsInvitation", &ITQCConversation2::IsInvitation, 0},
                                           {"IsLogged", &ITQCConversation2::IsLogged, 0},
                                           {"IsChat", &ITQCConversation2::IsChat, 0},
                                           {"IsBroadcast", &ITQCConversation2::IsBroadcast, 0},
                                           {"IsSystemBroadcast", &ITQCConversation2::IsSystemBroadcast, 0},
                                           {"GetParticipantCount", &ITQCConversation2::GetParticipantCount, 2}}) {
        long value = -1;
        EXPECT_EQ(S_OK, (byId.p->*f.read)(&value)) << f.name;
        EXPECT_EQ(f.value, value) << f.name;
    }
    EXPECT_EQ(E_FAIL, byId->Join());
    EXPECT_EQ(E_FAIL, byId->Reject());
    EXPECT_EQ(S_OK, byIndex->SetComposeText(TQCFmtRTF, _bstr_t(L"draft")));
    EXPECT_EQ(S_OK, byId->GetComposeText(TQCFmtPlain, &text));
    EXPECT_EQ(_bstr_t(L"draft"), _bstr_t(text, false));
    EXPECT_EQ(S_OK, byId->GetText(TQCFmtPlain, &text));
    std::wstring transcript = text ? text : L"";
    SysFreeString(text);
    EXPECT_NE(std::wstring::npos, transcript.find(L"hello bob")) << std::string(transcript.begin(), transcript.end());
    EXPECT_NE(std::wstring::npos, transcript.find(L"hi alice"));
    // Saved to a named file: the transcript in UTF-8 after the byte-order
    // mark; a folder that does not exist is an error.
    wchar_t saved[MAX_PATH];
    GetTempPathW(MAX_PATH, saved);
    wcscat_s(saved, L"tqcl32-saved.txt");
    ASSERT_EQ(S_OK, byId->SaveConversation(_bstr_t(saved)));
    std::ifstream in(saved, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    DeleteFileW(saved);
    EXPECT_EQ(0u, bytes.find("\xEF\xBB\xBF"));
    EXPECT_NE(std::string::npos, bytes.find("hello bob"));
    EXPECT_EQ(E_FAIL, byId->SaveConversation(_bstr_t(L"C:\\no such folder\\saved.txt")));
    CComPtr<ITQCContact2> participant;
    EXPECT_EQ(S_OK, byId->GetParticipant(0, &participant));
    EXPECT_TRUE(participant);
    EXPECT_EQ(S_OK, byId->AlwaysOnTop(1));
    EXPECT_EQ(S_OK, byId->AlwaysOnTop(0));

    // Closed: the sink hears it, and every window-bound member of every
    // object, and the id, answer E_FAIL. (Alice is not asked whether to
    // save: nobody would answer the question in the client's process.)
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));
    EXPECT_EQ(S_OK, conv->Close());
    ASSERT_TRUE(Pump([&] { return sink.Find(8) >= 0; })) << "ConversationClosed";
    EXPECT_EQ(std::vector<long>{convId}, sink.args[sink.Find(8)]);
    for (ITQCConversation2 *gone : {conv.p, byId.p, byIndex.p}) {
        EXPECT_EQ(E_FAIL, gone->Close());
        EXPECT_EQ(E_FAIL, gone->GetText(TQCFmtPlain, &text));
        EXPECT_EQ(E_FAIL, gone->SendInstantMessage(TQCFmtPlain, _bstr_t(L"late")));
        EXPECT_EQ(E_FAIL, gone->SetComposeText(TQCFmtPlain, _bstr_t(L"late")));
        EXPECT_EQ(E_FAIL, gone->PrintConversation());
    }
    CComPtr<ITQCConversation2> again;
    EXPECT_EQ(E_FAIL, api->ConversationFromID(convId, &again));
    EXPECT_EQ(S_OK, api->GetConversationCount(&n));
    EXPECT_EQ(0, n);

    EXPECT_EQ(S_OK, point->Unadvise(cookie));
    bob.SignOut();
    conv.Release();
    byId.Release();
    byIndex.Release();
    participant.Release();
    message.Release();
    point.Release();
    container.Release();
    api.Release();
    PostMessageW(main, WM_COMMAND, 1775, 0);
    EXPECT_EQ(0, ExitCode(client));
}

// A wrong password shows its message, then the dialog again; cancelling
// it ends the client with exit code 0.
TEST_F(Tqcl32SignIn, AWrongPasswordShowsItsMessageAndCancelEndsTheClient)
{
    PROCESS_INFORMATION client = Start(L"/nore");
    ASSERT_NE(nullptr, WaitForMainWindow(client));
    HWND dialog = WaitForDialog(client, IDC_USERID);
    ASSERT_NE(nullptr, dialog);
    Type(dialog, L"alice", L"wrong");
    HWND box = WaitPastTrust(client, kBoxText);
    ASSERT_NE(nullptr, box) << "the message of the failed sign-in";
    const std::wstring expected = LibraryString(IDS_ERR_PASSWORD_INVALID);
    ASSERT_FALSE(expected.empty());
    EXPECT_NE(std::wstring::npos, TextOf(GetDlgItem(box, kBoxText)).find(expected)) << TextOf(GetDlgItem(box, kBoxText));
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    dialog = WaitForDialog(client, IDC_USERID);
    ASSERT_NE(nullptr, dialog) << "the dialog again";
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    EXPECT_EQ(0, ExitCode(client));
}

// A password the server reports as expired, for a user who may change it:
// the program asks, and Yes opens the change-password dialog, whose change
// the server takes (a refused change would keep the dialog open).
TEST_F(Tqcl32SignIn, AnExpiredPasswordIsChangedThroughTheDialogAfterYes)
{
    PROCESS_INFORMATION client = Start(L"/nore");
    HWND main = WaitForMainWindow(client);
    ASSERT_NE(nullptr, main);
    HWND dialog = WaitForDialog(client, IDC_USERID);
    ASSERT_NE(nullptr, dialog);
    Type(dialog, L"erin", L"erin-pw");
    HWND box = WaitPastTrust(client, kBoxText);
    ASSERT_NE(nullptr, box) << "the question about the expired password";
    const std::wstring question = LibraryString(IDS_PASSWORD_EXPIRED_ASK);
    ASSERT_FALSE(question.empty());
    EXPECT_NE(std::wstring::npos, TextOf(GetDlgItem(box, kBoxText)).find(question)) << TextOf(GetDlgItem(box, kBoxText));
    PostMessageW(box, WM_COMMAND, IDYES, 0);

    HWND change = WaitForDialog(client, IDC_OLD_PASSWORD);
    ASSERT_NE(nullptr, change) << "the change-password dialog after Yes";
    const std::pair<int, const wchar_t *> fields[] = {
        {IDC_OLD_PASSWORD, L"erin-pw"}, {IDC_PASSWORD, L"erin-new"}, {IDC_NEW_PASSWORD_AGAIN, L"erin-new"}};
    for (const auto &f : fields)
        SendMessageW(GetDlgItem(change, f.first), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(f.second));
    Shot(change, "tqcl32-change-password");
    PostMessageW(change, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Pump([&] { return !IsWindow(change); })) << "the change was taken";
    EXPECT_EQ(nullptr, DialogOf(client.dwProcessId, kBoxText)) << "no error reported";
    EXPECT_NE(std::string::npos, control.Send("log").find("\"command\":\"updateparams\""));
    EXPECT_TRUE(Pump([&] { return IsWindowVisible(main) != FALSE; })) << "signed in";

    PostMessageW(main, WM_COMMAND, 1775, 0);
    EXPECT_EQ(0, ExitCode(client));
}

// An update the server offers, accepted in the program's dialog: the
// updater beside the program (the stand-in tqau.exe) is started with the
// server's address and port, and the client closes.
TEST_F(Tqcl32SignIn, AnAcceptedUpdateStartsTheUpdaterAndTheClientCloses)
{
    ASSERT_NE(std::string::npos,
              control.Send(R"(ausettings alice {"version":"1.0","date":"1/1/2026","available_version":"9.0",)"
                           R"("available_date":"1/1/2030","description":"A newer client.","mode":2})")
                  .find("\"ok\":true"));
    const std::wstring record = g_reports + L"tqau-record.txt";
    DeleteFileW(record.c_str());
    SetEnvironmentVariableW(L"TQAU_RECORD", record.c_str());
    PROCESS_INFORMATION client = Start(L"/nore");
    ASSERT_NE(nullptr, WaitForMainWindow(client));
    HWND dialog = WaitForDialog(client, IDC_USERID);
    ASSERT_NE(nullptr, dialog);
    Type(dialog, L"alice", L"alice-pw");
    HWND update = WaitPastTrust(client, IDC_UPDATE_DESCRIPTION);
    ASSERT_NE(nullptr, update) << "the optional update with its description";
    EXPECT_EQ(L"A newer client.", TextOf(GetDlgItem(update, IDC_UPDATE_DESCRIPTION)));
    Shot(update, "tqcl32-update-offered");
    PostMessageW(update, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(0, ExitCode(client)) << "the client closes once the updater has ended";
    SetEnvironmentVariableW(L"TQAU_RECORD", nullptr);
    control.Send("ausettings alice null");

    std::ifstream in(record.c_str());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(7u, lines.size()) << "the updater ran";
    const std::wstring updater = ProgramFolder() + L"tqau.exe";
    EXPECT_EQ("program=" + std::string(updater.begin(), updater.end()), lines[0]);
    EXPECT_EQ((std::vector<std::string>{"arg=-ipa", "arg=localhost", "arg=-ipp", "arg=" + std::to_string(tls)}),
              std::vector<std::string>(lines.begin() + 3, lines.end()));
}

} // namespace
