// The fixtures of the tests that run TQCL32.exe as a real process: the
// program started from bin/ with the English library beside it and the
// broker, the provider and the program itself registered by their CTest
// fixtures; the sign-in through its dialog against the test server; the
// conversation windows found among the process's windows. Each test file
// of test_tqcl32 includes it; every case starts its own client and leaves
// the server's and the trust store's state as it found them.
#ifndef TQCL32FIXTURE_H
#define TQCL32FIXTURE_H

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
#include "support/clienteventsink.h"
#include "support/livepeer.h"
#include "support/livesignin.h"
#include "tqatl.h"
#include "core/tqclres.h"
#include "tqtestready.h"
#include "winbench.h"

namespace tqcl32test {

inline std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    return folder.substr(0, folder.rfind(L'\\') + 1);
}

inline std::wstring g_reports;

// The program's local setting "ShowCloseMessage", written as it stores it.
inline void SetShowCloseMessage(const wchar_t *value)
{
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, L"SOFTWARE\\Ostrel\\Quillet", 0, nullptr, 0,
                                             KEY_SET_VALUE, nullptr, &key, nullptr));
    RegSetValueExW(key, L"ShowCloseMessage", 0, REG_SZ, reinterpret_cast<const BYTE *>(value),
                   static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

// A visible dialog of the process that has a child with this id (below).
inline HWND DialogOf(DWORD pid, int childId);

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
        // to a folder of this test, one per part (TQ_TEST_PART) where its
        // parts run side by side.
        const char *part = getenv("TQ_TEST_PART");
        g_reports = ProgramFolder() + L"tqcl32-reports" + (part ? L"-" + std::wstring(part, part + strlen(part)) : L"") +
                    L"\\";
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
        const std::wstring program = m_program.empty() ? ProgramFolder() + L"TQCL32.exe" : m_program;
        std::wstring line = L"\"" + program + L"\"" + (args.empty() ? L"" : L" " + args);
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
    // Ends a started client: the exit command ends the program with code 0.
    static void EndClient(HWND main, const PROCESS_INFORMATION &client)
    {
        PostMessageW(main, WM_COMMAND, 1775, 0);
        EXPECT_EQ(0, ExitCode(client)) << "the client's windows: " << WindowsOf(client.dwProcessId);
    }
    // The process's top-level windows, for a failure's message: class,
    // title, shown and taking input.
    static std::string WindowsOf(DWORD pid)
    {
        std::string out;
        for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            if (owner != pid)
                continue;
            char cls[64] = "", title[128] = "";
            GetClassNameA(w, cls, sizeof cls);
            GetWindowTextA(w, title, sizeof title);
            out += std::string("[") + cls + " \"" + title + "\"" + (IsWindowVisible(w) ? " shown" : "") +
                   (IsWindowEnabled(w) ? "" : " disabled") + "] ";
        }
        return out.empty() ? "none" : out;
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
    // The program Start runs, when not the one beside the test.
    std::wstring m_program;
};

// The automation object's events, recorded on this thread.
class EventSink : public ClientEventsDispatch {
public:
    // The sink lives on the test's stack: a client that ended without
    // Unadvise leaves this apartment a stub pointing at it, which must not
    // outlive it (CoUninitialize would call into a dead object).
    virtual ~EventSink() { CoDisconnectObject(static_cast<IDispatch *>(this), 0); }
    STDMETHOD_(ULONG, AddRef)() override { return InterlockedIncrement(&m_ref); }
    STDMETHOD_(ULONG, Release)() override { return InterlockedDecrement(&m_ref); }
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
inline HRESULT Advise(IUnknown *object, IDispatch *sink, CComPtr<IConnectionPoint> &point, DWORD &cookie)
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
inline HRESULT Call(IDispatch *object, const wchar_t *name, std::vector<_variant_t> args = {}, _variant_t *result = nullptr)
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

inline _variant_t Answer(IDispatch *object, const wchar_t *name, std::vector<_variant_t> args = {})
{
    _variant_t result;
    EXPECT_EQ(S_OK, Call(object, name, args, &result)) << std::string(name, name + wcslen(name));
    return result;
}

// A text value, "(none)" when the key or value is missing.
inline std::wstring RegText(HKEY root, const std::wstring &key, const wchar_t *name = nullptr)
{
    wchar_t buf[1024];
    DWORD size = sizeof buf;
    if (RegGetValueW(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return L"(none)";
    return buf;
}

inline bool KeyExists(HKEY root, const std::wstring &key)
{
    HKEY h;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

struct Dialogs {
    DWORD pid;
    int childId;
    HWND found;
};

inline BOOL CALLBACK FindDialogOf(HWND w, LPARAM lp)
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
inline HWND DialogOf(DWORD pid, int childId)
{
    Dialogs d = {pid, childId, nullptr};
    EnumWindows(FindDialogOf, reinterpret_cast<LPARAM>(&d));
    return d.found;
}

const int kBoxText = 0xFFFF;

inline std::wstring TextOf(HWND w)
{
    wchar_t text[1024] = L"";
    SendMessageW(w, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return text;
}

inline std::wstring LibraryString(UINT id)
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
inline std::wstring DownloadsFile(const wchar_t *name)
{
    PWSTR folder = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Downloads, 0, nullptr, &folder)) && folder)
        path = std::wstring(folder) + L"\\" + name;
    CoTaskMemFree(folder);
    return path;
}

// A file's bytes while another process may still write it.
inline std::string ReadShared(const std::wstring &path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Paints the window of the other process before the capture: the update
// sends its paint messages and returns once they were handled.
inline void Shot(HWND w, const char *name)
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

// The visible window of this class of the process, or null.
inline HWND TopWindowOf(DWORD pid, const wchar_t *cls)
{
    for (HWND w = FindWindowExW(nullptr, nullptr, cls, nullptr); w; w = FindWindowExW(nullptr, w, cls, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == pid && IsWindowVisible(w))
            return w;
    }
    return nullptr;
}

inline bool Shown(HWND parent, const wchar_t *cls)
{
    HWND w = FindWindowExW(parent, nullptr, cls, nullptr);
    return w && IsWindowVisible(w);
}

// The text of a control of the other process (sent, not read from the
// caption as GetWindowText does there).
inline std::wstring WindowText(HWND w)
{
    std::wstring text(SendMessageW(w, WM_GETTEXTLENGTH, 0, 0) + 1, L'\0');
    text.resize(SendMessageW(w, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(&text[0])));
    return text;
}

// A window of this class among the descendants of `parent`, or null.
inline HWND DescendantOf(HWND parent, const wchar_t *cls)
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

// ---- the conversation window in the running program ------------------------------------

struct ChildSearch {
    const wchar_t *cls; // a prefix of the class name; null for any
    int id;             // -1 for any
    HWND found;
};

inline BOOL CALLBACK FindChild(HWND w, LPARAM lp)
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
inline HWND Descendant(HWND parent, const wchar_t *cls, int id = -1)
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

inline BOOL CALLBACK CollectTop(HWND w, LPARAM lp)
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
inline std::vector<HWND> TopWindows(DWORD pid, const wchar_t *cls)
{
    TopSearch s = {pid, cls, {}};
    EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

// The visible top-level windows of the process, for failure messages.
inline std::string WindowsOf(DWORD pid)
{
    std::string all;
    for (const wchar_t *cls : {L"Conversation", L"#32770", L"#32768"})
        for (HWND w : TopWindows(pid, cls))
            all += "[" + std::string(cls, cls + wcslen(cls)) + ": " + [&] { std::wstring t = TextOf(w) + L" " + TextOf(GetDlgItem(w, 0xFFFF)); return std::string(t.begin(), t.end()); }() + "]";
    return all;
}

// The open pop-up menu of the process, or null.
inline HWND PopupMenu(DWORD pid)
{
    const std::vector<HWND> menus = TopWindows(pid, L"#32768");
    return menus.empty() ? nullptr : menus.front();
}

inline std::wstring ClipboardText()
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

inline void EmptyClipboardNow()
{
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
}

inline std::string Narrow(const std::wstring &w) { return std::string(w.begin(), w.end()); }

// Whether `at` is within a few pixels of a corner of `r` (a menu opens with
// a corner at its point, flipped where the screen's edge demands it).
inline bool CornerAt(const RECT &r, POINT at)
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
    using Tqcl32::EndClient;
    void EndClient(HWND main, CComPtr<ITQClient2> &api)
    {
        api.Release();
        EndClient(main, m_client);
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
        if (conference) {
            EXPECT_EQ(S_OK, ProvConferenceJoin(conference));
        }
        return conference;
    }

    PROCESS_INFORMATION m_client = {};
};

} // namespace tqcl32test

#endif
