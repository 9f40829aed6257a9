// Starting the updater and waiting for it (see updater.h).
#include "updater.h"

#include <shellapi.h>
#include <wchar.h>

#include <vector>

#include "core/clientseams.h"
#include "core/provholder.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"

namespace {

// Runs the update program beside the client and holds the calling thread until it ends.
// LaunchUpdater gets the server from the provider, builds the path and the parameters, starts the
// process and reads its exit code; RunUpdaterOrWarn adds a message on failure. UpdaterPath and
// UpdaterParameters report failure as an empty string, which must be checked before the start.
// WaitForProcessPumping runs a nested message loop, so other handlers of this thread can run
// before LaunchUpdater returns.
bool IsLabelCharacter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'-' ||
           c == L'_';
}

// An IPv4 address passes here too, as labels made of digits.
bool IsHostName(const wchar_t *text, size_t length)
{
    if (length == 0 || length > 253)
        return false;
    size_t label = 0;
    // The loop goes one step past the text so that the last label is checked like those before a
    // dot. "a." passes, while "." and "a..b" fail on an empty label.
    for (size_t i = 0; i <= length; i++) {
        if (i == length || text[i] == L'.') {
            // A name may end with a dot; no label is empty otherwise.
            if (label == 0 && !(i == length && i > 0))
                return false;
            if (label && (text[i - label] == L'-' || text[i - 1] == L'-'))
                return false;
            label = 0;
        } else if (!IsLabelCharacter(text[i]) || ++label > 63) {
            return false;
        }
    }
    return true;
}

// A test of characters and shape, not a full parse: "a::b" passes with two colons, "a:b" fails
// with one. Dots are let in for an embedded IPv4 part, and 45 characters is the longest such text.
bool IsIpv6Address(const wchar_t *text, size_t length)
{
    if (length < 2 || length > 45)
        return false;
    int colons = 0;
    for (size_t i = 0; i < length; i++) {
        wchar_t c = text[i];
        if (c == L':')
            colons++;
        else if (!iswxdigit(c) && c != L'.')
            return false;
    }
    return colons >= 2 && colons <= 7;
}

} // namespace

bool IsHostNameOrAddress(const wchar_t *text)
{
    if (!text)
        return false;
    const size_t length = wcslen(text);
    return IsHostName(text, length) || IsIpv6Address(text, length);
}

std::wstring QuoteArgument(const std::wstring &argument)
{
    // A backslash followed by a quote comes out as three backslashes and the quote; backslashes
    // before other characters stay single.
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            backslashes++;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote escaped.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    // Backslashes at the end are doubled, or the last one would escape the closing quote.
    out.append(backslashes * 2, L'\\');
    out += L'"';
    return out;
}

std::wstring UpdaterPath()
{
    wchar_t path[520] = L"";
    DWORD n = GetModuleFileNameW(nullptr, path, 520);
    // A result equal to the buffer size means the path was cut off.
    if (!n || n >= 520)
        return std::wstring();
    std::wstring folder(path, n);
    size_t cut = folder.rfind(L'\\');
    folder.erase(cut == std::wstring::npos ? 0 : cut + 1);
    return folder + L"tqau.exe";
}

std::wstring UpdaterParameters(const wchar_t *address, long port)
{
    if (!IsHostNameOrAddress(address))
        return std::wstring();
    return L"-ipa " + QuoteArgument(address) + L" -ipp " + std::to_wstring(port);
}

namespace {

// Keyboard and mouse input, in the client area or on the frame.
bool IsInputMessage(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) || (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) || message == WM_INPUT ||
           (message >= WM_NCMOUSEHOVER && message <= WM_MOUSELEAVE);
}

// Records only the windows it disables itself, so that one already disabled, such as the owner of
// a modal dialog, is not enabled afterwards.
BOOL CALLBACK DisableEnabledWindow(HWND window, LPARAM disabled)
{
    if (IsWindowEnabled(window)) {
        EnableWindow(window, FALSE);
        reinterpret_cast<std::vector<HWND> *>(disabled)->push_back(window);
    }
    return TRUE;
}

} // namespace

bool WaitForProcessPumping(HANDLE process)
{
    // The thread's windows take no input meanwhile; everything else (the
    // provider's events, COM's calls, timers) is served as usual.
    std::vector<HWND> disabled;
    EnumThreadWindows(GetCurrentThreadId(), DisableEnabledWindow, reinterpret_cast<LPARAM>(&disabled));
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    bool ended = false;
    for (;;) {
        MSG msg;
        bool quit = false;
        // The queue is emptied before each wait, because MsgWaitForMultipleObjects does not wake
        // for messages that were already seen in it.
        while (!quit && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // Posted again so that the outer message loop ends as well; taken here, it would
                // be lost.
                PostQuitMessage((int)msg.wParam);
                quit = true;
            } else if (!IsInputMessage(msg.message)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            SetCursor(wait);
        }
        if (quit)
            break;
        const DWORD r = MsgWaitForMultipleObjects(1, &process, FALSE, INFINITE, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        // Result 1 means new messages; anything else is a failed wait, which ends the loop with
        // false.
        if (r != WAIT_OBJECT_0 + 1)
            break;
    }
    // Reached from every exit of the loop. A window may have been destroyed by a message served
    // meanwhile, hence the test.
    for (HWND window : disabled)
        if (IsWindow(window))
            EnableWindow(window, TRUE);
    return ended;
}

bool LaunchUpdater()
{
    _bstr_t address;
    long port = 0;
    // Without a user the address stays empty, the parameters come out empty and the start is
    // refused below.
    if (g_providerHolder)
        if (CComPtr<ITQUser> user = g_providerHolder->GetUser())
            ProvUserGetServer(user, address.GetAddress(), &port);
    const std::wstring path = UpdaterPath();
    const std::wstring parameters = UpdaterParameters(address.length() ? (const wchar_t *)address : L"", port);

    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // Asks for the process handle, which the wait and the exit code need and which must be closed
    // here.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpFile = path.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    // An address that is no host name is not handed on: the updater is not
    // started then.
    if (path.empty() || parameters.empty() || !g_clientSeams.shellExecuteEx(&info) || !info.hProcess) {
        _bstr_t format = LoadResString(IDS_UPDATER_NOT_STARTED);
        if (format.length()) {
            wchar_t text[1024];
            FormatResText(text, 1024, format, "s", path.c_str());
            ShowMessage(text);
        }
        return false;
    }
    WaitForProcessPumping(info.hProcess);
    DWORD code = 0;
    GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    // After a quit message the updater may still be running; its code is then STILL_ACTIVE (259),
    // which counts as success like every value but 1.
    return code != 1;
}

bool RunUpdaterOrWarn()
{
    bool started = LaunchUpdater();
    if (!started)
        ShowResMessage(IDS_UPDATER_FAILED);
    return started;
}
