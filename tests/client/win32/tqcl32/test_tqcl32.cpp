// TQCL32.exe as a real process, with the English library beside it and the
// broker, the provider and the program itself registered by their
// fixtures: its hidden "TQMain" window with the tray icon, the exit command
// ending it with code 0 and a clean memory-test report, a second start
// handing its command over to the running one, and the automation object
// reached through COM from this process, with its events.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <fstream>
#include <string>
#include <vector>

#include "TQClient.h"
#include "tqatl.h"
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
    // The close box only hides it.
    PostMessageW(main, WM_SYSCOMMAND, SC_CLOSE, 0);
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
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        ids.push_back(id);
        return S_OK;
    }

    std::vector<DISPID> ids;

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

    EXPECT_EQ(S_OK, Call(client, L"Open"));
    EXPECT_TRUE(Pump([&] { return IsWindowVisible(main) != FALSE; }, 10000));
    EXPECT_EQ(S_OK, Call(client, L"Close"));
    EXPECT_TRUE(Pump([&] { return !IsWindowVisible(main); }, 10000));

    // A second client gets the same object, here through its vtable: the
    // type library's proxies find the library (registered for English)
    // under the neutral locale too.
    CComPtr<ITQClient2> same;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_TQClient, nullptr, CLSCTX_LOCAL_SERVER, IID_ITQClient2, (void **)&same));
    long hwnd = 0;
    EXPECT_EQ(S_OK, same->GetHWND(&hwnd));
    EXPECT_EQ((long)(LONG_PTR)main, hwnd);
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
