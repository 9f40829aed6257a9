// A stand-in for the client program in the single-instance test: it starts
// as the client does (command line, then the single-instance check) and,
// when it runs, shows a main window whose handler takes handed-over commands.
// The names it meets other instances by end in TQ_INSTANCE_NAMES; what
// happens goes as lines into the file TQ_INSTANCE_LOG:
//   "running <pid>"      this instance runs;
//   "url <pid> <text>"   the command this instance received.
// Exit code: 0 after running, 10 when the running instance took over.
#include <windows.h>

#include <stdio.h>

#include <string>

#include "program/cmdline.h"
#include "program/singleinst.h"
#include "winbench.h"

namespace {

std::wstring Environment(const wchar_t *name)
{
    wchar_t value[512];
    DWORD n = GetEnvironmentVariableW(name, value, 512);
    return n && n < 512 ? std::wstring(value, n) : std::wstring();
}

void Log(const std::wstring &line)
{
    std::wstring path = Environment(L"TQ_INSTANCE_LOG");
    std::string utf8(line.size() * 3 + 2, '\0');
    int n = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), (int)line.size(), &utf8[0], (int)utf8.size(), nullptr,
                                nullptr);
    utf8.resize(n);
    utf8 += '\n';
    FILE *f = _wfopen(path.c_str(), L"ab");
    if (!f)
        return;
    fwrite(utf8.data(), 1, utf8.size(), f);
    fclose(f);
}

std::wstring Pid()
{
    return std::to_wstring(GetCurrentProcessId());
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    switch (msg) {
    case WM_URL_FROM_INSTANCE: {
        std::wstring text;
        if (ReadHandedOverCommand(&text))
            Log(L"url " + Pid() + L" " + text);
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// The arguments after the program's name, as WinMain gets them.
std::wstring Arguments()
{
    const wchar_t *p = GetCommandLineW();
    if (*p == L'"') {
        for (++p; *p && *p != L'"'; ++p) {
        }
        if (*p)
            ++p;
    } else {
        while (*p && *p != L' ' && *p != L'\t')
            ++p;
    }
    while (*p == L' ' || *p == L'\t')
        ++p;
    return p;
}

} // namespace

int main()
{
    wb::Prepare();
    static std::wstring names[4];
    std::wstring suffix = Environment(L"TQ_INSTANCE_NAMES");
    names[0] = L"OstrelQuilletMap" + suffix;
    names[1] = L"URLCommandMap" + suffix;
    names[2] = L"OstrelQuilletURLCommandLock" + suffix;
    names[3] = L"TQMain" + suffix;
    g_singleInstanceNames = {names[0].c_str(), names[1].c_str(), names[2].c_str(), names[3].c_str()};

    std::wstring line = Arguments();
    StartOptions options;
    ParseCommandLine(line.empty() ? nullptr : &line, &options);
    if (CheckSingleInstance(options.multi, options.urlCommand, options.background, line.c_str())) {
        CloseSingleInstanceBlock();
        return 10;
    }

    WNDCLASSW wc = {};
    wc.lpfnWndProc = MainProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = g_singleInstanceNames.mainWindowClass;
    RegisterClassW(&wc);
    // Logged before the window exists, so a test that found the window
    // finds the line too.
    Log(L"running " + Pid());
    CreateWindowExW(0, wc.lpszClassName, L"stub", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 120, nullptr,
                    nullptr, wc.hInstance, nullptr);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    CloseSingleInstanceBlock();
    return 0;
}
