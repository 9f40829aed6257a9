// Single instance and command hand-over (see singleinst.h).
#include "singleinst.h"

#include <wchar.h>

// Lets a later start find the process that came first and pass its command over.
// CheckSingleInstance creates or opens a named mapping: the creator writes its process id there
// and runs, while a later start reads that id and ActivateRunningInstance looks for a window to
// hand the command to or raise. The command goes through a second mapping that the sender closes
// once SendMessageW returns, so the receiver must call ReadHandedOverCommand while it handles the
// message.
SingleInstanceNames g_singleInstanceNames = {L"OstrelQuilletMap", L"URLCommandMap", L"OstrelQuilletURLCommandLock",
                                             L"TQMain"};

namespace {

// Ten UTF-16 characters, just enough for the largest DWORD, 4294967295, with no room for a
// terminating null.
const DWORD kInstanceBlockSize = 20;
const int kWindowTries = 5;
const DWORD kWindowRetryMs = 250;
// How long a sender waits for another sender's hand-over to finish.
const DWORD kCommandLockMs = 30000;

HANDLE g_instanceBlock;
void *g_instanceView;

// The size of the mapped view at `view` (whole pages).
SIZE_T ViewSize(const void *view)
{
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(view, &info, sizeof info))
        return 0;
    return info.RegionSize;
}

// The unsigned decimal number at the start of the instance block.
DWORD ReadProcessId(const void *view)
{
    wchar_t digits[kInstanceBlockSize / sizeof(wchar_t)];
    memcpy(digits, view, sizeof digits);
    unsigned long long id = 0;
    // Stops at the first non-digit or after ten characters, as a ten-digit id has no null behind
    // it. "4120" gives 4, 41, 412, 4120; a block still all zero gives 0.
    for (size_t i = 0; i < sizeof digits / sizeof digits[0] && digits[i] >= L'0' && digits[i] <= L'9'; ++i)
        id = id * 10 + (digits[i] - L'0');
    return (DWORD)id;
}

void WriteProcessId(void *view, DWORD id)
{
    wchar_t text[16];
    int length = swprintf(text, 16, L"%u", (unsigned)id);
    // The null is not copied: a new mapping starts zero-filled, so a shorter id already ends
    // there.
    memcpy(view, text, (size_t)length * sizeof(wchar_t));
}

// Writes the command block and sends the message, under the command lock.
void HandOver(HWND window, const std::wstring &text)
{
    size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, (DWORD)((UINT64)bytes >> 32),
                                      (DWORD)bytes, g_singleInstanceNames.commandBlock);
    if (!block)
        return;
    // Creating succeeds for an existing name too; only the last error tells the cases apart, so it
    // is read before another call changes it.
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    void *view = MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0);
    // A block left by someone else keeps its own size; a smaller one cannot
    // take the text.
    if (view && (!existed || ViewSize(view) >= bytes)) {
        memcpy(view, text.c_str(), bytes);
        // SendMessageW returns after the receiver has handled the message, so the view and the
        // handle stay open until then.
        SendMessageW(window, WM_URL_FROM_INSTANCE, 0, 0);
    }
    if (view)
        UnmapViewOfFile(view);
    CloseHandle(block);
}

} // namespace

int CheckSingleInstance(int multi, int urlCommand, int background, const wchar_t *commandLine)
{
    HANDLE block = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kInstanceBlockSize,
                                      g_singleInstanceNames.instanceBlock);
    if (!block)
        return 0;
    bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    void *view = MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0);
    if (!view) {
        CloseHandle(block);
        return 0;
    }
    // Kept open whichever way the start goes on, so a Multi instance also holds the block, with
    // the first one's id still in it.
    g_instanceBlock = block;
    g_instanceView = view;
    if (!existed) {
        WriteProcessId(view, GetCurrentProcessId());
        return 0;
    }
    DWORD running = ReadProcessId(view);
    if (multi)
        return 0;
    return ActivateRunningInstance(running, urlCommand, background, commandLine);
}

int ActivateRunningInstance(DWORD processId, int urlCommand, int background, const wchar_t *commandLine)
{
    if (processId == GetCurrentProcessId())
        return 1;
    HWND window = FindMainWindowOfProcess(processId);
    // One look came before the loop, so at most four sleeps of 250 ms follow, 1000 ms in all.
    for (int tries = 1; !window && tries < kWindowTries; ++tries) {
        Sleep(kWindowRetryMs);
        window = FindMainWindowOfProcess(processId);
    }
    if (!window)
        return 0;
    if (urlCommand) {
        SendUrlToRunningInstance(window, commandLine);
    } else if (!background) {
        SetForegroundWindow(window);
        if (IsIconic(window) || !IsWindowVisible(window))
            ShowWindow(window, SW_RESTORE);
    }
    return 1;
}

HWND FindMainWindowOfProcess(DWORD processId)
{
    HWND last = nullptr;
    for (HWND w = FindWindowExW(nullptr, nullptr, g_singleInstanceNames.mainWindowClass, nullptr); w;
         w = FindWindowExW(nullptr, w, g_singleInstanceNames.mainWindowClass, nullptr)) {
        if (!IsWindow(w))
            continue;
        last = w;
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == processId)
            return w;
    }
    // No window belongs to the process: any window of the class will do, so the caller's retries
    // go on only while there is none at all.
    return last;
}

void SendUrlToRunningInstance(HWND window, const wchar_t *text)
{
    std::wstring command = text ? text : L"";
    if (!command.empty() && command[0] == L'"') {
        command.erase(0, 1);
        if (!command.empty() && command.back() == L'"')
            command.pop_back();
    }
    HANDLE lock = CreateMutexW(nullptr, FALSE, g_singleInstanceNames.commandMutex);
    if (!lock)
        return;
    DWORD wait = WaitForSingleObject(lock, kCommandLockMs);
    // An abandoned mutex, whose owner ended without releasing it, still passes to this thread and
    // must be released like any other.
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
        HandOver(window, command);
        ReleaseMutex(lock);
    }
    CloseHandle(lock);
}

bool ReadHandedOverCommand(std::wstring *text)
{
    text->clear();
    HANDLE block = OpenFileMappingW(FILE_MAP_READ, FALSE, g_singleInstanceNames.commandBlock);
    if (!block)
        return false;
    const wchar_t *view = static_cast<const wchar_t *>(MapViewOfFile(block, FILE_MAP_READ, 0, 0, 0));
    if (view) {
        size_t limit = ViewSize(view) / sizeof(wchar_t);
        text->assign(view, wcsnlen(view, limit));
        UnmapViewOfFile(view);
    }
    CloseHandle(block);
    // Only the pointer's value is tested, as the view is already unmapped; a block that could not
    // be mapped gives false too.
    return view != nullptr;
}

void CloseSingleInstanceBlock()
{
    if (g_instanceView)
        UnmapViewOfFile(g_instanceView);
    if (g_instanceBlock)
        CloseHandle(g_instanceBlock);
    g_instanceView = nullptr;
    g_instanceBlock = nullptr;
}
