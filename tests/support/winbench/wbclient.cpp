// The bench's side of the client (see wbclient.h).
#include "wbclient.h"

#include <deque>

#include <shlobj.h>

#include "core/clientseams.h"
#include "util/clutilsoundplayer.h"
#include "tqatlwinbase.h"
#include "winbench.h"

namespace wb {

namespace {

// Replaces the system services the client reaches through `g_clientSeams` (clock, timers, sound,
// shell, menus, file and print dialogs) with fakes driven by a test, and loads resource libraries
// for it. `InstallClientSeams` puts the fakes in place and resets their state. A test then queues
// answers or moves the clock, runs client code and reads back what the fakes recorded. That state
// is in the file's globals, so it is shared by the whole process and lasts until the next install
// clears it. Time stands still unless `AdvanceClock` or `SetClock` changes it.
HMODULE g_resources;
std::wstring g_resourceCopy; // a copy made for chosen strings, deleted with it

const DWORD kStartTick = 1000000;
// The fake UTC time is this start plus the ticks passed since `kStartTick`, so `SetClock` sets
// both together.
ULONGLONG g_utc;     // FILETIME units of the clock's start
DWORD g_tick = kStartTick;
int g_localBias;
DWORD g_lastInput = kStartTick;
std::vector<TimerRecord> g_timers;
std::vector<int> g_random;
size_t g_randomNext;
// Filled by the client's sound player on its own thread as well.
std::vector<SoundRecord> g_sounds;
// Made on first use and never deleted, so the sound player's thread can still take it while the
// process's statics are being destroyed.
CRITICAL_SECTION *SoundsLock()
{
    static CRITICAL_SECTION *lock = [] {
        CRITICAL_SECTION *made = new CRITICAL_SECTION;
        InitializeCriticalSection(made);
        return made;
    }();
    return lock;
}
void RecordSound(const SoundRecord &record)
{
    EnterCriticalSection(SoundsLock());
    g_sounds.push_back(record);
    LeaveCriticalSection(SoundsLock());
}
// How long the bench waits for the sound player to play what it was given.
const DWORD kSoundPlayerWait = 10000;
bool g_soundPlays = true;
std::vector<ShellRecord> g_shell;
bool g_shellSucceeds = true;
std::vector<FileDialogRecord> g_fileDialogs;
// One queue serves open, save and folder dialogs alike, so answers must be queued in the order the
// dialogs will appear.
std::deque<std::wstring> g_fileAnswers;
std::vector<PopupRecord> g_popups;
std::vector<PrintDialogRecord> g_printDialogs;
std::deque<bool> g_printAnswers;
// Tells the metafile DCs made by `FakePrintDlg` from other DCs: only these are closed into a
// metafile on deletion.
std::vector<HDC> g_printDcs; // handed out and not yet deleted
std::vector<HENHMETAFILE> g_printed;

ULONGLONG FileTimeOf(const SYSTEMTIME &st)
{
    FILETIME ft;
    SystemTimeToFileTime(&st, &ft);
    return ((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
}

// FILETIME counts units of 100 ns, so a millisecond is 10000 of them and a minute 600000000. At
// tick 1001500 with no bias, 1500 ms have passed and 15000000 units are added to the start.
FILETIME Now(int biasMinutes)
{
    ULONGLONG t = g_utc + (ULONGLONG)(g_tick - kStartTick) * 10000 + (LONGLONG)biasMinutes * 600000000LL;
    FILETIME ft;
    ft.dwLowDateTime = (DWORD)t;
    ft.dwHighDateTime = (DWORD)(t >> 32);
    return ft;
}

// A `std::wstring` must not be built from a null pointer, and many of the recorded parameters may
// be null.
std::wstring Text(const wchar_t *s)
{
    return s ? s : L"";
}

// ---- the replacements ----

UINT_PTR WINAPI FakeSetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc)
{
    // The caller's id is ignored here and a fresh one is taken on each call, so a timer without a
    // window never replaces an earlier one.
    if (!hwnd) {
        // A timer without a window gets an id of its own, as the system's.
        static UINT_PTR next = 0x7000;
        id = next++;
    }
    // Window and id together name a timer. Setting it again changes its period and restarts its
    // wait instead of adding a second entry.
    for (TimerRecord &t : g_timers) {
        if (t.hwnd == hwnd && t.id == id) {
            t.ms = ms;
            t.proc = proc;
            t.due = g_tick + ms;
            return id;
        }
    }
    g_timers.push_back({hwnd, id, ms, proc, g_tick + ms});
    return hwnd ? 1 : id;
}

BOOL WINAPI FakeKillTimer(HWND hwnd, UINT_PTR id)
{
    for (size_t i = 0; i < g_timers.size(); i++) {
        if (g_timers[i].hwnd == hwnd && g_timers[i].id == id) {
            g_timers.erase(g_timers.begin() + (long)i);
            return TRUE;
        }
    }
    return FALSE;
}

DWORD WINAPI FakeTickCount()
{
    return g_tick;
}

void WINAPI FakeSystemTime(FILETIME *now)
{
    *now = Now(0);
}

void WINAPI FakeLocalTime(SYSTEMTIME *now)
{
    FILETIME ft = Now(g_localBias);
    FileTimeToSystemTime(&ft, now);
}

BOOL WINAPI FakeLastInput(LASTINPUTINFO *info)
{
    if (!info || info->cbSize != sizeof(LASTINPUTINFO))
        return FALSE;
    info->dwTime = g_lastInput;
    return TRUE;
}

int __cdecl FakeRandom()
{
    // The values repeat in a cycle: with 5 and 7 set, the calls give 5, 7, 5 and so on. With none
    // set each call gives 0.
    if (g_random.empty())
        return 0;
    int v = g_random[g_randomNext % g_random.size()];
    g_randomNext++;
    return v;
}

BOOL WINAPI FakePlaySound(LPCWSTR sound, HMODULE, DWORD flags)
{
    RecordSound({Text(sound), flags, false});
    return g_soundPlays ? TRUE : FALSE;
}

BOOL WINAPI FakeBeep(UINT type)
{
    RecordSound({L"", type, true});
    return TRUE;
}

BOOL WINAPI FakeShellExecuteEx(SHELLEXECUTEINFOW *info)
{
    // The launch is recorded before the outcome is chosen, so launches told to fail are listed
    // too.
    g_shell.push_back({Text(info->lpVerb), Text(info->lpFile), Text(info->lpParameters), Text(info->lpDirectory),
                       info->nShow, info->hwnd, info->fMask});
    info->hProcess = nullptr;
    // The shell reports success with a value above 32, hence 33; an error code such as
    // `SE_ERR_FNF` lies below that.
    info->hInstApp = (HINSTANCE)(INT_PTR)(g_shellSucceeds ? 33 : SE_ERR_FNF);
    if (!g_shellSucceeds)
        SetLastError(ERROR_FILE_NOT_FOUND);
    return g_shellSucceeds ? TRUE : FALSE;
}

// Shows no menu: it records the items and gets the chosen command from `MenuSeam`. The choice is
// returned with `TPM_RETURNCMD` and otherwise posted to the owner, with 0 meaning that nothing is
// posted.
BOOL WINAPI FakeTrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT *)
{
    // Sent before the items are read, so that the record holds the states the owner sets in its
    // handler.
    if (!(flags & TPM_NONOTIFY))
        SendMessageW(owner, WM_INITMENUPOPUP, (WPARAM)menu, 0);
    PopupRecord record = {flags, x, y, owner, {}, {}};
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        MENUITEMINFOW info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_STATE;
        GetMenuItemInfoW(menu, (UINT)i, TRUE, &info);
        record.ids.push_back(info.wID);
        record.states.push_back(info.fState);
    }
    g_popups.push_back(record);
    UINT chosen = MenuSeam(menu, x, y, owner);
    if (flags & TPM_RETURNCMD)
        return (BOOL)chosen;
    if (chosen)
        PostMessageW(owner, WM_COMMAND, chosen, 0);
    return TRUE;
}

HINSTANCE WINAPI FakeShellExecute(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory,
                                  INT show)
{
    g_shell.push_back({Text(verb), Text(file), Text(parameters), Text(directory), show, owner, 0});
    return (HINSTANCE)(INT_PTR)(g_shellSucceeds ? 33 : SE_ERR_FNF);
}

std::wstring NextFileAnswer()
{
    if (g_fileAnswers.empty())
        return L"";
    std::wstring a = g_fileAnswers.front();
    g_fileAnswers.pop_front();
    return a;
}

// Shared by the open and save fakes. The request is recorded first, so a cancelled dialog is
// listed as well. No queued answer, an empty one, or one that does not fit the caller's buffer
// with its terminator counts as cancel; the answer is used up in each case.
BOOL FileDialog(OPENFILENAMEW *ofn, bool save)
{
    FileDialogRecord r;
    r.save = save;
    r.folder = false;
    r.title = Text(ofn->lpstrTitle);
    // The filter is a run of terminated strings ended by an empty one. The pairs "Text" and
    // "*.txt" are recorded as "Text|*.txt".
    for (const wchar_t *f = ofn->lpstrFilter; f && *f; f += wcslen(f) + 1) {
        if (!r.filter.empty())
            r.filter += L"|";
        r.filter += f;
    }
    r.initialFile = Text(ofn->lpstrFile);
    r.flags = ofn->Flags;
    r.owner = ofn->hwndOwner;
    r.defaultExtension = Text(ofn->lpstrDefExt);
    r.maxFile = ofn->nMaxFile;
    g_fileDialogs.push_back(r);
    std::wstring answer = NextFileAnswer();
    if (answer.empty() || !ofn->lpstrFile || answer.size() + 1 > ofn->nMaxFile)
        return FALSE;
    wcscpy(ofn->lpstrFile, answer.c_str());
    // Both offsets are indexes into the full path: C:\a\b.txt gives 5 for the name and 7 for the
    // extension. A dot before the name belongs to a folder and gives 0, as does a name without a
    // dot.
    size_t slash = answer.find_last_of(L'\\');
    ofn->nFileOffset = (WORD)(slash == std::wstring::npos ? 0 : slash + 1);
    size_t dot = answer.find_last_of(L'.');
    ofn->nFileExtension = (WORD)(dot == std::wstring::npos || dot < ofn->nFileOffset ? 0 : dot + 1);
    return TRUE;
}

BOOL WINAPI FakeOpenFile(OPENFILENAMEW *ofn)
{
    return FileDialog(ofn, false);
}

BOOL WINAPI FakeSaveFile(OPENFILENAMEW *ofn)
{
    return FileDialog(ofn, true);
}

PIDLIST_ABSOLUTE WINAPI FakeBrowseFolder(BROWSEINFOW *info)
{
    FileDialogRecord r = {false, true, Text(info->lpszTitle), L"", L"", info->ulFlags, info->hwndOwner, L"", 0};
    g_fileDialogs.push_back(r);
    std::wstring answer = NextFileAnswer();
    // The item list is allocated for the caller, who frees it as with the real folder dialog.
    return answer.empty() ? nullptr : ILCreateFromPathW(answer.c_str());
}

// Each dialog takes one queued answer, and an empty queue means cancel. On confirmation the client
// gets the DC of an enhanced metafile in memory, so its drawing calls are kept as records instead
// of going to a printer.
BOOL WINAPI FakePrintDlg(PRINTDLGW *pd)
{
    g_printDialogs.push_back({pd->Flags, pd->hwndOwner});
    bool confirm = !g_printAnswers.empty() && g_printAnswers.front();
    if (!g_printAnswers.empty())
        g_printAnswers.pop_front();
    if (!confirm)
        return FALSE;
    pd->hDC = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    if (!pd->hDC)
        return FALSE;
    g_printDcs.push_back(pd->hDC);
    return TRUE;
}

BOOL WINAPI FakeDeletePrintDC(HDC dc)
{
    for (size_t i = 0; i < g_printDcs.size(); i++) {
        if (g_printDcs[i] != dc)
            continue;
        g_printDcs.erase(g_printDcs.begin() + i);
        // Closing ends the recording and turns the DC into a metafile handle, which `g_printed`
        // then owns.
        HENHMETAFILE emf = CloseEnhMetaFile(dc);
        if (emf)
            g_printed.push_back(emf);
        return emf != nullptr;
    }
    return DeleteDC(dc);
}

void ForgetPrints()
{
    for (HENHMETAFILE emf : g_printed)
        DeleteEnhMetaFile(emf);
    // A DC still open has no metafile to delete yet, so it is closed first and the resulting
    // handle deleted.
    for (HDC dc : g_printDcs)
        DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    g_printed.clear();
    g_printDcs.clear();
    g_printDialogs.clear();
    g_printAnswers.clear();
}

// Called once per metafile record; returning 1 keeps the enumeration going, also past records that
// are not wide text.
int CALLBACK CollectText(HDC, HANDLETABLE *, const ENHMETARECORD *record, int, LPARAM texts)
{
    if (record->iType != EMR_EXTTEXTOUTW)
        return 1;
    const EMREXTTEXTOUTW *t = reinterpret_cast<const EMREXTTEXTOUTW *>(record);
    // `offString` counts bytes from the start of the record. Text that would reach past the
    // record's own size is skipped, so nothing beyond it is read.
    if (t->emrtext.offString + (size_t)t->emrtext.nChars * sizeof(WCHAR) > record->nSize)
        return 1;
    const WCHAR *chars = reinterpret_cast<const WCHAR *>(reinterpret_cast<const BYTE *>(record) + t->emrtext.offString);
    reinterpret_cast<std::vector<MetafileText> *>(texts)->push_back(
        {(int)t->emrtext.ptlReference.x, (int)t->emrtext.ptlReference.y, std::wstring(chars, t->emrtext.nChars)});
    return 1;
}

// The test program's folder with a trailing backslash.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // A result of `MAX_PATH` means the path was cut off. It is then treated as empty, and so is
    // the folder.
    std::wstring full(path, n < MAX_PATH ? n : 0);
    return full.substr(0, full.find_last_of(L"\\/") + 1);
}

HMODULE LoadDataLibrary(const std::wstring &path)
{
    return LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

// Returning FALSE stops the enumeration, so the first language found is kept.
BOOL CALLBACK FirstLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR found)
{
    *(WORD *)found = language;
    return FALSE;
}

BOOL CALLBACK FirstStringBlock(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR found)
{
    EnumResourceLanguagesW(module, type, name, FirstLanguage, found);
    return FALSE;
}

// Copies `from` to `to` and writes the string-table blocks that hold the
// chosen strings again: each block keeps the library's other strings and
// its language (that of the library's strings, English where it has none).
bool CopyWithStrings(const std::wstring &from, const std::wstring &to, const std::map<UINT, std::wstring> &strings)
{
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE))
        return false;
    HMODULE original = LoadDataLibrary(from);
    if (!original)
        return false;
    WORD language = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    EnumResourceNamesW(original, RT_STRING, FirstStringBlock, (LONG_PTR)&language);
    std::map<UINT, std::vector<std::wstring>> blocks; // block number: its sixteen strings
    for (const auto &s : strings) {
        // A block holds sixteen consecutive ids and blocks count from 1. Id 100 is in block 7 at
        // index 4, and back again (7 - 1) * 16 + 4 is 100.
        UINT block = s.first / 16 + 1;
        if (!blocks.count(block)) {
            std::vector<std::wstring> texts(16);
            for (UINT i = 0; i < 16; i++) {
                const wchar_t *text = nullptr;
                // With a buffer size of 0, `LoadStringW` stores a pointer to the text inside the
                // loaded library and returns its length. That text need not be terminated, so it
                // is copied by count, and before the library is freed.
                int n = LoadStringW(original, (block - 1) * 16 + i, (LPWSTR)&text, 0);
                if (n > 0 && text)
                    texts[i].assign(text, (size_t)n);
            }
            blocks[block] = texts;
        }
        blocks[block][s.first % 16] = s.second;
    }
    FreeLibrary(original);
    HANDLE update = BeginUpdateResourceW(to.c_str(), FALSE);
    if (!update)
        return false;
    bool ok = true;
    for (const auto &b : blocks) {
        // Sixteen counted texts, without terminators.
        std::vector<WCHAR> data;
        for (const std::wstring &text : b.second) {
            // The length goes in front of each text, and an empty string still needs its 0: the
            // reader finds a string by stepping over the counts before it.
            data.push_back((WCHAR)text.size());
            data.insert(data.end(), text.begin(), text.end());
        }
        ok = ok && UpdateResourceW(update, RT_STRING, MAKEINTRESOURCEW(b.first), language, data.data(),
                                   (DWORD)(data.size() * sizeof(WCHAR)));
    }
    // A failed block discards the whole update, and the result is false even if discarding
    // succeeds.
    return EndUpdateResourceW(update, ok ? FALSE : TRUE) && ok;
}

// A timer's procedure takes precedence over its window, which gets `WM_TIMER` only when there is
// no procedure.
void Deliver(const TimerRecord &t)
{
    if (t.proc)
        t.proc(t.hwnd, WM_TIMER, t.id, g_tick);
    else if (t.hwnd)
        SendMessageW(t.hwnd, WM_TIMER, t.id, 0);
}

} // namespace

HMODULE UseResourceLibrary(const wchar_t *fileName)
{
    DropResourceLibrary();
    g_resources = LoadDataLibrary(ProgramFolder() + fileName);
    if (g_resources)
        tqatl::SetResourceInstance(g_resources);
    return g_resources;
}

HMODULE UseResourceLibrary(const wchar_t *fileName, const std::map<UINT, std::wstring> &strings)
{
    DropResourceLibrary();
    // The program folder is shared by the test programs of every desktop,
    // each desktop a Wine prefix of its own whose process ids repeat those
    // of the others: the copy's name is made unique by a GUID.
    GUID unique;
    wchar_t name[40] = L"";
    if (FAILED(CoCreateGuid(&unique)) || !StringFromGUID2(unique, name, 40))
        return nullptr;
    std::wstring copy = ProgramFolder() + L"strings-" + name + L"-" + fileName;
    if (!CopyWithStrings(ProgramFolder() + fileName, copy, strings)) {
        // The caller's message tells why the copy failed.
        const DWORD error = GetLastError();
        // The copy may already exist when a later step fails, and `g_resourceCopy` does not name
        // it yet, so it is deleted here.
        DeleteFileW(copy.c_str());
        SetLastError(error);
        return nullptr;
    }
    g_resourceCopy = copy;
    g_resources = LoadDataLibrary(copy);
    if (g_resources)
        tqatl::SetResourceInstance(g_resources);
    return g_resources;
}

void DropResourceLibrary()
{
    // The order matters: the client's resource instance is reset before the library is freed, and
    // the copy is deleted only after that, since Windows does not delete a file that is still
    // mapped as an image.
    tqatl::SetResourceInstance(nullptr);
    if (g_resources)
        FreeLibrary(g_resources);
    g_resources = nullptr;
    if (!g_resourceCopy.empty())
        DeleteFileW(g_resourceCopy.c_str());
    g_resourceCopy.clear();
}

void InstallClientSeams()
{
    // A sound still on its way is not recorded after the records are cleared.
    WaitSoundPlayerIdle(kSoundPlayerWait);
    g_clientSeams.playSound = FakePlaySound;
    g_clientSeams.messageBeep = FakeBeep;
    g_clientSeams.shellExecuteEx = FakeShellExecuteEx;
    g_clientSeams.shellExecute = FakeShellExecute;
    g_clientSeams.getSaveFileName = FakeSaveFile;
    g_clientSeams.getOpenFileName = FakeOpenFile;
    g_clientSeams.browseForFolder = FakeBrowseFolder;
    g_clientSeams.setTimer = FakeSetTimer;
    g_clientSeams.killTimer = FakeKillTimer;
    g_clientSeams.getTickCount = FakeTickCount;
    g_clientSeams.getSystemTimeAsFileTime = FakeSystemTime;
    g_clientSeams.getLocalTime = FakeLocalTime;
    g_clientSeams.getLastInputInfo = FakeLastInput;
    g_clientSeams.random = FakeRandom;
    g_clientSeams.trackPopupMenu = FakeTrackPopupMenu;
    g_clientSeams.printDlg = FakePrintDlg;
    g_clientSeams.deletePrintDC = FakeDeletePrintDC;
    ForgetPrints();
    // The third field is the day of the week, so this is Wednesday, 13 March 2024, 12:00 UTC.
    SYSTEMTIME start = {2024, 3, 3, 13, 12, 0, 0, 0};
    SetClock(start);
    g_localBias = 0;
    g_lastInput = kStartTick;
    g_timers.clear();
    g_random.clear();
    g_randomNext = 0;
    g_sounds.clear();
    g_soundPlays = true;
    g_shell.clear();
    g_shellSucceeds = true;
    g_fileDialogs.clear();
    g_fileAnswers.clear();
    g_popups.clear();
}

void RestoreClientSeams()
{
    ResetClientSeams();
    ForgetPrints();
}

// Also puts the tick back to `kStartTick`. Timers already set keep their due ticks.
void SetClock(const SYSTEMTIME &utc)
{
    g_utc = FileTimeOf(utc);
    g_tick = kStartTick;
}

// Minutes added to UTC for the local time: with 60, 12:00 UTC reads as 13:00.
void SetLocalBias(int minutes)
{
    g_localBias = minutes;
}

DWORD Tick()
{
    return g_tick;
}

const std::vector<TimerRecord> &Timers()
{
    return g_timers;
}

bool HasTimer(HWND hwnd, UINT_PTR id)
{
    for (const TimerRecord &t : g_timers)
        if (t.hwnd == hwnd && t.id == id)
            return true;
    return false;
}

// Fires the timer at once, whatever its due tick, and moves neither the clock nor the due tick.
// False means no such timer is set.
bool FireTimer(HWND hwnd, UINT_PTR id)
{
    for (const TimerRecord &t : g_timers) {
        if (t.hwnd == hwnd && t.id == id) {
            // The handler may set or kill timers and so move the table's entries, which makes a
            // reference into it unusable during delivery.
            TimerRecord copy = t;
            Deliver(copy);
            return true;
        }
    }
    return false;
}

// Steps from one due timer to the next, so each handler sees the tick it was due at. From tick
// 1000000, advancing 1000 ms with a 400 ms timer fires it at 1000400 and 1000800, and the clock
// ends at 1001000.
void AdvanceClock(DWORD ms)
{
    DWORD end = g_tick + ms;
    for (;;) {
        // The timer due first (within the step) fires; a handler may set or
        // kill timers, so the table is read again each time.
        const TimerRecord *next = nullptr;
        // Ticks are compared by their signed difference, which stays right when the 32-bit count
        // wraps. Of timers due at the same tick, the one earlier in the table fires first.
        for (const TimerRecord &t : g_timers)
            if ((LONG)(t.due - end) <= 0 && (!next || (LONG)(t.due - next->due) < 0))
                next = &t;
        if (!next)
            break;
        TimerRecord fired = *next;
        // A timer already overdue fires at the current tick; the clock is never set back for it.
        if ((LONG)(fired.due - g_tick) > 0)
            g_tick = fired.due;
        // The next due tick is set before delivery, so a handler that kills the timer or sets it
        // anew has the last word. A period of 0 counts as 1 ms, as the loop would otherwise never
        // get past this timer.
        for (TimerRecord &t : g_timers)
            if (t.hwnd == fired.hwnd && t.id == fired.id)
                t.due = g_tick + (t.ms ? t.ms : 1);
        Deliver(fired);
    }
    g_tick = end;
}

void SetLastInputTick(DWORD tick)
{
    g_lastInput = tick;
}

void SetRandomValues(const std::vector<int> &values)
{
    g_random = values;
    g_randomNext = 0;
}

// Waits for the sound player first, up to `kSoundPlayerWait` ms, because it records from its own
// thread. The reference is to the live list, which the next install clears.
const std::vector<SoundRecord> &Sounds()
{
    WaitSoundPlayerIdle(kSoundPlayerWait);
    return g_sounds;
}

const std::vector<ShellRecord> &ShellLaunches()
{
    return g_shell;
}

const std::vector<PopupRecord> &PopupMenus()
{
    return g_popups;
}

void SetSoundPlays(bool plays)
{
    g_soundPlays = plays;
}

void SetShellSucceeds(bool succeeds)
{
    g_shellSucceeds = succeeds;
}

const std::vector<FileDialogRecord> &FileDialogs()
{
    return g_fileDialogs;
}

void AnswerFileDialog(const std::wstring &path)
{
    g_fileAnswers.push_back(path);
}

const std::vector<PrintDialogRecord> &PrintDialogs()
{
    return g_printDialogs;
}

void AnswerPrintDialog(bool confirm)
{
    g_printAnswers.push_back(confirm);
}

// The handles stay owned by the bench and become invalid when the seams are installed again or
// restored.
const std::vector<HENHMETAFILE> &PrintedMetafiles()
{
    return g_printed;
}

std::vector<MetafileText> MetafileTexts(HENHMETAFILE emf)
{
    std::vector<MetafileText> texts;
    // No DC is given because the records are only read, not drawn.
    EnumEnhMetaFile(nullptr, emf, CollectText, &texts, nullptr);
    return texts;
}

} // namespace wb
