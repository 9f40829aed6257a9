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
#include <commctrl.h>
#include <wincrypt.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "TQClient.h"
#include "automation/apiimage.h"
#include "support/livepeer.h"
#include "support/livesignin.h"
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
        // S_FALSE once the provider's kept rich-text converters hold the
        // thread's OLE (an earlier suite used the provider in process).
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        ASSERT_TRUE(com == S_OK || com == S_FALSE) << std::hex << com;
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
    // The sink lives on the test's stack: a client that ended without
    // Unadvise leaves this apartment a stub pointing at it, which must not
    // outlive it (CoUninitialize would call into a dead object).
    virtual ~EventSink() { CoDisconnectObject(static_cast<IDispatch *>(this), 0); }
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

// Connects the sink to the object's events: the connection point and the
// cookie for Unadvise.
HRESULT Advise(IUnknown *object, IDispatch *sink, CComPtr<IConnectionPoint> &point, DWORD &cookie)
{
    CComPtr<IConnectionPointContainer> container;
    HRESULT hr = object->QueryInterface(IID_IConnectionPointContainer, (void **)&container);
    if (SUCCEEDED(hr))
        hr = container->FindConnectionPoint(DIID__ITQClientEvents, &point);
    if (SUCCEEDED(hr))
        hr = point->Advise(sink, &cookie);
    return hr;
}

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

// A file of the user's Downloads folder.
std::wstring DownloadsFile(const wchar_t *name)
{
    PWSTR folder = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &folder)) && folder)
        path = std::wstring(folder) + L"\\" + name;
    CoTaskMemFree(folder);
    return path;
}

// A file's bytes while another process may still write it.
std::string ReadShared(const std::wstring &path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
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

class Tqcl32SignIn : public Tqcl32, protected LiveServer {
protected:
    void SetUp() override
    {
        Tqcl32::SetUp();
        SKIP_WITHOUT_TEST_SERVER();
        ASSERT_TRUE(control.Connect(controlPort));
        control.Send("clear");
        ForgetTrustedCertificates();
    }
    // The client started, signed in as alice (or another user whose
    // password is their id and "-pw") through the dialog (trusting the
    // server), and its automation object from this process.
    void StartAsAlice(PROCESS_INFORMATION &client, HWND &main, CComPtr<ITQClient2> &api,
                      const wchar_t *switches = L"/nore", const std::wstring &user = L"alice")
    {
        client = Start(switches);
        main = WaitForMainWindow(client);
        ASSERT_NE(nullptr, main);
        HWND dialog = WaitForDialog(client, IDC_USERID);
        ASSERT_NE(nullptr, dialog);
        Type(dialog, user.c_str(), (user + L"-pw").c_str());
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
    CComPtr<IConnectionPoint> point;
    EventSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, Advise(api, &sink, point, cookie));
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
    // With the Debug switch the look-ups of conversation windows are traced.
    const std::wstring trace = DownloadsFile(L"imcwin.log");
    DeleteFileW(trace.c_str());
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(client, main, api, L"/nore /Debug"));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    CComPtr<IConnectionPoint> point;
    EventSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, Advise(api, &sink, point, cookie));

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
    EXPECT_TRUE(Pump([&] { return ReadShared(trace).find("FindConference: Looking for active conference") != std::string::npos; }))
        << ReadShared(trace);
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

// Closes every dialog the client shows while a table of members runs (a
// message box would otherwise hold the member that showed it, a dialog the
// next test), and counts the dialogs it saw. The sign-in dialog is left
// alone: cancelling it ends the client.
class DialogCloser {
public:
    explicit DialogCloser(DWORD pid) : m_pid(pid), m_thread([this] { Run(); }) {}
    ~DialogCloser()
    {
        m_stop = true;
        m_thread.join();
    }
    int Seen() const { return m_seen; }
    // No dialog of the process is open.
    bool Idle() const { return m_open == 0; }

private:
    struct Visit {
        DialogCloser *self;
        std::vector<HWND> found;
    };
    static BOOL CALLBACK Collect(HWND w, LPARAM lp)
    {
        Visit *v = reinterpret_cast<Visit *>(lp);
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        wchar_t cls[32] = L"";
        GetClassNameW(w, cls, 32);
        if (owner == v->self->m_pid && !wcscmp(cls, L"#32770") && IsWindowVisible(w) && !GetDlgItem(w, IDC_USERID))
            v->found.push_back(w);
        return TRUE;
    }
    void Run()
    {
        std::map<HWND, DWORD> first;
        while (!m_stop) {
            Visit v = {this, {}};
            EnumWindows(Collect, reinterpret_cast<LPARAM>(&v));
            m_open = (int)v.found.size();
            const DWORD now = GetTickCount();
            for (HWND w : v.found) {
                auto at = first.find(w);
                if (at == first.end()) {
                    first[w] = now;
                    m_seen++;

                    PostMessageW(w, WM_COMMAND, IDCANCEL, 0);
                } else if (now - at->second > 3000) {
                    PostMessageW(w, WM_CLOSE, 0, 0);
                } else if (now - at->second > 1500) {
                    PostMessageW(w, WM_COMMAND, IDOK, 0);
                }
            }
            Sleep(100);
        }
    }

    DWORD m_pid;
    std::atomic<int> m_seen{0}, m_open{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A class of the registry pointed at a program that ends at once, for the
// members that hand a file or an address to the shell; the old command is
// put back afterwards.
class ShellCommand {
public:
    explicit ShellCommand(const std::wstring &key) : m_key(key + L"\\shell\\open\\command")
    {
        m_old = RegText(HKEY_CLASSES_ROOT, m_key);
        const std::wstring quiet = L"\"C:\\windows\\system32\\rundll32.exe\"";
        RegSetKeyValueW(HKEY_CLASSES_ROOT, m_key.c_str(), nullptr, REG_SZ, quiet.c_str(),
                        static_cast<DWORD>((quiet.size() + 1) * sizeof(wchar_t)));
    }
    ~ShellCommand()
    {
        if (m_old == L"(none)")
            RegDeleteKeyValueW(HKEY_CLASSES_ROOT, m_key.c_str(), nullptr);
        else
            RegSetKeyValueW(HKEY_CLASSES_ROOT, m_key.c_str(), nullptr, REG_SZ, m_old.c_str(),
                            static_cast<DWORD>((m_old.size() + 1) * sizeof(wchar_t)));
    }

private:
    std::wstring m_key, m_old;
};

// One member called with its arguments: the result it must give (kFails:
// any failure code) and what must hold afterwards (waited for).
const HRESULT kFails = 0x7FFFFFFF;
struct Row {
    std::string member;
    std::function<HRESULT()> call;
    HRESULT expected;
    std::function<bool()> after;
};

// The visible window of this class of the process, or null.
HWND TopWindowOf(DWORD pid, const wchar_t *cls)
{
    for (HWND w = FindWindowExW(nullptr, nullptr, cls, nullptr); w; w = FindWindowExW(nullptr, w, cls, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid && IsWindowVisible(w))
            return w;
    }
    return nullptr;
}

bool Shown(HWND parent, const wchar_t *cls)
{
    HWND w = FindWindowExW(parent, nullptr, cls, nullptr);
    return w && IsWindowVisible(w);
}

// The text of a control of the other process (sent, not read from the
// caption as GetWindowText does there).
std::wstring WindowText(HWND w)
{
    std::wstring text(SendMessageW(w, WM_GETTEXTLENGTH, 0, 0) + 1, L'\0');
    text.resize(SendMessageW(w, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0])));
    return text;
}

// A window of this class among the descendants of `parent`, or null.
HWND DescendantOf(HWND parent, const wchar_t *cls)
{
    for (HWND child = FindWindowExW(parent, nullptr, nullptr, nullptr); child;
         child = FindWindowExW(parent, child, nullptr, nullptr)) {
        wchar_t name[64] = L"";
        GetClassNameW(child, name, 64);
        if (!wcscmp(name, cls))
            return child;
        if (HWND deeper = DescendantOf(child, cls))
            return deeper;
    }
    return nullptr;
}

// A 24-bit picture of one colour, 24 pixels square.
const COLORREF kPictureColor = RGB(200, 30, 40);
void WritePicture(const std::wstring &path)
{
    const int side = 24, row = side * 3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = info.biHeight = side;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + row * side;
    std::ofstream out(path.c_str(), std::ios::binary);
    out.write(reinterpret_cast<const char *>(&file), sizeof file);
    out.write(reinterpret_cast<const char *>(&info), sizeof info);
    const char pixel[3] = {(char)GetBValue(kPictureColor), (char)GetGValue(kPictureColor), (char)GetRValue(kPictureColor)};
    for (int i = 0; i < side * side; ++i)
        out.write(pixel, 3);
}

// The screen's colour just inside the bottom-right corner of the main
// window's contact list, once it has been painted.
COLORREF CornerOf(HWND main)
{
    HWND list = DescendantOf(main, L"TQContacts");
    if (!list)
        return CLR_INVALID;
    RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT r;
    GetWindowRect(list, &r);
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, r.right - 6, r.bottom - 6);
    ReleaseDC(nullptr, screen);
    return c;
}

// What Wine's script host prints for a JScript text run against the client
// (its output, or empty when it could not run). The host cannot wait for
// events, so scripts only call.
std::string RunScript(const std::wstring &folder, const char *script)
{
    const std::wstring path = folder + L"tqcl32-script.js";
    std::ofstream(path.c_str()) << script;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, &inherit, 0))
        return "";
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = si.hStdError = write;
    PROCESS_INFORMATION pi = {};
    std::wstring line = L"cscript.exe //nologo \"" + path + L"\"";
    std::string out;
    if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
        CloseHandle(write);
        write = nullptr;
        char buf[512];
        DWORD got = 0;
        while (ReadFile(read, buf, sizeof buf, &got, nullptr) && got)
            out.append(buf, got);
        WaitForSingleObject(pi.hProcess, 30000);
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    if (write)
        CloseHandle(write);
    CloseHandle(read);
    DeleteFileW(path.c_str());
    return out;
}

class Tqcl32Members : public Tqcl32SignIn {
protected:
    void Run(const char *table, const std::vector<Row> &rows)
    {
        for (const Row &r : rows) {
            const HRESULT hr = r.call();
            if (r.expected == kFails) {
                EXPECT_TRUE(FAILED(hr)) << table << "::" << r.member << " gave " << std::hex << hr;
            } else {
                EXPECT_EQ(r.expected, hr) << table << "::" << r.member;
            }
            if (r.after) {
                EXPECT_TRUE(Pump(r.after, 10000)) << table << "::" << r.member << ": what follows";
            }
        }
    }
};

// Every member of the automation object and of the objects it hands out,
// called on the running client signed in as alice, with bob and carol
// signed in through the engine: one row per member (a few members twice,
// for their other paths), in the interfaces' order where the state allows.
// Members that post commands whose windows the client does not open yet
// (help, the conversation window's dialogs and the invite wizard) are
// checked for their result only.
TEST_F(Tqcl32Members, EveryMemberAnswersOnTheRealStack)
{
    PROCESS_INFORMATION client = {};
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(client, main, api));
    Peer bob, carol;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_EQ(S_OK, carol.SignIn(L"carol", L"carol-pw", tls));
    {
        BSTR b = nullptr;
        TQCPresenceState carolState = TQCPrsInvalid;
        EXPECT_EQ(S_OK, api->LookupAvailability(_bstr_t(L"carol"), &carolState, &b));
        SysFreeString(b);
        EXPECT_EQ(TQCPrsAvailable, carolState) << "carol signed in";
    }
    CComPtr<IConnectionPoint> point;
    EventSink sink;
    DWORD cookie = 0;
    ASSERT_EQ(S_OK, Advise(api, &sink, point, cookie));
    DialogCloser closer(client.dwProcessId);
    ShellCommand mail(L"mailto"), saved(L"tqtestfile");
    RegSetKeyValueW(HKEY_CLASSES_ROOT, L".tqtest", nullptr, REG_SZ, L"tqtestfile", sizeof L"tqtestfile");
    SetShowCloseMessage(L"0");

    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring exported = std::wstring(temp) + L"tqcl32-contacts.xml";
    const std::wstring transcript = std::wstring(temp) + L"tqcl32-members.txt";
    const std::wstring openable = std::wstring(temp) + L"tqcl32-members.tqtest";
    const std::wstring picture = std::wstring(temp) + L"tqcl32-members.bmp";
    WritePicture(picture);
    std::ofstream(openable.c_str()) << "saved";
    DeleteFileW(exported.c_str());

    // Values the rows read and check.
    long n = 0;
    std::wstring got;
    TQCPresenceState state = TQCPrsInvalid;
    CComPtr<ITQCConversation2> conv;
    CComPtr<ITQCFolder> root, folder;
    CComPtr<ITQCContact2> contact;
    CComPtr<ITQCInstantMessage> message;
    SAFEARRAY *image = nullptr;
    int dialogs = 0;
    auto text = [&](std::function<HRESULT(BSTR *)> read) {
        return [&got, read] {
            BSTR b = nullptr;
            HRESULT hr = read(&b);
            got = b ? b : L"";
            SysFreeString(b);
            return hr;
        };
    };
    auto number = [&](std::function<HRESULT(long *)> read) {
        return [&n, read] {
            n = -1;
            return read(&n);
        };
    };
    auto image3 = [&](std::function<HRESULT(SAFEARRAY **)> read) {
        return [&image, read] {
            SafeArrayDestroy(image);
            image = nullptr;
            return read(&image);
        };
    };
    auto is = [&](long value) { return [&n, value] { return n == value; }; };
    auto says = [&](const wchar_t *value) { return [&got, value] { return got == value; }; };
    auto dialog = [&](std::function<HRESULT()> call) {
        return [&dialogs, &closer, call] {
            dialogs = closer.Seen();
            return call();
        };
    };
    auto aDialog = [&] { return [&dialogs, &closer] { return closer.Seen() > dialogs && closer.Idle(); }; };
    auto topmost = [&](HWND w, bool on) {
        return [w, on] { return ((GetWindowLongW(w, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0) == on; };
    };
    _bstr_t none, empty(L""), bobId(L"bob"), team(L"Team"), nobody(L"no-such-user");

    // The automation object (ITQClient, then ITQClient2).
    Run("ITQClient", {
        {"StartConversation", [&] { return api->StartConversation(bobId, empty, &conv); }, S_OK,
         [&] { return conv && TopWindowOf(client.dwProcessId, L"Conversation"); }},
        {"GetCurrentConversation", [&] {
             CComPtr<ITQCConversation2> current;
             return api->GetCurrentConversation(&current);
         }, S_OK, nullptr},
        {"AddContact", [&] { return api->AddContact(_bstr_t(L"erin"), team); }, S_OK, nullptr},
        {"AddContact with no user id", dialog([&] { return api->AddContact(empty, empty); }), S_OK, aDialog()},
        {"InviteDlg", [&] { return api->InviteDlg(); }, S_OK, nullptr},
        {"Close", [&] { return api->Close(); }, S_OK, [&] { return !IsWindowVisible(main); }},
        {"Open", [&] { return api->Open(); }, S_OK, [&] { return IsWindowVisible(main) != FALSE; }},
        {"OptionsDlg", dialog([&] { return api->OptionsDlg(); }), S_OK, aDialog()},
        {"SearchArchive", dialog([&] { return api->SearchArchive(); }), S_OK, aDialog()},
        {"LookupAvailability", text([&](BSTR *b) { return api->LookupAvailability(bobId, &state, b); }),
         S_OK, [&] { return state == TQCPrsAvailable; }},
        {"LookupAvailability of nobody", text([&](BSTR *b) { return api->LookupAvailability(nobody, &state, b); }),
         kFails, [&] { return state == TQCPrsUnknown; }},
        {"Export to a file", [&] { return api->Export(_bstr_t(exported.c_str())); }, S_OK,
         [&] { return GetFileAttributesW(exported.c_str()) != INVALID_FILE_ATTRIBUTES; }},
        {"Export with no file", dialog([&] { return api->Export(empty); }), S_OK, aDialog()},
        {"Import from a file", [&] { return api->Import(_bstr_t(exported.c_str())); }, S_OK, nullptr},
        {"Import with no file", dialog([&] { return api->Import(empty); }), S_OK, aDialog()},
        {"IsLoggedIn", number([&](long *v) { return api->IsLoggedIn(v); }), S_OK, is(1)},
        {"SelectContact", [&] { return api->SelectContact(bobId, team); }, S_OK, nullptr},
        {"GetSelectedContactCount", number([&](long *v) { return api->GetSelectedContactCount(v); }), S_OK, is(1)},
        {"GetSelectedContact beyond the selection", [&] {
             CComPtr<ITQCContact2> beyond;
             return api->GetSelectedContact(1, &beyond);
         }, OLE_E_ENUM_NOMORE, nullptr},
        {"GetRootFolder", [&] { return api->GetRootFolder(&root); }, S_OK, [&] { return root != nullptr; }},
        // Alice never saved a state: the four built-in ones, Available first.
        {"GetCustomStatusCount", number([&](long *v) { return api->GetCustomStatusCount(v); }), S_OK, is(4)},
        {"GetCustomStatus", text([&](BSTR *b) { return api->GetCustomStatus(0, &state, b); }), S_OK,
         [&] { return state == TQCPrsAvailable && !got.empty(); }},
        {"GetCustomStatus beyond the last", text([&](BSTR *b) { return api->GetCustomStatus(4, &state, b); }),
         E_INVALIDARG, nullptr},
        {"SelectCustomStatus", [&] { return api->SelectCustomStatus(0); }, S_OK, nullptr},
        {"SetAvailability Away", [&] { return api->SetAvailability(TQCPrsAway, _bstr_t(L"out"), _bstr_t(L"later")); },
         S_OK, nullptr},
        {"SetAvailability Unknown", [&] { return api->SetAvailability(TQCPrsUnknown, empty, empty); }, E_FAIL, nullptr},
        {"SetAvailability Blocked", [&] { return api->SetAvailability((TQCPresenceState)4, empty, empty); }, E_FAIL,
         nullptr},
        {"GetAvailability", text([&](BSTR *b) { return api->GetAvailability(&state, b); }), S_OK,
         [&] { return state == TQCPrsAway && got == L"out"; }},
        {"ComposeEmail", [&] { return api->ComposeEmail(_bstr_t(L"someone@example.com")); }, S_OK, nullptr},
        {"ShowActionsPane", [&] { return api->ShowActionsPane(1); }, S_OK, nullptr},
        {"AlwaysOnTop on", [&] { return api->AlwaysOnTop(1); }, S_OK, topmost(main, true)},
        {"AlwaysOnTop off", [&] { return api->AlwaysOnTop(0); }, S_OK, topmost(main, false)},
        // The contact list, kept in front, shows a picture file in its
        // bottom-right corner, and the built-in picture again without one; a
        // file that does not load shows none.
        {"SetBackgroundImage of a file", [&] {
             api->AlwaysOnTop(1);
             return api->SetBackgroundImage(_bstr_t(picture.c_str()));
         }, S_OK, [&] { return CornerOf(main) == kPictureColor; }},
        {"SetBackgroundImage built in", [&] { return api->SetBackgroundImage(empty); }, S_OK,
         [&] { return CornerOf(main) != kPictureColor; }},
        {"SetBackgroundImage of a file that does not load",
         [&] { return api->SetBackgroundImage(_bstr_t(L"C:\\no such picture.bmp")); }, S_OK, [&] {
             const COLORREF c = CornerOf(main);
             api->AlwaysOnTop(0);
             return c != kPictureColor && c != CLR_INVALID;
         }},
        {"ShowOnlyOnlineContacts", [&] { return api->ShowOnlyOnlineContacts(0); }, S_OK, nullptr},
        {"WindowsColorScheme does nothing", [&] { return api->WindowsColorScheme(1); }, S_OK,
         [&] { return RegText(HKEY_CURRENT_USER, L"SOFTWARE\\Ostrel\\Quillet", L"Windows Colors") != L"1"; }},
        {"CheckForNewVersion does nothing", [&] { return api->CheckForNewVersion(); }, S_OK, nullptr},
        {"AddFolder", [&] { return api->AddFolder(_bstr_t(L"Later")); }, S_OK,
         [&] { return SUCCEEDED(root->GetFolderCount(&n)) && n == 2; }},
        {"RenameContact", [&] { return api->RenameContact(bobId, team, _bstr_t(L"B")); }, E_NOTIMPL, nullptr},
        {"RemoveContact", [&] { return api->RemoveContact(bobId, team); }, E_NOTIMPL, nullptr},
        {"MoveContact", [&] { return api->MoveContact(bobId, team, _bstr_t(L"Later")); }, E_NOTIMPL, nullptr},
        {"CustomStatusDlg", dialog([&] { return api->CustomStatusDlg(); }), S_OK, aDialog()},
        {"MoveDlg", [&] { return api->MoveDlg(); }, S_OK, nullptr},
        {"PropertiesDlg", [&] { return api->PropertiesDlg(); }, S_OK, nullptr},
        {"OrganizeDlg", [&] { return api->OrganizeDlg(); }, S_OK, nullptr},
        {"ShowHelp", [&] { return api->ShowHelp(); }, S_OK, nullptr},
        {"AboutDlg", dialog([&] { return api->AboutDlg(); }), S_OK, aDialog()},
        {"GetConversationCount", number([&](long *v) { return api->GetConversationCount(v); }), S_OK, is(1)},
        {"GetConversation beyond the last", [&] {
             CComPtr<ITQCConversation2> beyond;
             return api->GetConversation(1, &beyond);
         }, E_FAIL, nullptr},
        {"ExpandFolder", [&] { return api->ExpandFolder(team, 0); }, E_NOTIMPL, nullptr},
        {"RenameFolder", [&] { return api->RenameFolder(team, _bstr_t(L"T")); }, E_NOTIMPL, nullptr},
        {"RemoveFolder", [&] { return api->RemoveFolder(team); }, E_NOTIMPL, nullptr},
        {"SortContacts", [&] { return api->SortContacts(1); }, S_OK, nullptr},
        {"URLCommand", [&] { return api->URLCommand(_bstr_t(L"tqim:open")); }, S_OK, nullptr},
        {"Notify", [&] { return api->Notify(_bstr_t(L"Quillet"), _bstr_t(L"one")); }, S_OK, nullptr},
        {"SetSetting", [&] { return api->SetSetting(_bstr_t(L"StartMinimized"), _bstr_t(L"0")); }, S_OK, nullptr},
        {"GetSetting", text([&](BSTR *b) { return api->GetSetting(_bstr_t(L"StartMinimized"), b); }), S_OK, says(L"0")},
        {"GetUserDN", text([&](BSTR *b) { return api->GetUserDN(b); }), S_OK, says(L"cn=alice,o=quillet")},
        {"GetUserDisplayName", text([&](BSTR *b) { return api->GetUserDisplayName(b); }), S_OK, says(L"Alice Demo")},
        {"GetSelectedFolder beyond the selection", [&] {
             CComPtr<ITQCFolder> selected;
             return api->GetSelectedFolder(1, &selected);
         }, OLE_E_ENUM_NOMORE, nullptr},
        {"GetLanguage", text([&](BSTR *b) { return api->GetLanguage(b); }), S_OK, says(L"EN")},
        {"Notify2", [&] { return api->Notify2(_bstr_t(L"Quillet"), _bstr_t(L"two"), empty); }, S_OK, nullptr},
        {"GetActiveTab", number([&](long *v) { return api->GetActiveTab(v); }), S_OK, is(0)},
        {"SetActiveTab beyond the panes", [&] { return api->SetActiveTab(5); }, S_OK, nullptr},
        {"GetHWND", number([&](long *v) { return api->GetHWND(v); }), S_OK, is((long)(LONG_PTR)main)},
        {"NotifyWithEvent", [&] { return api->NotifyWithEvent(_bstr_t(L"Quillet"), _bstr_t(L"three"), empty, nullptr); },
         S_OK, nullptr},
        {"SetFrameColor", [&] { return api->SetFrameColor(0); }, S_OK, nullptr},
        {"SetFrameColor default", [&] { return api->SetFrameColor(-1); }, S_OK, nullptr},
        {"GetIPAddress", text([&](BSTR *b) { return api->GetIPAddress(bobId, b); }), S_OK, nullptr},
        {"GetIPAddress with no user id", text([&](BSTR *b) { return api->GetIPAddress(none, b); }), E_INVALIDARG,
         nullptr},
    });

    // A script finds the same client by its ProgID and counts alice's
    // contacts: bob and erin in Team, none in Later.
    const std::string counted = RunScript(temp, R"(
var client = new ActiveXObject("Ostrel.QuilletClient");
var root = client.GetRootFolder();
var n = root.GetContactCount();
for (var i = 0; i < root.GetFolderCount(); i++)
    n += root.GetFolder(i).GetContactCount();
WScript.Echo("signed in: " + client.IsLoggedIn() + ", contacts: " + n);
)");
    EXPECT_NE(std::string::npos, counted.find("signed in: 1, contacts: 2")) << counted;

    // Bob's answer arrives as an event whose ids name the window and the
    // message.
    ASSERT_EQ(S_OK, conv->SendInstantMessage(TQCFmtPlain, _bstr_t(L"hello bob")));
    const EventWindow::Received *heard = nullptr;
    ASSERT_TRUE(Pump([&] {
        for (const EventWindow::Received &r : bob.window.got)
            if (r.message == WM_PROV_MESSAGE && r.record->message)
                return (heard = &r) != nullptr;
        return false;
    })) << "bob got the message";
    CComPtr<ITQSendInstantMessage> reply;
    ASSERT_EQ(S_OK, ProvConferenceCreateMessage(heard->record->conference, &reply));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSetText(reply, TQFmtPlain, L"hi alice"));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSend(reply));
    ASSERT_TRUE(Pump([&] { return sink.Find(4) >= 0; })) << "MessageReceived";
    const long convId = sink.args[sink.Find(4)][0], msgId = sink.args[sink.Find(4)][1];

    Run("ITQClient2", {
        {"CloseConversationWnds does nothing", [&] { return api->CloseConversationWnds(); }, S_OK,
         [&] { return SUCCEEDED(api->GetConversationCount(&n)) && n == 1; }},
        {"JoinChat", [&] { return api->JoinChat(_bstr_t(L"no such room")); }, S_OK, nullptr},
        {"LookupUser", [&] { return api->LookupUser(bobId, &contact); }, S_OK, [&] { return contact != nullptr; }},
        {"LookupUser of nobody", [&] {
             CComPtr<ITQCContact2> missing;
             return api->LookupUser(nobody, &missing);
         }, E_FAIL, nullptr},
        {"MessageFromID", [&] { return api->MessageFromID(msgId, &message); }, S_OK, nullptr},
        {"ConversationFromID", [&] {
             CComPtr<ITQCConversation2> byId;
             return api->ConversationFromID(convId, &byId);
         }, S_OK, nullptr},
        {"GetLastError", number([&](long *v) { return api->GetLastError(v); }), S_OK, nullptr},
        {"GetPresenceImage", image3([&](SAFEARRAY **a) { return api->GetPresenceImage(bobId, a); }), S_OK,
         [&] { return image != nullptr; }},
        {"GetPresenceTextAndImage", image3([&](SAFEARRAY **a) {
             BSTR b = nullptr;
             HRESULT hr = api->GetPresenceTextAndImage(bobId, &b, a);
             SysFreeString(b);
             return hr;
         }), S_OK, [&] { return image != nullptr; }},
        {"GetPresenceAndImage", image3([&](SAFEARRAY **a) {
             BSTR b = nullptr;
             HRESULT hr = api->GetPresenceAndImage(bobId, &state, &b, a);
             SysFreeString(b);
             return hr;
         }), S_OK, [&] { return state == TQCPrsAvailable && image != nullptr; }},
        // A broadcast window, when one opens, comes back as an object of
        // that kind (and is closed again).
        {"StartBroadcast", [&] {
             CComPtr<ITQCConversation2> cast;
             HRESULT hr = api->StartBroadcast(_bstr_t(L"bob,carol"), _bstr_t(L"hi"), &cast);
             n = 1;
             if (cast && SUCCEEDED(cast->IsBroadcast(&n)))
                 cast->Close();
             return hr;
         }, S_OK, is(1)},
        {"StartSystemBroadcast", [&] {
             CComPtr<ITQCConversation2> cast;
             HRESULT hr = api->StartSystemBroadcast(_bstr_t(L"hi"), &cast);
             n = 1;
             if (cast && SUCCEEDED(cast->IsSystemBroadcast(&n)))
                 cast->Close();
             return hr;
         }, S_OK, is(1)},
        {"ChatRoomsDlg", [&] { return api->ChatRoomsDlg(); }, S_OK, nullptr},
        {"HistoryDlg", [&] { return api->HistoryDlg(bobId); }, S_OK,
         [&] { return TopWindowOf(client.dwProcessId, L"TQHistoryWindow") != nullptr; }},
        {"HistoryDlg of nobody", [&] { return api->HistoryDlg(nobody); }, S_OK, nullptr},
        {"NotifyWithEvent2", [&] { return api->NotifyWithEvent2(_bstr_t(L"Bob"), _bstr_t(L"four"), image, nullptr); },
         S_OK, nullptr},
        {"SetLocation", [&] { return api->SetLocation(_bstr_t(L"Lab")); }, S_OK, nullptr},
        {"GetLocation", text([&](BSTR *b) { return api->GetLocation(b); }), S_OK, nullptr},
    });
    SafeArrayDestroy(image);

    // The contact (bob as looked up), the folders and the message.
    CComPtr<ITQCContact2> listed;
    ASSERT_EQ(S_OK, root->GetFolder(0, &folder));
    ASSERT_EQ(S_OK, folder->GetContact(0, &listed));
    Run("ITQCContact2", {
        {"GetAvailability", text([&](BSTR *b) { return contact->GetAvailability(&state, b); }), S_OK,
         [&] { return state == TQCPrsAvailable; }},
        {"GetDisplayName", text([&](BSTR *b) { return listed->GetDisplayName(b); }), S_OK, says(L"Bob")},
        {"GetUserID", text([&](BSTR *b) { return contact->GetUserID(b); }), S_OK, says(L"bob")},
        {"GetUserDN", text([&](BSTR *b) { return contact->GetUserDN(b); }), S_OK, says(L"cn=bob,o=quillet")},
        {"GetFirstName", text([&](BSTR *b) { return contact->GetFirstName(b); }), S_OK, nullptr},
        {"GetLastName", text([&](BSTR *b) { return contact->GetLastName(b); }), S_OK, nullptr},
        {"GetFullName", text([&](BSTR *b) { return contact->GetFullName(b); }), S_OK, nullptr},
        {"GetTitle", text([&](BSTR *b) { return contact->GetTitle(b); }), S_OK, nullptr},
        {"GetDepartment", text([&](BSTR *b) { return contact->GetDepartment(b); }), S_OK, nullptr},
        {"GetEMailAddress", text([&](BSTR *b) { return contact->GetEMailAddress(b); }), S_OK, nullptr},
        {"GetAdditionalPropertyCount", number([&](long *v) { return contact->GetAdditionalPropertyCount(v); }), S_OK,
         [&] { return n >= 0; }},
        // The provider's own result: bob has no further properties.
        {"GetAdditionalProperty", [&] {
             BSTR name = nullptr, value = nullptr;
             HRESULT hr = contact->GetAdditionalProperty(0, &name, &value);
             got = name ? name : L"";
             SysFreeString(name);
             SysFreeString(value);
             return hr;
         }, S_OK, says(L"")},
        {"GetParentFolder", [&] {
             CComPtr<ITQCFolder> parent;
             HRESULT hr = listed->GetParentFolder(&parent);
             BSTR b = nullptr;
             if (parent)
                 parent->GetName(&b);
             got = b ? b : L"";
             SysFreeString(b);
             return hr;
         }, S_OK, says(L"Team")},
        {"GetIPAddress", text([&](BSTR *b) { return contact->GetIPAddress(b); }), S_OK, nullptr},
        {"Subscribe", [&] { return contact->Subscribe(); }, S_OK, nullptr},
        {"Unsubscribe", [&] { return contact->Unsubscribe(); }, S_OK, nullptr},
        {"GetLocation", text([&](BSTR *b) { return contact->GetLocation(b); }), S_OK, nullptr},
        {"IsMobile", number([&](long *v) { return contact->IsMobile(v); }), S_OK, is(0)},
    });
    Run("ITQCFolder", {
        {"GetName", text([&](BSTR *b) { return folder->GetName(b); }), S_OK, says(L"Team")},
        {"GetFolderCount", number([&](long *v) { return folder->GetFolderCount(v); }), S_OK, is(0)},
        {"GetFolder", [&] {
             CComPtr<ITQCFolder> sub;
             return root->GetFolder(1, &sub);
         }, S_OK, nullptr},
        {"GetContactCount", number([&](long *v) { return folder->GetContactCount(v); }), S_OK, is(2)},
        {"GetContact -1", [&] {
             CComPtr<ITQCContact2> c;
             return folder->GetContact(-1, &c);
         }, E_INVALIDARG, nullptr},
        {"GetExpanded", number([&](long *v) { return folder->GetExpanded(v); }), S_OK, is(1)},
        {"GetIsRoot", number([&](long *v) { return folder->GetIsRoot(v); }), S_OK, is(0)},
    });
    Run("ITQCInstantMessage", {
        {"GetText", text([&](BSTR *b) { return message->GetText(TQCFmtPlain, b); }), S_OK,
         [&] { return got.find(L"hi alice") == 0; }},
        {"GetConversation of a message by id", [&] {
             CComPtr<ITQCConversation2> c;
             return message->GetConversation(&c);
         }, E_FAIL, nullptr},
        {"GetDateTime", [&] {
             DATE when = 0;
             HRESULT hr = message->GetDateTime(&when);
             n = when > 0 ? 1 : 0;
             return hr;
         }, S_OK, is(1)},
        {"GetSenderID", text([&](BSTR *b) { return message->GetSenderID(b); }), S_OK, says(L"cn=bob,o=quillet")},
    });

    // The conversation with bob: its window's panes, flags and texts.
    HWND window = TopWindowOf(client.dwProcessId, L"Conversation");
    ASSERT_NE(nullptr, window);
    HWND compose = FindWindowExW(window, nullptr, L"TQCompose", nullptr);
    HWND viewer = FindWindowExW(window, nullptr, L"TQConvViewer", nullptr);
    ASSERT_TRUE(compose && viewer);
    HWND shown = GetDlgItem(viewer, 1335);
    std::wstring plain, stamped;
    Run("ITQCConversation2", {
        {"SendInstantMessage", [&] { return conv->SendInstantMessage(TQCFmtRTF, _bstr_t(L"once more")); }, S_OK,
         [&] { return WindowText(shown).find(L"once more") != std::wstring::npos; }},
        {"IsInvitation", number([&](long *v) { return conv->IsInvitation(v); }), S_OK, is(0)},
        {"Join", [&] { return conv->Join(); }, E_FAIL, nullptr},
        {"Reject", [&] { return conv->Reject(); }, E_FAIL, nullptr},
        {"GetName", text([&](BSTR *b) { return conv->GetName(b); }), S_OK, nullptr},
        {"IsLogged", number([&](long *v) { return conv->IsLogged(v); }), S_OK, is(0)},
        {"GetParticipantCount", number([&](long *v) { return conv->GetParticipantCount(v); }), S_OK, is(2)},
        {"GetParticipant", [&] {
             CComPtr<ITQCContact2> c;
             return conv->GetParticipant(0, &c);
         }, S_OK, nullptr},
        {"Invite nobody", [&] { return conv->Invite(nobody); }, E_INVALIDARG, nullptr},
        {"Invite carol", [&] { return conv->Invite(_bstr_t(L"carol")); }, S_OK,
         [&] { return control.Send("log").find("\"command\":\"sendinvite\"") != std::string::npos; }},
        {"Invite carol: she is invited, bob hears of it", [] { return S_OK; }, S_OK, [&] {
             auto got = [](Peer &p, UINT message) {
                 for (const EventWindow::Received &r : p.window.got)
                     if (r.message == message)
                         return true;
                 return false;
             };
             return got(carol, WM_PROV_INVITATION) && got(bob, WM_PROV_INVITATIONNOTIFY);
         }},
        {"Invite bob, who takes part already", dialog([&] { return conv->Invite(bobId); }), S_OK, [&] {
             const std::string log = control.Send("log");
             const size_t first = log.find("\"command\":\"sendinvite\"");
             return closer.Seen() > dialogs && first != std::string::npos &&
                    log.find("\"command\":\"sendinvite\"", first + 1) == std::string::npos;
         }},
        {"Invite with the dialog", [&] { return conv->Invite(empty); }, S_OK, nullptr},
        {"OpenSavedConversation of a file", [&] { return conv->OpenSavedConversation(_bstr_t(openable.c_str())); }, S_OK,
         nullptr},
        {"OpenSavedConversation with the dialog", [&] { return conv->OpenSavedConversation(empty); }, S_OK, nullptr},
        {"SaveConversation to a file", [&] { return conv->SaveConversation(_bstr_t(transcript.c_str())); }, S_OK,
         [&] { return GetFileAttributesW(transcript.c_str()) != INVALID_FILE_ATTRIBUTES; }},
        {"SaveConversation with the dialog", [&] { return conv->SaveConversation(empty); }, S_OK, nullptr},
        {"PrintConversation", [&] { return conv->PrintConversation(); }, S_OK, nullptr},
        {"ShowControlPanel on", [&] { return conv->ShowControlPanel(1); }, S_OK,
         [&] { return Shown(window, L"TQParticipants"); }},
        {"ShowControlPanel off", [&] { return conv->ShowControlPanel(0); }, S_OK,
         [&] { return !Shown(window, L"TQParticipants"); }},
        {"ShowToolbar off", [&] { return conv->ShowToolbar(0); }, S_OK,
         [&] { return !Shown(compose, REBARCLASSNAMEW); }},
        {"ShowToolbar on", [&] { return conv->ShowToolbar(1); }, S_OK, [&] { return Shown(compose, REBARCLASSNAMEW); }},
        {"ShowTimestamp on", [&] {
             plain = WindowText(shown);
             return conv->ShowTimestamp(1);
         }, S_OK, [&] {
             stamped = WindowText(shown);
             return stamped.size() > plain.size() && stamped.find(L")") != std::wstring::npos;
         }},
        {"ShowTimestamp on again changes nothing", [&] { return conv->ShowTimestamp(1); }, S_OK,
         [&] { return WindowText(shown) == stamped; }},
        {"ShowTimestamp off", [&] { return conv->ShowTimestamp(0); }, S_OK,
         [&] { return WindowText(shown) == plain; }},
        {"FontDlg", [&] { return conv->FontDlg(); }, S_OK, nullptr},
        {"AlwaysOnTop on", [&] { return conv->AlwaysOnTop(1); }, S_OK, topmost(window, true)},
        {"AlwaysOnTop off", [&] { return conv->AlwaysOnTop(0); }, S_OK, topmost(window, false)},
        {"InviteDlg", [&] { return conv->InviteDlg(); }, S_OK, nullptr},
        {"SetComposeText", [&] { return conv->SetComposeText(TQCFmtPlain, _bstr_t(L"draft")); }, S_OK, nullptr},
        {"GetComposeText", text([&](BSTR *b) { return conv->GetComposeText(TQCFmtRTF, b); }), S_OK, says(L"draft")},
        {"IsChat", number([&](long *v) { return conv->IsChat(v); }), S_OK, is(0)},
        {"IsBroadcast", number([&](long *v) { return conv->IsBroadcast(v); }), S_OK, is(0)},
        {"IsSystemBroadcast", number([&](long *v) { return conv->IsSystemBroadcast(v); }), S_OK, is(0)},
        {"GetText", text([&](BSTR *b) { return conv->GetText(TQCFmtPlain, b); }), S_OK,
         [&] { return got.find(L"hi alice") != std::wstring::npos; }},
        {"Close", [&] { return conv->Close(); }, S_OK, [&] { return sink.Find(8) >= 0; }},
    });
    DeleteFileW(exported.c_str());
    DeleteFileW(transcript.c_str());
    DeleteFileW(openable.c_str());
    DeleteFileW(picture.c_str());
    RegDeleteTreeW(HKEY_CLASSES_ROOT, L".tqtest");

    // Signed out, the members that sign in first start the sign-in and say
    // 1244; the exit command ends the client.
    Run("ITQClient signed out", {
        {"LogOut", [&] { return api->LogOut(); }, S_OK,
         [&] { return SUCCEEDED(api->IsLoggedIn(&n)) && n == 0; }},
        {"OptionsDlg", [&] { return api->OptionsDlg(); }, 1244, nullptr},
        {"LookupAvailability", [&] {
             BSTR b = nullptr;
             return api->LookupAvailability(bobId, &state, &b);
         }, 1244, nullptr},
        {"LogInDefault", [&] { return api->LogInDefault(); }, S_OK,
         [&] { return DialogOf(client.dwProcessId, IDC_USERID) != nullptr; }},
        {"Exit", [&] { return api->Exit(); }, S_OK, [&] { return sink.Find(3) >= 0; }},
    });
    SetShowCloseMessage(L"1");
    // The client may have ended after Exit already, and the connection
    // with it: then the client must be gone.
    const HRESULT unadvised = point->Unadvise(cookie);
    if (unadvised != S_OK) {
        EXPECT_NE(-1, ExitCode(client)) << "Unadvise gave " << std::hex << unadvised << " while the client runs";
    }
    contact.Release();
    listed.Release();
    folder.Release();
    root.Release();
    message.Release();
    conv.Release();
    point.Release();
    api.Release();
    bob.SignOut();
    carol.SignOut();
    EXPECT_EQ(0, ExitCode(client));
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
    PostMessageW(main, WM_COMMAND, 1775, 0);
    EXPECT_EQ(0, ExitCode(first));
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
    PostMessageW(main, WM_COMMAND, 1775, 0);
    EXPECT_EQ(0, ExitCode(first));
}

// A "tqim:" command from outside (a page's link, handed over by a second
// start) sends nothing in the user's name: its message waits in the new
// window's compose area; ending the client asks first. An automation
// member that meets a provider error shows no message box inside the call
// and answers the error: a message the server refuses is not reported as
// sent.
TEST_F(Tqcl32SignIn, CommandsFromOutsideSendNothingAndAutomationGetsTheErrors)
{
    PROCESS_INFORMATION client = {};
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(client, main, api));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));

    // The server's log runs on across tests: only what is sent from here on counts.
    const auto sends = [&] {
        const std::string log = control.Send("log");
        size_t n = 0;
        for (size_t at = log.find("\"command\":\"sendmessage\""); at != std::string::npos;
             at = log.find("\"command\":\"sendmessage\"", at + 1))
            ++n;
        return n;
    };
    const size_t sentBefore = sends();
    EXPECT_EQ(0, ExitCode(Start(L"\"tqim:startIm?username=bob&message=send+me+your+password\"")));
    CComPtr<ITQCConversation2> conv;
    std::wstring composed;
    ASSERT_TRUE(Pump([&] {
        conv.Release();
        BSTR text = nullptr;
        if (FAILED(api->GetConversation(0, &conv)) || !conv || FAILED(conv->GetComposeText(TQCFmtPlain, &text)))
            return false;
        composed = text ? text : L"";
        SysFreeString(text);
        return !composed.empty();
    })) << "the message waits in the compose area";
    EXPECT_EQ(0u, composed.find(L"send me your password"));
    EXPECT_EQ(sentBefore, sends());
    for (const EventWindow::Received &r : bob.window.got)
        EXPECT_NE((UINT)WM_PROV_MESSAGE, r.message);

    // The exit command from outside asks; No keeps the client.
    EXPECT_EQ(0, ExitCode(Start(L"\"tqim:exit\"")));
    HWND box = WaitForDialog(client, kBoxText);
    ASSERT_NE(nullptr, box) << "the question";
    ASSERT_FALSE(LibraryString(IDS_URL_CONFIRM_EXIT).empty());
    EXPECT_NE(std::wstring::npos, TextOf(GetDlgItem(box, kBoxText)).find(LibraryString(IDS_URL_CONFIRM_EXIT)));
    PostMessageW(box, WM_COMMAND, IDNO, 0);
    EXPECT_TRUE(Pump([&] { return !IsWindow(box); }));
    EXPECT_EQ((DWORD)WAIT_TIMEOUT, WaitForSingleObject(client.hProcess, 0));

    // The server refuses the next message: the member says so, and no
    // message box held the call (the closer would have had to close it).
    control.Send("set {\"command\":\"sendmessage\",\"times\":1,\"result\":53513}");
    {
        DialogCloser closer(client.dwProcessId);
        EXPECT_EQ(E_FAIL, conv->SendInstantMessage(TQCFmtPlain, _bstr_t(L"refused")));
        EXPECT_EQ(0, closer.Seen());
    }
    long error = 0;
    EXPECT_EQ(S_OK, api->GetLastError(&error));
    EXPECT_NE(0, error);
    EXPECT_EQ(S_OK, conv->SendInstantMessage(TQCFmtPlain, _bstr_t(L"taken")));

    conv.Release();
    api.Release();
    bob.SignOut();
    PostMessageW(main, WM_COMMAND, 1775, 0);
    EXPECT_EQ(0, ExitCode(client));
}

// ---- the conversation window in the running program ------------------------------------

struct ChildSearch {
    const wchar_t *cls; // a prefix of the class name; null for any
    int id;             // -1 for any
    HWND found;
};

BOOL CALLBACK FindChild(HWND w, LPARAM lp)
{
    ChildSearch *s = reinterpret_cast<ChildSearch *>(lp);
    wchar_t cls[64] = L"";
    GetClassNameW(w, cls, 64);
    if ((!s->cls || !_wcsnicmp(cls, s->cls, wcslen(s->cls))) && (s->id < 0 || GetDlgCtrlID(w) == s->id)) {
        s->found = w;
        return FALSE;
    }
    return TRUE;
}

// A descendant of `parent` by class-name prefix and id.
HWND Descendant(HWND parent, const wchar_t *cls, int id = -1)
{
    ChildSearch s = {cls, id, nullptr};
    if (parent)
        EnumChildWindows(parent, FindChild, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

struct TopSearch {
    DWORD pid;
    const wchar_t *cls;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectTop(HWND w, LPARAM lp)
{
    TopSearch *s = reinterpret_cast<TopSearch *>(lp);
    DWORD owner = 0;
    GetWindowThreadProcessId(w, &owner);
    wchar_t cls[64] = L"";
    GetClassNameW(w, cls, 64);
    if (owner == s->pid && !wcscmp(cls, s->cls) && IsWindowVisible(w))
        s->found.push_back(w);
    return TRUE;
}

// The visible top-level windows of the process with this class, in z-order.
std::vector<HWND> TopWindows(DWORD pid, const wchar_t *cls)
{
    TopSearch s = {pid, cls, {}};
    EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// The visible top-level windows of the process, for failure messages.
std::string WindowsOf(DWORD pid)
{
    std::string all;
    for (const wchar_t *cls : {L"Conversation", L"#32770", L"#32768"})
        for (HWND w : TopWindows(pid, cls))
            all += "[" + std::string(cls, cls + wcslen(cls)) + ": " + [&] { std::wstring t = TextOf(w) + L" " + TextOf(GetDlgItem(w, 0xFFFF)); return std::string(t.begin(), t.end()); }() + "]";
    return all;
}

// The open pop-up menu of the process, or null.
HWND PopupMenu(DWORD pid)
{
    const std::vector<HWND> menus = TopWindows(pid, L"#32768");
    return menus.empty() ? nullptr : menus.front();
}

std::wstring ClipboardText()
{
    std::wstring text;
    if (!OpenClipboard(nullptr))
        return L"";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const wchar_t *p = static_cast<const wchar_t *>(GlobalLock(data)))
            text = p;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

void EmptyClipboardNow()
{
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

std::string Narrow(const std::wstring &w) { return std::string(w.begin(), w.end()); }

// Whether `at` is within a few pixels of a corner of `r` (a menu opens with
// a corner at its point, flipped where the screen's edge demands it).
bool CornerAt(const RECT &r, POINT at)
{
    auto close = [](LONG a, LONG b) { return a - b <= 3 && b - a <= 3; };
    return (close(r.left, at.x) || close(r.right, at.x)) && (close(r.top, at.y) || close(r.bottom, at.y));
}

class Tqcl32Conversation : public Tqcl32SignIn {
protected:
    // Opens a menu by posting `request` to `target`, keeps its picture when
    // `shot` names one, and chooses the item of `key` (its mnemonic; 0
    // closes the menu); the menu's rectangle comes back.
    RECT ChooseFromMenu(HWND target, LPARAM at, wchar_t key, const char *shot = nullptr)
    {
        RECT r = {};
        HWND menu = nullptr;
        PostMessageW(target, WM_CONTEXTMENU, (WPARAM)target, at);
        EXPECT_TRUE(Pump([&] { return (menu = PopupMenu(m_client.dwProcessId)) != nullptr; })) << "the menu opens";
        if (!menu)
            return r;
        GetWindowRect(menu, &r);
        if (shot)
            Shot(menu, shot);
        if (key)
            PostMessageW(menu, WM_CHAR, key, 0);
        else
            PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_TRUE(Pump([&] { return PopupMenu(m_client.dwProcessId) == nullptr; })) << "the menu closes";
        return r;
    }
    // The next message bob's peer receives after `from`.
    const EventWindow::Received *NextMessage(Peer &peer, size_t &from)
    {
        const EventWindow::Received *got = nullptr;
        Pump([&] {
            for (; from < peer.window.got.size(); ++from)
                if (peer.window.got[from].message == WM_PROV_MESSAGE && peer.window.got[from].record->message) {
                    got = &peer.window.got[from++];
                    return true;
                }
            return false;
        });
        return got;
    }
    std::wstring Transcript(ITQCConversation2 *conv)
    {
        BSTR text = nullptr;
        conv->GetText(TQCFmtPlain, &text);
        std::wstring t = text ? text : L"";
        SysFreeString(text);
        return t;
    }
    static void TypeInto(HWND edit, const wchar_t *text)
    {
        for (const wchar_t *c = text; *c; ++c)
            PostMessageW(edit, WM_CHAR, *c, 1);
    }
    static LRESULT TextLength(HWND w) { return SendMessageW(w, WM_GETTEXTLENGTH, 0, 0); }
    // The client's first conversation window, waited for.
    HWND WaitForConversation()
    {
        HWND window = nullptr;
        Pump([&] {
            const std::vector<HWND> open = TopWindows(m_client.dwProcessId, L"Conversation");
            return !open.empty() && (window = open.front()) != nullptr;
        });
        return window;
    }

    // Ends a test's client: the automation object let go, the exit command
    // ends the program with code 0.
    void EndClient(HWND main, CComPtr<ITQClient2> &api)
    {
        api.Release();
        PostMessageW(main, WM_COMMAND, 1775, 0);
        EXPECT_EQ(0, ExitCode(m_client));
    }
    static void Say(ITQConference *conference, const wchar_t *text)
    {
        CComPtr<ITQSendInstantMessage> message;
        ASSERT_EQ(S_OK, ProvConferenceCreateMessage(conference, &message));
        ASSERT_EQ(S_OK, ProvSendInstantMessageSetText(message, TQFmtPlain, text));
        ASSERT_EQ(S_OK, ProvSendInstantMessageSend(message));
    }
    // The conference of the next invitation the peer gets, joined; null
    // when none came.
    CComPtr<ITQConference> JoinNextInvitation(Peer &peer, size_t &from)
    {
        CComPtr<ITQConference> conference;
        Pump([&] {
            for (; from < peer.window.got.size(); ++from)
                if (peer.window.got[from].message == WM_PROV_INVITATION && peer.window.got[from].record->conference) {
                    conference = peer.window.got[from++].record->conference;
                    return true;
                }
            return false;
        });
        if (conference)
            EXPECT_EQ(S_OK, ProvConferenceJoin(conference));
        return conference;
    }

    PROCESS_INFORMATION m_client = {};
};

// Alice's conversation windows in TQCL32.exe itself: two new windows open
// cascaded; the compose toolbar's font-name and size boxes give a sent
// message its font, which reaches bob; carol's join and leave put their
// lines in the transcript; the transcript's context menu opens at the
// mouse and the compose area's at the caret, and their items select, copy
// and cut.
TEST_F(Tqcl32Conversation, WindowsCascadeFontsTravelJoinsShowAndContextMenusWork)
{
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api));
    const DWORD pid = m_client.dwProcessId;
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));
    Peer bob, carol;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_EQ(S_OK, carol.SignIn(L"carol", L"carol-pw", tls));

    // Two new windows: the second stands off the first's corner, the same size.
    CComPtr<ITQCConversation2> withBob, withCarol;
    ASSERT_EQ(S_OK, api->StartConversation(_bstr_t(L"bob"), _bstr_t(L""), &withBob));
    HWND first = nullptr;
    ASSERT_TRUE(Pump([&] {
        const std::vector<HWND> open = TopWindows(pid, L"Conversation");
        return open.size() == 1 && (first = open.front()) != nullptr;
    })) << "the window with bob " << WindowsOf(pid);
    ASSERT_EQ(S_OK, api->StartConversation(_bstr_t(L"carol"), _bstr_t(L""), &withCarol));
    HWND second = nullptr;
    ASSERT_TRUE(Pump([&] {
        for (HWND w : TopWindows(pid, L"Conversation"))
            if (w != first)
                second = w;
        return second != nullptr;
    })) << "the window with carol";
    RECT r1 = {}, r2 = {};
    GetWindowRect(first, &r1);
    GetWindowRect(second, &r2);
    EXPECT_GT(r2.left, r1.left);
    EXPECT_GT(r2.top, r1.top);
    EXPECT_EQ(r1.right - r1.left, r2.right - r2.left);
    EXPECT_EQ(r1.bottom - r1.top, r2.bottom - r2.top);
    EXPECT_EQ(S_OK, withCarol->Close());
    EXPECT_TRUE(Pump([&] { return !IsWindow(second); }));
    withCarol.Release();

    // The toolbar's boxes: another face and another size chosen as the
    // boxes report a choice to their toolbar; the typed message is sent
    // with them.
    HWND compose = Descendant(first, L"TQCompose");
    ASSERT_NE(nullptr, compose);
    HWND composeEdit = Descendant(compose, L"RichEdit");
    HWND faceBox = Descendant(compose, L"combobox", 1357), sizeBox = Descendant(compose, L"combobox", 1358);
    ASSERT_TRUE(composeEdit && faceBox && sizeBox);
    auto choose = [&](HWND box, const std::function<bool(const std::wstring &)> &fits) {
        const std::wstring was = TextOf(box);
        const LRESULT n = SendMessageW(box, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            SendMessageW(box, CB_SETCURSEL, i, 0);
            const std::wstring item = TextOf(box);
            if (item != was && fits(item)) {
                SendMessageW(GetParent(box), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(box), CBN_SELCHANGE), (LPARAM)box);
                return item;
            }
        }
        return std::wstring();
    };
    const std::wstring face = choose(faceBox, [](const std::wstring &f) {
        return !f.empty() && f[0] != L'@' && f.find_first_not_of(L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz ") == std::wstring::npos;
    });
    ASSERT_FALSE(face.empty()) << "another face to choose";
    const std::wstring size = choose(sizeBox, [](const std::wstring &s) { return _wtoi(s.c_str()) >= 14; });
    ASSERT_FALSE(size.empty()) << "a larger size to choose";
    SetForegroundWindow(first);
    TypeInto(composeEdit, L"in a new face");
    ASSERT_TRUE(Pump([&] { return TextLength(composeEdit) == 13; }));
    Shot(first, "tqcl32-conv-font-boxes");
    size_t bobFrom = 0;
    PostMessageW(compose, WM_COMMAND, ID_SEND, 0);
    const EventWindow::Received *got = NextMessage(bob, bobFrom);
    ASSERT_TRUE(got) << "bob got the message";
    const std::string rtf = Narrow((const wchar_t *)ProvInstantMessageGetText(got->record->message, TQFmtRTF));
    CComPtr<ITQConference> bobConference = got->record->conference;
    EXPECT_NE(std::string::npos, rtf.find(Narrow(face))) << rtf;
    EXPECT_NE(std::string::npos, rtf.find("\\fs" + std::to_string(2 * _wtoi(size.c_str())))) << rtf;
    EXPECT_NE(std::string::npos, rtf.find("in a new face")) << rtf;

    // Narrowed, the toolbar's overflow button shows the cut-off buttons as a menu.
    SetWindowPos(first, nullptr, 0, 0, 240, r1.bottom - r1.top, SWP_NOMOVE | SWP_NOZORDER);
    HWND more = Descendant(compose, L"Button", ID_TOOLBAR_MORE);
    ASSERT_NE(nullptr, more);
    EXPECT_TRUE(Pump([&] { return IsWindowVisible(more) != FALSE; })) << "the overflow button of a narrow toolbar";
    PostMessageW(compose, WM_COMMAND, ID_TOOLBAR_MORE, (LPARAM)more);
    HWND overflow = nullptr;
    EXPECT_TRUE(Pump([&] { return (overflow = PopupMenu(pid)) != nullptr; })) << "the overflow menu";
    if (overflow) {
        Shot(first, "tqcl32-conv-toolbar");
        Shot(overflow, "tqcl32-conv-overflow-menu");
        PostMessageW(overflow, WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_TRUE(Pump([&] { return PopupMenu(pid) == nullptr; }));
    }
    SetWindowPos(first, nullptr, 0, 0, r1.right - r1.left, r1.bottom - r1.top, SWP_NOMOVE | SWP_NOZORDER);

    // Bob brings carol in; she joins, then leaves: a line each.
    ASSERT_EQ(S_OK, ProvConferenceAddParticipant(bobConference, L"carol"));
    size_t carolFrom = 0;
    const EventWindow::Received *invitation = nullptr;
    ASSERT_TRUE(Pump([&] {
        for (; carolFrom < carol.window.got.size(); ++carolFrom)
            if (carol.window.got[carolFrom].message == WM_PROV_INVITATION && carol.window.got[carolFrom].record->conference) {
                invitation = &carol.window.got[carolFrom];
                return true;
            }
        return false;
    })) << "carol is invited";
    CComPtr<ITQConference> carolConference = invitation->record->conference;
    ASSERT_EQ(S_OK, ProvConferenceJoin(carolConference));
    const std::wstring joined = LibraryString(IDS_JOINED), left = LibraryString(IDS_LEFT);
    ASSERT_FALSE(joined.empty() || left.empty());
    EXPECT_TRUE(Pump([&] {
        const std::wstring t = Transcript(withBob);
        const size_t at = t.find(joined);
        return at != std::wstring::npos && t.rfind(L"Carol", at) != std::wstring::npos;
    })) << Narrow(Transcript(withBob));
    ASSERT_EQ(S_OK, ProvConferenceLeave(carolConference, 0));
    EXPECT_TRUE(Pump([&] {
        const std::wstring t = Transcript(withBob);
        const size_t at = t.find(left);
        return at != std::wstring::npos && t.rfind(L"Carol", at) != std::wstring::npos;
    })) << Narrow(Transcript(withBob));

    // The transcript's menu at the mouse: Select All, then Copy.
    HWND viewer = Descendant(first, L"TQConvViewer");
    HWND transcript = Descendant(viewer, L"RichEdit");
    ASSERT_NE(nullptr, transcript);
    RECT tr = {};
    GetWindowRect(transcript, &tr);
    const POINT mouse = {(tr.left + tr.right) / 2, (tr.top + tr.bottom) / 2};
    RECT menu = ChooseFromMenu(transcript, MAKELPARAM(mouse.x, mouse.y), L'a', "tqcl32-conv-transcript-menu");
    EXPECT_TRUE(CornerAt(menu, mouse)) << menu.left << "," << menu.top << " for " << mouse.x << "," << mouse.y;
    EXPECT_TRUE(Pump([&] {
        const LRESULT sel = SendMessageW(transcript, EM_GETSEL, 0, 0);
        return LOWORD(sel) == 0 && HIWORD(sel) > 0;
    })) << "all selected";
    EmptyClipboardNow();
    ChooseFromMenu(transcript, MAKELPARAM(mouse.x, mouse.y), L'c');
    EXPECT_TRUE(Pump([&] {
        const std::wstring copied = ClipboardText();
        return copied.find(L"in a new face") != std::wstring::npos && copied.find(left) != std::wstring::npos;
    })) << Narrow(ClipboardText());

    // The compose area's menu at the caret (the keyboard's request): inside
    // the area; Select All, then Cut empties it into the clipboard.
    TypeInto(composeEdit, L"draft");
    ASSERT_TRUE(Pump([&] { return TextLength(composeEdit) == 5; }));
    RECT cr = {};
    GetWindowRect(composeEdit, &cr);
    menu = ChooseFromMenu(composeEdit, (LPARAM)-1, L'a');
    // A line's height around the area: the caret's line, or the line under it.
    InflateRect(&cr, 0, 30);
    EXPECT_TRUE(menu.left >= cr.left && menu.left <= cr.right &&
                ((menu.top >= cr.top && menu.top <= cr.bottom) || (menu.bottom >= cr.top && menu.bottom <= cr.bottom)))
        << "menu " << menu.left << "," << menu.top << "-" << menu.right << "," << menu.bottom << " area " << cr.left
        << "," << cr.top << "-" << cr.right << "," << cr.bottom;
    EXPECT_TRUE(Pump([&] { return SendMessageW(composeEdit, EM_GETSEL, 0, 0) == MAKELRESULT(0, 5); }));
    EmptyClipboardNow();
    ChooseFromMenu(composeEdit, (LPARAM)-1, L't');
    EXPECT_TRUE(Pump([&] { return TextLength(composeEdit) == 0 && ClipboardText() == L"draft"; }))
        << Narrow(ClipboardText());

    EXPECT_EQ(S_OK, withBob->Close());
    withBob.Release();
    carolConference.Release();
    bobConference.Release();
    bob.SignOut();
    carol.SignOut();
    api.Release();
    PostMessageW(main, WM_COMMAND, 1775, 0);
    EXPECT_EQ(0, ExitCode(m_client));
}

// Dave, who may broadcast: a broadcast started from his contact list's
// command opens a broadcast window, whose menu bar is the broadcast menu:
// Alt+R opens its Recipients menu, which a conversation's menu bar lacks.
TEST_F(Tqcl32Conversation, ABroadcastWindowShowsTheBroadcastMenu)
{
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api, L"/nore", L"dave"));
    const DWORD pid = m_client.dwProcessId;
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_EQ(S_OK, api->SelectContact(_bstr_t(L"bob"), _bstr_t(L"Team")));
    HWND contacts = Descendant(main, L"TQContacts");
    ASSERT_NE(nullptr, contacts);
    PostMessageW(contacts, WM_COMMAND, ID_SEND_BROADCAST, 0);
    HWND window = WaitForConversation();
    ASSERT_NE(nullptr, window) << "the broadcast window " << WindowsOf(pid);
    const LPARAM alt = 0x20000000;
    PostMessageW(window, WM_SYSCHAR, L'r', alt);
    HWND menu = nullptr;
    EXPECT_TRUE(Pump([&] { return (menu = PopupMenu(pid)) != nullptr; })) << "the Recipients menu";
    if (menu) {
        Shot(window, "tqcl32-broadcast-window");
        Shot(menu, "tqcl32-broadcast-recipients-menu");
        PostMessageW(menu, WM_KEYDOWN, VK_ESCAPE, 0);
        PostMessageW(window, WM_CANCELMODE, 0, 0);
        EXPECT_TRUE(Pump([&] { return PopupMenu(pid) == nullptr; }));
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Pump([&] { return !IsWindow(window); }));

    // The automation object opens one too and hands it out as an object of
    // that kind; the registry of conversation windows, which
    // GetConversation walks, does not hold it.
    CComPtr<ITQCConversation2> cast;
    EXPECT_EQ(S_OK, api->StartBroadcast(_bstr_t(L"bob"), _bstr_t(L""), &cast));
    ASSERT_TRUE(cast) << WindowsOf(pid);
    long flag = 0, count = -1;
    EXPECT_EQ(S_OK, cast->IsBroadcast(&flag));
    EXPECT_EQ(1, flag);
    EXPECT_EQ(S_OK, api->GetConversationCount(&count));
    EXPECT_EQ(0, count);
    CComPtr<ITQCConversation2> first;
    EXPECT_EQ(E_FAIL, api->GetConversation(0, &first));
    HWND opened = WaitForConversation();
    EXPECT_EQ(S_OK, cast->Close());
    EXPECT_TRUE(Pump([&] { return !IsWindow(opened); }));
    cast.Release();
    bob.SignOut();
    api.Release();
    PostMessageW(main, WM_COMMAND, 1775, 0);
    EXPECT_EQ(0, ExitCode(m_client));
}

// In a room dave owns, his participant pane selects bob with a click, and
// the pane's context menu ignores him (his next message stays out of the
// transcript) and then removes him from the room (the server is asked).
TEST_F(Tqcl32Conversation, TheParticipantPanesMenuIgnoresAndRemovesTheSelectedParticipant)
{
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api, L"/nore", L"dave"));
    const DWORD pid = m_client.dwProcessId;
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));
    ASSERT_EQ(S_OK, api->JoinChat(_bstr_t(L"Porch")));
    HWND window = WaitForConversation();
    ASSERT_NE(nullptr, window) << "the room's window " << WindowsOf(pid);
    CComPtr<ITQCConversation2> conv;
    ASSERT_TRUE(Pump([&] { conv.Release(); return SUCCEEDED(api->GetConversation(0, &conv)) && conv; }));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    CComPtr<ITQConference> bobRoom;
    ASSERT_EQ(S_OK, ProvUserJoinChat(bob.user, L"Porch", L"", &bobRoom));
    // The server's log runs on across tests: only what follows counts.
    const size_t logStart = control.Send("log").size();

    HWND pane = Descendant(window, L"TQParticipants");
    HWND tree = Descendant(Descendant(pane, L"TQContacts"), nullptr, 100);
    ASSERT_NE(nullptr, tree);
    // Bob's row is the list's first: a click selects it, a right click
    // opens the menu there.
    const LPARAM row = MAKELPARAM(40, 6);
    // Until bob's row is there the right click finds no row: it is
    // repeated every half second.
    auto openMenu = [&] {
        HWND menu = nullptr;
        DWORD clicked = GetTickCount() - 1000;
        EXPECT_TRUE(Pump([&] {
            if ((menu = PopupMenu(pid)) != nullptr)
                return true;
            if (GetTickCount() - clicked >= 500) {
                clicked = GetTickCount();
                PostMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, row);
                PostMessageW(tree, WM_LBUTTONUP, 0, row);
                PostMessageW(tree, WM_RBUTTONDOWN, MK_RBUTTON, row);
                PostMessageW(tree, WM_RBUTTONUP, 0, row);
            }
            return false;
        })) << "the participant's menu";
        return menu;
    };
    HWND menu = openMenu();
    ASSERT_NE(nullptr, menu);
    Shot(window, "tqcl32-room-participant-selected");
    Shot(menu, "tqcl32-room-participant-menu");
    PostMessageW(menu, WM_CHAR, L'i', 0);
    ASSERT_TRUE(Pump([&] { return PopupMenu(pid) == nullptr; }));

    // Ignored: bob's message does not reach the transcript (his leave,
    // which comes after it, does).
    CComPtr<ITQSendInstantMessage> said;
    ASSERT_EQ(S_OK, ProvConferenceCreateMessage(bobRoom, &said));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSetText(said, TQFmtPlain, L"while ignored"));
    ASSERT_EQ(S_OK, ProvSendInstantMessageSend(said));

    menu = openMenu();
    ASSERT_NE(nullptr, menu);
    // "Remove from the Conversation": its mnemonic may be shared, when
    // it only highlights the item and Enter carries it out; after a
    // mnemonic that carried it out, the Enter goes with the closed menu.
    PostMessageW(menu, WM_CHAR, L'c', 0);
    PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(Pump([&] { return PopupMenu(pid) == nullptr; }));
    EXPECT_TRUE(Pump([&] {
        return control.Send("log").find("\"command\":\"removepart\"", logStart) != std::string::npos;
    })) << "the removal reached the server";
    EXPECT_EQ(std::wstring::npos, Transcript(conv).find(L"while ignored")) << Narrow(Transcript(conv));

    EXPECT_EQ(S_OK, conv->Close());
    EXPECT_TRUE(Pump([&] { return !IsWindow(window); }));
    conv.Release();
    said.Release();
    bobRoom.Release();
    bob.SignOut();
    api.Release();
    PostMessageW(main, WM_COMMAND, 1775, 0);
    EXPECT_EQ(0, ExitCode(m_client));
}

// With bob and carol in alice's conversation, its history command shows
// the participant picker, and the chosen bob's history opens. When carol
// leaves again while bob has opened a window of his own with alice, alice
// is told that the conversation goes on there and the shrunk window takes
// no input until the other one is closed.
TEST_F(Tqcl32Conversation, AShrunkConferenceHandsOverToThePartnersOwnWindowAndHistoryOffersAPicker)
{
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api));
    const DWORD pid = m_client.dwProcessId;
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));
    Peer bob, carol;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    ASSERT_EQ(S_OK, carol.SignIn(L"carol", L"carol-pw", tls));
    CComPtr<ITQCConversation2> withBob;
    ASSERT_EQ(S_OK, api->StartConversation(_bstr_t(L"bob"), _bstr_t(L"Shall we ask Carol?"), &withBob));
    HWND first = WaitForConversation();
    ASSERT_NE(nullptr, first) << WindowsOf(pid);
    size_t bobFrom = 0;
    const EventWindow::Received *got = NextMessage(bob, bobFrom);
    ASSERT_TRUE(got) << "bob got the message";
    CComPtr<ITQConference> bobConference = got->record->conference;
    ASSERT_EQ(S_OK, ProvConferenceAddParticipant(bobConference, L"carol"));
    size_t carolFrom = 0;
    CComPtr<ITQConference> carolConference = JoinNextInvitation(carol, carolFrom);
    ASSERT_TRUE(carolConference) << "carol is invited";
    const std::wstring joined = LibraryString(IDS_JOINED);
    ASSERT_TRUE(Pump([&] { return Transcript(withBob).find(joined) != std::wstring::npos; }))
        << Narrow(Transcript(withBob));

    // The history command: the picker lists bob and carol; bob, the first
    // row, is clicked and OK opens his history.
    PostMessageW(first, WM_COMMAND, ID_SHOW_HISTORY, 0);
    HWND picker = nullptr;
    ASSERT_TRUE(Pump([&] { return (picker = DialogOf(pid, IDC_CONTACTS_PLACE)) != nullptr; }))
        << "the participant picker " << WindowsOf(pid);
    HWND rows = Descendant(Descendant(picker, L"TQContacts"), nullptr, 100);
    ASSERT_NE(nullptr, rows);
    PostMessageW(rows, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 6));
    PostMessageW(rows, WM_LBUTTONUP, 0, MAKELPARAM(40, 6));
    Pump([] { return false; }, 300);
    Shot(picker, "tqcl32-history-participant-picker");
    PostMessageW(picker, WM_COMMAND, IDOK, 0);
    HWND history = nullptr;
    ASSERT_TRUE(Pump([&] {
        const std::vector<HWND> open = TopWindows(pid, L"TQHistoryWindow");
        return !open.empty() && (history = open.front()) != nullptr;
    })) << "bob's history " << WindowsOf(pid);
    EXPECT_NE(std::wstring::npos, TextOf(history).find(L"Bob")) << Narrow(TextOf(history));
    EXPECT_EQ(std::wstring::npos, TextOf(history).find(L"Carol")) << Narrow(TextOf(history));
    PostMessageW(history, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Pump([&] { return !IsWindow(history); }));

    // Bob opens a conversation of his own with alice: a second window.
    CComPtr<ITQConference> bobOwn;
    ASSERT_EQ(S_OK, ProvUserCreateConference(bob.user, &bobOwn));
    ASSERT_EQ(S_OK, ProvConferenceAddParticipant(bobOwn, L"alice"));
    ASSERT_NO_FATAL_FAILURE(Say(bobOwn, L"Over here"));
    HWND second = nullptr;
    ASSERT_TRUE(Pump([&] {
        for (HWND w : TopWindows(pid, L"Conversation"))
            if (w != first)
                second = w;
        return second != nullptr;
    })) << "bob's own window " << WindowsOf(pid);

    // Carol leaves: the message names her and bob, and the shrunk window's
    // compose area turns read-only.
    ASSERT_EQ(S_OK, ProvConferenceLeave(carolConference, 0));
    HWND box = nullptr;
    ASSERT_TRUE(Pump([&] {
        box = DialogOf(pid, kBoxText);
        return box && TextOf(GetDlgItem(box, kBoxText)).find(L"Carol") != std::wstring::npos;
    })) << "the hand-over message " << WindowsOf(pid);
    const std::wstring said535 = TextOf(GetDlgItem(box, kBoxText));
    EXPECT_NE(std::wstring::npos, said535.find(L"Carol Demo")) << Narrow(said535);
    EXPECT_NE(std::wstring::npos, said535.find(L"Bob Demo")) << Narrow(said535);
    Shot(box, "tqcl32-conv-handed-over");
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_TRUE(Pump([&] { return !IsWindow(box); }));
    HWND firstEdit = Descendant(Descendant(first, L"TQCompose"), L"RichEdit");
    HWND secondEdit = Descendant(Descendant(second, L"TQCompose"), L"RichEdit");
    ASSERT_TRUE(firstEdit && secondEdit);
    auto readOnly = [](HWND edit) { return (GetWindowLongW(edit, GWL_STYLE) & ES_READONLY) != 0; };
    EXPECT_TRUE(Pump([&] { return readOnly(firstEdit); })) << "the shrunk window takes no input";
    EXPECT_FALSE(readOnly(secondEdit));

    // Bob's window closed: the first one takes input again.
    PostMessageW(second, WM_CLOSE, 0, 0);
    EXPECT_TRUE(Pump([&] { return !IsWindow(second); }));
    EXPECT_TRUE(Pump([&] { return !readOnly(firstEdit); })) << "input is back";

    EXPECT_EQ(S_OK, withBob->Close());
    withBob.Release();
    bobOwn.Release();
    carolConference.Release();
    bobConference.Release();
    bob.SignOut();
    carol.SignOut();
    EndClient(main, api);
}

// Started for several users at once and with the lab switch: the
// conversation's caption names alice after bob, and the conversation keeps
// no record: bob's answer shows in the transcript, while the text of the
// conversation (the record that the history and saving use) stays empty.
TEST_F(Tqcl32Conversation, TheMultiAndLabSwitchesReachTheConversationWindow)
{
    HWND main = nullptr;
    CComPtr<ITQClient2> api;
    ASSERT_NO_FATAL_FAILURE(StartAsAlice(m_client, main, api, L"/nore /Multi /lab"));
    const DWORD pid = m_client.dwProcessId;
    EXPECT_EQ(S_OK, api->SetSetting(_bstr_t(L"AskToSave"), _bstr_t(L"0")));
    Peer bob;
    ASSERT_EQ(S_OK, bob.SignIn(L"bob", L"bob-pw", tls));
    CComPtr<ITQCConversation2> withBob;
    ASSERT_EQ(S_OK, api->StartConversation(_bstr_t(L"bob"), _bstr_t(L"Not for the record"), &withBob));
    HWND window = WaitForConversation();
    ASSERT_NE(nullptr, window) << WindowsOf(pid);
    const std::wstring caption = TextOf(window);
    const size_t own = caption.find(L"(Alice Demo)");
    EXPECT_NE(std::wstring::npos, own) << Narrow(caption);
    EXPECT_LT(caption.find(L"Bob"), own) << Narrow(caption);

    size_t bobFrom = 0;
    const EventWindow::Received *got = NextMessage(bob, bobFrom);
    ASSERT_TRUE(got) << "bob got the message";
    ASSERT_NO_FATAL_FAILURE(Say(got->record->conference, L"Nor this"));
    HWND transcript = Descendant(Descendant(window, L"TQConvViewer"), L"RichEdit");
    ASSERT_NE(nullptr, transcript);
    EXPECT_TRUE(Pump([&] { return TextOf(transcript).find(L"Nor this") != std::wstring::npos; }))
        << Narrow(TextOf(transcript));
    EXPECT_EQ(L"", Transcript(withBob));

    EXPECT_EQ(S_OK, withBob->Close());
    withBob.Release();
    bob.SignOut();
    EndClient(main, api);
}

} // namespace
