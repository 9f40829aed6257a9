// tqcldrive: drives a running TQCL32.exe of the same Wine prefix from
// outside, for `scripts/run.sh --client`, through the client's automation
// object and its windows, as another program of the user could:
//
//   tqcldrive signed-in SECONDS [USER]   waits until the client is signed in
//                                         and its contact list holds entries
//                                         (and USER, when given, shows online),
//                                         trusting the server's certificate
//                                         when the client asks; then selects
//                                         USER's row
//   tqcldrive say USER TEXT               sends TEXT in the open conversation,
//                                         else in a new one with USER
//   tqcldrive heard SECONDS TEXT...       waits until the open conversation's
//                                         transcript holds every TEXT
//   tqcldrive place CLASS X Y             moves the client's visible window of
//                                         that class to X,Y
//   tqcldrive shot CLASS X Y FILE         places it so and saves it as PNG
//   tqcldrive screen FILE                 saves the whole screen as PNG
//   tqcldrive sign-out                    closes the conversations, signs out
//                                         and ends the client
//
// Exit code 0 on success; otherwise a line on stderr says what failed.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "TQClient.h"
#include "core/tqclres.h"
#include "winbench.h"

namespace {

// A BSTR for one call's argument.
class Bstr {
public:
    explicit Bstr(const wchar_t *text) : m_text(SysAllocString(text)) {}
    ~Bstr() { SysFreeString(m_text); }
    Bstr(const Bstr &) = delete;
    Bstr &operator=(const Bstr &) = delete;
    operator BSTR() const { return m_text; }

private:
    BSTR m_text;
};

int Fail(const char *what, HRESULT hr = S_OK)
{
    if (hr != S_OK)
        fprintf(stderr, "tqcldrive: %s (0x%08lx)\n", what, (unsigned long)hr);
    else
        fprintf(stderr, "tqcldrive: %s\n", what);
    return 1;
}

std::string Narrow(const wchar_t *text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    return out;
}

// A PNG path given on the command line (a Windows path).
std::string PngPath(const wchar_t *arg) { return Narrow(arg); }

// Pumps this thread's messages until `done` holds, up to `seconds`.
bool WaitFor(const std::function<bool()> &done, int seconds)
{
    return wb::PumpUntil(done, (DWORD)seconds * 1000);
}

HWND MainWindow() { return FindWindowW(L"TQMain", nullptr); }

// The client's automation object; null (and a line said) when the client
// does not answer within 30 seconds (a client still starting has not
// offered it yet).
ITQClient2 *Client()
{
    ITQClient2 *api = nullptr;
    HRESULT hr = E_FAIL;
    WaitFor([&] {
        hr = CoCreateInstance(CLSID_TQClient, nullptr, CLSCTX_LOCAL_SERVER, IID_ITQClient2, (void **)&api);
        return SUCCEEDED(hr);
    }, 30);
    if (FAILED(hr)) {
        Fail("the client's automation object does not answer", hr);
        return nullptr;
    }
    return api;
}

bool SignedIn(ITQClient2 *api)
{
    long in = 0;
    return SUCCEEDED(api->IsLoggedIn(&in)) && in;
}

// Whether the root folder holds a folder or a contact.
bool ListShown(ITQClient2 *api)
{
    ITQCFolder *root = nullptr;
    if (FAILED(api->GetRootFolder(&root)) || !root) return false;
    long folders = 0, contacts = 0;
    root->GetFolderCount(&folders);
    root->GetContactCount(&contacts);
    root->Release();
    HWND main = MainWindow();
    HWND list = main ? FindWindowExW(main, nullptr, L"TQContacts", nullptr) : nullptr;
    return folders + contacts > 0 && (!list || IsWindowVisible(list));
}

bool Online(ITQClient2 *api, const wchar_t *user)
{
    TQCPresenceState state = TQCPrsInvalid;
    BSTR text = nullptr;
    HRESULT hr = api->LookupAvailability(Bstr(user), &state, &text);
    SysFreeString(text);
    return SUCCEEDED(hr) && state != TQCPrsOffline && state != TQCPrsInvalid && state != TQCPrsUnknown;
}

// Says Yes to the client's question whether to trust the server's
// certificate, when it is asked (the dialog with the certificate's
// description), as the user would for the server the script started.
void TrustServerWhenAsked()
{
    for (HWND w = FindWindowExW(nullptr, nullptr, L"#32770", nullptr); w;
         w = FindWindowExW(nullptr, w, L"#32770", nullptr))
        if (IsWindowVisible(w) && GetDlgItem(w, IDC_CERT_DESCRIPTION)) PostMessageW(w, WM_COMMAND, IDYES, 0);
}

// Selects the user's row in the first folder that holds it, which brings
// the row into view.
void SelectUser(ITQClient2 *api, const wchar_t *user)
{
    ITQCFolder *root = nullptr;
    if (FAILED(api->GetRootFolder(&root)) || !root) return;
    long n = 0;
    root->GetFolderCount(&n);
    bool selected = false;
    for (long i = 0; i < n && !selected; ++i) {
        ITQCFolder *folder = nullptr;
        BSTR name = nullptr;
        if (SUCCEEDED(root->GetFolder(i, &folder)) && folder && SUCCEEDED(folder->GetName(&name)) && name)
            selected = SUCCEEDED(api->SelectContact(Bstr(user), name));
        SysFreeString(name);
        if (folder) folder->Release();
    }
    root->Release();
}

int SignedInCommand(int seconds, const wchar_t *user)
{
    if (!WaitFor([] {
            TrustServerWhenAsked();
            HWND w = MainWindow();
            return w && IsWindowVisible(w);
        }, seconds))
        return Fail("the main window did not show");
    ITQClient2 *api = Client();
    if (!api) return 1;
    bool ok = WaitFor([&] { return SignedIn(api) && ListShown(api); }, seconds);
    if (ok && user) ok = WaitFor([&] { return Online(api, user); }, seconds);
    if (ok && user) SelectUser(api, user);
    api->Release();
    return ok ? 0 : Fail(user ? "not signed in with the contact list and the contact online"
                              : "not signed in with the contact list");
}

// The first open conversation, or null.
ITQCConversation2 *OpenConversation(ITQClient2 *api)
{
    long n = 0;
    ITQCConversation2 *conv = nullptr;
    if (SUCCEEDED(api->GetConversationCount(&n)) && n > 0 && SUCCEEDED(api->GetConversation(0, &conv)))
        return conv;
    return nullptr;
}

int SayCommand(const wchar_t *user, const wchar_t *text)
{
    ITQClient2 *api = Client();
    if (!api) return 1;
    ITQCConversation2 *conv = OpenConversation(api);
    HRESULT hr = S_OK;
    if (!conv) hr = api->StartConversation(Bstr(user), Bstr(L""), &conv);
    if (SUCCEEDED(hr) && conv) hr = conv->SendInstantMessage(TQCFmtPlain, Bstr(text));
    if (conv) conv->Release();
    api->Release();
    return SUCCEEDED(hr) && conv ? 0 : Fail("the message was not sent", hr);
}

std::wstring Transcript(ITQClient2 *api)
{
    std::wstring text;
    if (ITQCConversation2 *conv = OpenConversation(api)) {
        BSTR got = nullptr;
        if (SUCCEEDED(conv->GetText(TQCFmtPlain, &got)) && got) text = got;
        SysFreeString(got);
        conv->Release();
    }
    return text;
}

int HeardCommand(int seconds, const std::vector<const wchar_t *> &texts)
{
    ITQClient2 *api = Client();
    if (!api) return 1;
    bool ok = WaitFor([&] {
        const std::wstring transcript = Transcript(api);
        for (const wchar_t *t : texts)
            if (transcript.find(t) == std::wstring::npos) return false;
        return true;
    }, seconds);
    api->Release();
    return ok ? 0 : Fail("the conversation does not show the messages");
}

// The client's visible top-level window of this class.
HWND VisibleWindowOf(const wchar_t *cls)
{
    for (HWND w = FindWindowExW(nullptr, nullptr, cls, nullptr); w; w = FindWindowExW(nullptr, w, cls, nullptr))
        if (IsWindowVisible(w)) return w;
    return nullptr;
}

// The visible window of the class, moved to x,y; null when none shows.
HWND Place(const wchar_t *cls, int x, int y)
{
    HWND w = nullptr;
    if (!WaitFor([&] { return (w = VisibleWindowOf(cls)) != nullptr; }, 30)) {
        Fail("no such window shows");
        return nullptr;
    }
    SetWindowPos(w, HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    return w;
}

// Places the window and saves what the screen shows of it, once it was
// painted (the update returns after the client handled its paint messages).
int ShotCommand(const wchar_t *cls, int x, int y, const wchar_t *file)
{
    HWND w = Place(cls, x, y);
    if (!w) return 1;
    RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT r;
    GetWindowRect(w, &r);
    return wb::SaveScreenPng(r, PngPath(file)) ? 0 : Fail("the picture was not saved");
}

int ScreenCommand(const wchar_t *file)
{
    RECT r = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return wb::SaveScreenPng(r, PngPath(file)) ? 0 : Fail("the picture was not saved");
}

// Closes the conversations without the question about saving them, signs
// out, then ends the client through its exit command.
int SignOutCommand()
{
    HWND main = MainWindow();
    if (!main) return 0; // not running: nothing to end
    if (ITQClient2 *api = Client()) {
        api->SetSetting(Bstr(L"AskToSave"), Bstr(L"0"));
        while (ITQCConversation2 *conv = OpenConversation(api)) {
            HRESULT hr = conv->Close();
            conv->Release();
            if (FAILED(hr)) break;
        }
        if (SignedIn(api)) {
            api->LogOut();
            WaitFor([&] { return !SignedIn(api); }, 30);
        }
        if (SignedIn(api)) Fail("the client did not sign out");
        api->Release();
    }
    PostMessageW(main, WM_COMMAND, 1775, 0);
    return WaitFor([&] { return !IsWindow(main); }, 30) ? 0 : Fail("the client did not end");
}

int Usage()
{
    fprintf(stderr, "usage: tqcldrive signed-in SECONDS [USER] | say USER TEXT | heard SECONDS TEXT... |\n"
                    "                 place CLASS X Y | shot CLASS X Y FILE | screen FILE | sign-out\n");
    return 2;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc < 2) return Usage();
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return Fail("no COM");
    const std::wstring verb = argv[1];
    int rc = 2;
    if (verb == L"signed-in" && (argc == 3 || argc == 4))
        rc = SignedInCommand(_wtoi(argv[2]), argc == 4 ? argv[3] : nullptr);
    else if (verb == L"say" && argc == 4)
        rc = SayCommand(argv[2], argv[3]);
    else if (verb == L"heard" && argc >= 4)
        rc = HeardCommand(_wtoi(argv[2]), std::vector<const wchar_t *>(argv + 3, argv + argc));
    else if (verb == L"place" && argc == 5)
        rc = Place(argv[2], _wtoi(argv[3]), _wtoi(argv[4])) ? 0 : 1;
    else if (verb == L"shot" && argc == 6)
        rc = ShotCommand(argv[2], _wtoi(argv[3]), _wtoi(argv[4]), argv[5]);
    else if (verb == L"screen" && argc == 3)
        rc = ScreenCommand(argv[2]);
    else if (verb == L"sign-out" && argc == 2)
        rc = SignOutCommand();
    else
        rc = Usage();
    CoUninitialize();
    return rc;
}
