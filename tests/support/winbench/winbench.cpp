// The windowed test bench (see winbench.h).
#include "winbench.h"

#include <string.h>

#include <algorithm>
#include <map>
#include <set>

namespace wb {

// Acts only under Wine, told by an export that Windows' own ntdll lacks; elsewhere the registry
// stays untouched. The setting is for Wine's X11 driver, which reads it as it loads, so this
// belongs before the first window.
void Prepare()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version")) return;
    HKEY key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\X11 Driver", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(key, L"Managed", 0, REG_SZ, (const BYTE *)L"N", 2 * sizeof(wchar_t));
    RegCloseKey(key);
}

// ---- host window ----------------------------------------------------------

static const wchar_t kHostClass[] = L"WinBenchHost";

// Hands itself to CreateWindowExW as the creation parameter, from which Proc ties the window to
// this object. The closing Pump lets the first activation and paint messages pass before a test
// begins.
Host::Host(int width, int height, const wchar_t *title)
{
    static bool registered = false;
    HINSTANCE inst = GetModuleHandleW(nullptr);
    if (!registered) {
        WNDCLASSW wc;
        memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = Proc;
        wc.hInstance = inst;
        wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
        wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
        wc.lpszClassName = kHostClass;
        RegisterClassW(&wc);
        registered = true;
    }
    // width and height are the outer size, so the client area is smaller by the border.
    hwnd_ = CreateWindowExW(0, kHostClass, title, WS_POPUP | WS_BORDER | WS_CLIPCHILDREN, 40, 40, width, height,
                            nullptr, nullptr, inst, this);
    ShowWindow(hwnd_, SW_SHOW);
    UpdateWindow(hwnd_);
    Pump();
}

// The link to this object is cut before the window goes, so messages sent during destruction get
// default handling and do not reach the callbacks or the notices. The IsWindow check allows for a
// window that was already destroyed.
Host::~Host()
{
    if (hwnd_ && IsWindow(hwnd_)) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    Pump();
}

// Gives the codes in the order they were recorded; a null window selects the notices of every
// sender.
std::vector<int> Host::codes(HWND from) const
{
    std::vector<int> out;
    for (const Notice &n : notices)
        if (!from || n.from == from) out.push_back(n.code);
    return out;
}

// Notifications go to onNotify and are recorded; other messages are offered to onMessage, whose
// true return means handled, with the answer in result. Messages that come before WM_NCCREATE find
// no Host and get default handling.
LRESULT CALLBACK Host::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_NCCREATE) {
        CREATESTRUCTW *cs = (CREATESTRUCTW *)lp;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, (LONG_PTR)cs->lpCreateParams);
    }
    Host *h = (Host *)GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    if (h) {
        LRESULT result = 0;
        if (msg == WM_NOTIFY && lp) {
            NMHDR *hdr = (NMHDR *)lp;
            // The handler runs before the notice is recorded. The copy therefore shows what the
            // handler changed in the structure, and a notification raised inside the handler is
            // listed ahead of the one that caused it.
            if (h->onNotify) result = h->onNotify(hdr);
            Notice n;
            n.from = hdr->hwndFrom;
            n.id = hdr->idFrom;
            n.code = (int)hdr->code;
            const unsigned char *p = (const unsigned char *)lp;
            // Copies recordSize bytes whatever the code is, so recordSize must not exceed the
            // smallest structure the children send. Pointers inside are copied as pointers, and
            // what they point to may be gone later.
            n.record.assign(p, p + h->recordSize);
            h->notices.push_back(n);
            return result;
        }
        if (h->onMessage && h->onMessage(msg, wp, lp, &result)) return result;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// ---- pumping and input ------------------------------------------------------

void Pump()
{
    MSG m;
    // Runs until the thread's queue is empty. WM_QUIT is removed like any other message and does
    // not end the loop.
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
    }
}

// The predicate is tested after each pumping, at least once even with a timeout of 0, and never
// while messages are being dispatched by this loop.
bool PumpUntil(const std::function<bool()> &pred, DWORD timeoutMs)
{
    DWORD start = GetTickCount();
    for (;;) {
        Pump();
        if (pred()) return true;
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // is 0x20, or 32 ms.
        if (GetTickCount() - start > timeoutMs) return false;
        // Sleeps until a message arrives, but at most 10 ms, so that a condition changed without
        // any message is noticed too.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// The messages are sent, not queued, so the window has handled both when this returns. x and y are
// client coordinates; the real pointer and the system's button state do not change.
void Click(HWND hwnd, int x, int y)
{
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// A window that passes the release on to DefWindowProc gets its WM_CONTEXTMENU from there.
void RightClick(HWND hwnd, int x, int y)
{
    SendMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(x, y));
    SendMessageW(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(x, y));
}

void DoubleClick(HWND hwnd, int x, int y)
{
    // The order the system delivers for a double click on a CS_DBLCLKS class.
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
}

// Sent messages bypass TranslateMessage, so no WM_CHAR follows; text needs Char. The state
// GetKeyState reports is not changed either.
void Key(HWND hwnd, UINT vk)
{
    SendMessageW(hwnd, WM_KEYDOWN, vk, 1);
    // Repeat count 1, with bit 30 (the key was down) and bit 31 (it is being released) set, as in
    // a real key release.
    SendMessageW(hwnd, WM_KEYUP, vk, 0xC0000001);
}

void Char(HWND hwnd, wchar_t ch)
{
    SendMessageW(hwnd, WM_CHAR, ch, 1);
}

// ---- message boxes and dialogs ------------------------------------------------

static HHOOK s_cbt;
// Command posted to each box, and to other dialogs while no dialog handler is set.
static int s_boxAnswer = IDOK;
static std::vector<BoxRecord> s_boxes;
// Dialogs already recorded and answered. A dialog can be activated many times, but only the first
// activation counts.
static std::set<HWND> s_seen;
static std::function<int(HWND)> s_dialogHandler;
static std::function<void(HWND)> s_boxCallback;
static const UINT kRunHandler = WM_APP + 1;

// A message-only window of the bench: the dialog handler runs from its
// procedure, reached through the dialog's own message loop.
static LRESULT CALLBACK AgentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == kRunHandler) {
        HWND dialog = (HWND)wp;
        // The request was posted, so the dialog may have closed in the meantime.
        if (IsWindow(dialog) && s_dialogHandler) {
            int command = s_dialogHandler(dialog);
            // A handler that returns 0 leaves the dialog open, and one that closed the dialog
            // itself needs no command; otherwise the command arrives like a button click.
            if (command && IsWindow(dialog))
                PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(command, BN_CLICKED), 0);
        }
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

// Made on first use, by the thread the hook runs in, and kept from then on. A window's messages
// are handled by the thread that made it, so the handler runs in the dialog's own thread.
static HWND Agent()
{
    static HWND agent;
    if (!agent) {
        WNDCLASSW wc;
        memset(&wc, 0, sizeof wc);
        wc.lpfnWndProc = AgentProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"WinBenchAgent";
        RegisterClassW(&wc);
        agent = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                                nullptr);
    }
    return agent;
}

// A message box: a dialog of the message text (static 0xFFFF), an icon and
// the standard buttons, nothing else.
static bool IsMessageBox(HWND w)
{
    if (!GetDlgItem(w, 0xFFFF)) return false;
    // One child of another class, or a button with an id outside IDOK to IDCONTINUE, makes it an
    // ordinary dialog that goes to the dialog handler.
    for (HWND c = GetWindow(w, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        wchar_t cls[16] = L"";
        GetClassNameW(c, cls, 16);
        int id = GetDlgCtrlID(c);
        bool button = _wcsicmp(cls, L"Button") == 0 && id >= IDOK && id <= IDCONTINUE;
        if (!button && _wcsicmp(cls, L"Static") != 0) return false;
    }
    return true;
}

// Reads the button's own style bit, because IsWindowVisible would also require the box around it
// to be visible already.
static bool ButtonShown(HWND box, int id)
{
    HWND b = GetDlgItem(box, id);
    return b && (GetWindowLongPtrW(b, GWL_STYLE) & WS_VISIBLE);
}

// The type flags of a message box as its window shows them: the buttons,
// the help button and the icon. (Wine's boxes do not show the default
// button, MB_TOPMOST or the reading order at activation.)
static UINT BoxFlags(HWND box)
{
    // The first set whose buttons are all shown wins, so larger sets stand before the sets they
    // contain: a Yes/No/Cancel box would also match MB_YESNO. When nothing matches the type stays
    // 0, which equals MB_OK.
    static const struct {
        UINT type;
        std::vector<int> buttons;
    } kinds[] = {
        {MB_CANCELTRYCONTINUE, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}},
        {MB_YESNO, {IDYES, IDNO}},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}},
        {MB_OKCANCEL, {IDOK, IDCANCEL}},
        {MB_OK, {IDOK}},
    };
    UINT flags = 0;
    for (const auto &k : kinds) {
        bool all = true;
        for (int id : k.buttons) all = all && ButtonShown(box, id);
        if (all) {
            flags = k.type;
            break;
        }
    }
    if (ButtonShown(box, IDHELP)) flags |= MB_HELP;
    static const struct {
        LPCWSTR icon;
        UINT flag;
    } icons[] = {{IDI_HAND, MB_ICONHAND}, {IDI_QUESTION, MB_ICONQUESTION}, {IDI_EXCLAMATION, MB_ICONEXCLAMATION},
                 {IDI_ASTERISK, MB_ICONASTERISK}};
    for (HWND c = GetWindow(box, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if ((GetWindowLongPtrW(c, GWL_STYLE) & SS_TYPEMASK) != SS_ICON) continue;
        // The system's icons are shared, so loading one again gives the same handle and comparing
        // handles is enough to recognise it.
        HICON shown = (HICON)SendMessageW(c, STM_GETICON, 0, 0);
        for (const auto &i : icons)
            if (shown && shown == LoadIconW(nullptr, i.icon)) flags |= i.flag;
    }
    return flags;
}

// The program's own calls of MessageBoxW go through a recorder (its import
// is redirected), so that a box's flags are known exactly; the stack holds
// the flags of the boxes being shown.
typedef int(WINAPI *MessageBoxFn)(HWND, LPCWSTR, LPCWSTR, UINT);
// Null until the import is redirected. AnswerBoxes tests it so as to redirect only once; a second
// time would store the recorder as the original and make it call itself.
static MessageBoxFn s_realMessageBox;
static std::vector<UINT> s_callFlags;

static int WINAPI RecordingMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT flags)
{
    // Pushed before the real call because the box is activated, and recorded by CbtProc, inside
    // that call. If a second box opens meanwhile, its flags lie on top until it closes.
    s_callFlags.push_back(flags);
    int r = s_realMessageBox(owner, text, caption, flags);
    s_callFlags.pop_back();
    return r;
}

// Points the program's import of `function` from `dll` at `replacement`;
// the original goes to *original. False when the program does not import
// it.
static bool RedirectImport(const char *dll, const char *function, void *replacement, void **original)
{
    BYTE *base = (BYTE *)GetModuleHandleW(nullptr);
    IMAGE_NT_HEADERS *nt = (IMAGE_NT_HEADERS *)(base + ((IMAGE_DOS_HEADER *)base)->e_lfanew);
    IMAGE_DATA_DIRECTORY dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!dir.VirtualAddress) return false;
    for (IMAGE_IMPORT_DESCRIPTOR *d = (IMAGE_IMPORT_DESCRIPTOR *)(base + dir.VirtualAddress); d->Name; d++) {
        // The search needs the original thunks, since the loader has overwritten the other list
        // with addresses and only these still lead to the names.
        if (_stricmp((const char *)(base + d->Name), dll) != 0 || !d->OriginalFirstThunk) continue;
        IMAGE_THUNK_DATA *names = (IMAGE_THUNK_DATA *)(base + d->OriginalFirstThunk);
        IMAGE_THUNK_DATA *slots = (IMAGE_THUNK_DATA *)(base + d->FirstThunk);
        // The two lists run in parallel: the slot at the same position as a name holds that
        // function's address. A zero entry ends them.
        for (; names->u1.AddressOfData; names++, slots++) {
            // An import by ordinal has no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            IMAGE_IMPORT_BY_NAME *byName = (IMAGE_IMPORT_BY_NAME *)(base + names->u1.AddressOfData);
            if (strcmp((const char *)byName->Name, function) != 0) continue;
            DWORD old;
            // The slots may lie in read-only memory, so the page is made writable for the one
            // store and then gets its old protection back.
            if (!VirtualProtect(&slots->u1.Function, sizeof(void *), PAGE_READWRITE, &old)) return false;
            *original = (void *)slots->u1.Function;
            slots->u1.Function = (ULONG_PTR)replacement;
            VirtualProtect(&slots->u1.Function, sizeof(void *), old, &old);
            return true;
        }
    }
    return false;
}

// Runs inside the activation of a window. A dialog's first activation is recorded, then either the
// dialog handler is scheduled or the answer is posted; both wait in the queue until the dialog's
// message loop fetches them.
static LRESULT CALLBACK CbtProc(int code, WPARAM wp, LPARAM lp)
{
    // Window handles are reused, so a forgotten entry could make a later dialog with the same
    // handle go unrecorded and unanswered.
    if (code == HCBT_DESTROYWND) s_seen.erase((HWND)wp);
    if (code == HCBT_ACTIVATE) {
        HWND w = (HWND)wp;
        wchar_t cls[32] = L"";
        GetClassNameW(w, cls, 32);
        // Only this thread's own boxes: under Wine the hook also hears of
        // other programs' windows becoming active, which are not ours to
        // record or answer.
        bool own = GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId();
        if (own && wcscmp(cls, L"#32770") == 0 && s_seen.insert(w).second) {
            BoxRecord r;
            wchar_t buf[1024];
            GetWindowTextW(w, buf, 1024);
            r.caption = buf;
            r.owner = GetWindow(w, GW_OWNER);
            // The hook is called before the activation takes effect, so this tells which window
            // was in front as the box came up.
            r.foreground = GetForegroundWindow();
            r.messageBox = IsMessageBox(w);
            if (r.messageBox) {
                HWND text = GetDlgItem(w, 0xFFFF);
                buf[0] = 0;
                if (text) GetWindowTextW(text, buf, 1024);
                r.text = buf;
                // Without a recorded call, as for a box shown from within a library, the flags are
                // read off the window itself.
                r.flags = s_callFlags.empty() ? BoxFlags(w) : s_callFlags.back();
            }
            s_boxes.push_back(r);
            if (!r.messageBox && s_dialogHandler) {
                // Posted rather than called, so the handler does not run in the middle of the
                // activation.
                PostMessageW(Agent(), kRunHandler, (WPARAM)w, 0);
            } else {
                // Called directly, with the box still open: the answer is posted only afterwards,
                // so the callback can inspect or capture the box.
                if (r.messageBox && s_boxCallback) s_boxCallback(w);
                PostMessageW(w, WM_COMMAND, MAKEWPARAM(s_boxAnswer, BN_CLICKED), 0);
            }
        }
    }
    // A nonzero return would forbid the activation, so the decision is left to the next hook.
    return CallNextHookEx(s_cbt, code, wp, lp);
}

// Can be called again just to change the answer. The hook covers the calling thread only, so call
// it from the thread that shows the boxes.
void AnswerBoxes(int command)
{
    s_boxAnswer = command;
    if (!s_realMessageBox)
        RedirectImport("user32.dll", "MessageBoxW", (void *)&RecordingMessageBox, (void **)&s_realMessageBox);
    if (!s_cbt) s_cbt = SetWindowsHookExW(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
}

// Removes only the hook. The records, the answer and the handlers stay, and so does the redirected
// import, which simply passes calls through. Boxes shown from now on wait for a real answer.
void StopAnsweringBoxes()
{
    if (s_cbt) UnhookWindowsHookEx(s_cbt);
    s_cbt = nullptr;
}

// Refers to the live list: a further box or ClearBoxes invalidates references to its elements.
const std::vector<BoxRecord> &Boxes()
{
    return s_boxes;
}

void ClearBoxes()
{
    s_boxes.clear();
}

// An empty handler puts dialogs back to the common answer given to AnswerBoxes.
void SetDialogHandler(std::function<int(HWND dialog)> handler)
{
    s_dialogHandler = std::move(handler);
}

void SetBoxCallback(std::function<void(HWND box)> callback)
{
    s_boxCallback = std::move(callback);
}

// ---- popup menus ------------------------------------------------------------

static UINT s_menuAnswer;
static std::vector<std::vector<std::wstring>> s_menus;

// Shows nothing: it notes the item texts and returns the preset command at once, without checking
// that the menu holds it. Separators give empty texts, a submenu gives only its own caption, and
// texts are cut at 255 characters.
UINT MenuSeam(HMENU menu, int x, int y, HWND owner)
{
    std::vector<std::wstring> items;
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; i++) {
        wchar_t buf[256] = L"";
        GetMenuStringW(menu, (UINT)i, buf, 256, MF_BYPOSITION);
        items.push_back(buf);
    }
    s_menus.push_back(items);
    return s_menuAnswer;
}

void SetMenuAnswer(UINT command)
{
    s_menuAnswer = command;
}

const std::vector<std::vector<std::wstring>> &MenusSeen()
{
    return s_menus;
}

// ---- registry and locale ------------------------------------------------------

static HKEY s_userKey;
// Kept so that RestoreCurrentUser can delete the key once the override is lifted.
static std::wstring s_userKeyName;

bool OverrideCurrentUser(const wchar_t *name)
{
    // With an earlier override still in force, HKEY_CURRENT_USER would mean that bench key and the
    // new one would be created inside it.
    RestoreCurrentUser();
    s_userKeyName = std::wstring(L"Software\\WinBench\\") + name;
    // Clears what a run that ended without restoring may have left, so each test starts with an
    // empty key.
    RegDeleteTreeW(HKEY_CURRENT_USER, s_userKeyName.c_str());
    if (RegCreateKeyExW(HKEY_CURRENT_USER, s_userKeyName.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &s_userKey,
                        nullptr) != ERROR_SUCCESS)
        return false;
    return RegOverridePredefKey(HKEY_CURRENT_USER, s_userKey) == ERROR_SUCCESS;
}

void RestoreCurrentUser()
{
    if (!s_userKey) return;
    // The override must go first: while it holds, the path deleted below would be looked up inside
    // the bench's key and the real one would remain.
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegCloseKey(s_userKey);
    s_userKey = nullptr;
    RegDeleteTreeW(HKEY_CURRENT_USER, s_userKeyName.c_str());
}

// Applies to the calling thread only.
void PinLocale(LCID lcid)
{
    SetThreadLocale(lcid);
}

// ---- fonts ----------------------------------------------------------------------

static int CALLBACK FirstTrueType(const LOGFONTW *lf, const TEXTMETRICW *, DWORD type, LPARAM out)
{
    // Returning 1 continues the enumeration and 0 ends it at the first match. Names beginning with
    // @ are the variants for vertical writing.
    if (!(type & TRUETYPE_FONTTYPE) || lf->lfFaceName[0] == L'@') return 1;
    *(std::wstring *)out = lf->lfFaceName;
    return 0;
}

// Which face comes first depends on the system, so tests should not expect a certain name. The
// result is empty when there is no TrueType font.
std::wstring InstalledFace()
{
    std::wstring face;
    HDC dc = GetDC(nullptr);
    LOGFONTW lf;
    memset(&lf, 0, sizeof lf);
    lf.lfCharSet = DEFAULT_CHARSET;
    EnumFontFamiliesExW(dc, &lf, FirstTrueType, (LPARAM)&face, 0);
    ReleaseDC(nullptr, dc);
    return face;
}

// ---- screenshots ----------------------------------------------------------------

std::string ScreenshotDir()
{
    char buf[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("WINBENCH_SCREENSHOTS", buf, MAX_PATH);
    std::string dir;
    // A length of MAX_PATH or more means the value did not fit and buf does not hold it; that case
    // falls back to the program's folder, as an unset variable does.
    if (n > 0 && n < MAX_PATH) {
        dir = buf;
    } else {
        n = GetModuleFileNameA(nullptr, buf, MAX_PATH);
        dir = std::string(buf, n);
        size_t slash = dir.find_last_of("\\/");
        dir = (slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) + "\\screenshots";
    }
    // The folder and any missing folder above it.
    for (size_t i = dir.find_first_of("\\/", 3); i != std::string::npos; i = dir.find_first_of("\\/", i + 1))
        CreateDirectoryA(dir.substr(0, i).c_str(), nullptr);
    // The loop begins at index 3, past a root such as C:\, so for C:\out\shots it makes C:\out and
    // this call makes the last folder. Calls for folders that exist fail, and that is ignored.
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

// The position is not checked and must lie inside the picture. With a width of 100, the point (5,
// 2) is pixel 205 and starts at byte 615.
COLORREF Image::At(int x, int y) const
{
    const unsigned char *p = &rgb[((size_t)y * width + x) * 3];
    return RGB(p[0], p[1], p[2]);
}

size_t Image::Colours() const
{
    std::set<COLORREF> seen;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) seen.insert(RGB(rgb[i], rgb[i + 1], rgb[i + 2]));
    return seen.size();
}

// Compares exactly, so near shades do not count, and colour must be a plain RGB() value with a
// zero top byte.
size_t Image::Count(COLORREF colour) const
{
    size_t n = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        if (RGB(rgb[i], rgb[i + 1], rgb[i + 2]) == colour) n++;
    return n;
}

// Takes the commonest colour as background and returns the share of all other pixels: with 90 of
// 100 pixels white the result is 0.1. One plain colour, or an empty picture, gives 0.
double Image::PaintedShare() const
{
    std::map<COLORREF, size_t> counts;
    size_t most = 0, pixels = rgb.size() / 3;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) most = std::max(most, ++counts[RGB(rgb[i], rgb[i + 1], rgb[i + 2])]);
    return pixels ? 1.0 - (double)most / (double)pixels : 0.0;
}

bool SavePng(const Image &image, const std::string &path)
{
    return WritePng(path, image.width, image.height, image.rgb.data());
}

// Paints a w x h picture into a 32-bit memory bitmap compatible with `ref`
// (the screen for none) through paint(memoryDc).
template <class Paint> static Image PaintImage(HDC ref, int w, int h, Paint paint)
{
    Image image;
    // An empty size or a failed bitmap returns the picture unfilled; callers recognise that by its
    // width.
    if (w <= 0 || h <= 0) return image;
    HDC mem = CreateCompatibleDC(ref);
    BITMAPINFO bi;
    memset(&bi, 0, sizeof bi);
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height makes the rows run from the top down, the order Image and WritePng use.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP bmp = mem ? CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
    if (!bmp || !mem) {
        if (bmp) DeleteObject(bmp);
        if (mem) DeleteDC(mem);
        return image;
    }
    HGDIOBJ old = SelectObject(mem, bmp);
    paint(mem);
    // GDI may hold drawing calls back in a batch; they must be finished before the bits are read
    // directly.
    GdiFlush();
    image.width = w;
    image.height = h;
    image.rgb.resize((size_t)w * h * 3);
    const unsigned char *p = (const unsigned char *)bits;
    for (size_t i = 0; i < (size_t)w * h; i++) {
        // The bitmap keeps each pixel as blue, green, red and an unused byte, so the colours are
        // swapped into RGB order. Rows of 32-bit pixels have no padding, so one index covers the
        // whole picture.
        image.rgb[i * 3] = p[i * 4 + 2];
        image.rgb[i * 3 + 1] = p[i * 4 + 1];
        image.rgb[i * 3 + 2] = p[i * 4];
    }
    // A bitmap cannot be deleted while it is selected into a device context.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    return image;
}

Image CaptureDc(HDC dc, int width, int height)
{
    return PaintImage(dc, width, height, [&](HDC mem) { BitBlt(mem, 0, 0, width, height, dc, 0, 0, SRCCOPY); });
}

static bool SaveDcPng(HDC src, int x, int y, int w, int h, const std::string &path)
{
    Image image = PaintImage(src, w, h, [&](HDC mem) { BitBlt(mem, 0, 0, w, h, src, x, y, SRCCOPY); });
    return image.width > 0 && SavePng(image, path);
}

// r is in screen coordinates, and whatever covers that part of the screen is captured too. Pending
// paint messages are handled first.
bool SaveScreenPng(const RECT &r, const std::string &path)
{
    Pump();
    HDC screen = GetDC(nullptr);
    bool ok = SaveDcPng(screen, r.left, r.top, r.right - r.left, r.bottom - r.top, path);
    ReleaseDC(nullptr, screen);
    return ok;
}

Image CaptureWindow(HWND hwnd)
{
    // Repaints the frame, the background and all children at once, so that the copy does not catch
    // an outdated state.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_ERASE | RDW_FRAME);
    Pump();
    RECT r;
    GetWindowRect(hwnd, &r);
    // This context starts at the window's outer corner, frame included, and so matches the size
    // from GetWindowRect.
    HDC dc = GetWindowDC(hwnd);
    Image image = CaptureDc(dc, r.right - r.left, r.bottom - r.top);
    ReleaseDC(hwnd, dc);
    return image;
}

bool SaveWindowPng(HWND hwnd, const std::string &path)
{
    Image image = CaptureWindow(hwnd);
    return image.width > 0 && SavePng(image, path);
}

// Draws a window and then, recursively, its children over it; a hidden window is left out together
// with everything in it. origin is the screen rectangle whose top left corner is the picture's (0,
// 0).
static void PrintTree(HWND hwnd, HDC dc, const RECT &origin)
{
    if (!IsWindowVisible(hwnd)) return;
    RECT r;
    GetWindowRect(hwnd, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    // Each window prints into a bitmap of its own at the origin (some
    // controls clip to their client rectangle in device units and draw
    // nothing under a moved viewport), which is then copied into place.
    HDC mem = CreateCompatibleDC(dc);
    // A window without area still gets a 1 x 1 bitmap, so its children can be printed all the
    // same.
    HBITMAP bmp = CreateCompatibleBitmap(dc, w > 0 ? w : 1, h > 0 ? h : 1);
    HGDIOBJ old = SelectObject(mem, bmp);
    // Starts from what the picture already shows there, so parts the window leaves unpainted keep
    // what lies beneath instead of turning black.
    BitBlt(mem, 0, 0, w, h, dc, r.left - origin.left, r.top - origin.top, SRCCOPY);
    // PRF_CHILDREN is not asked for, because the recursion below prints the children.
    SendMessageW(hwnd, WM_PRINT, (WPARAM)mem, PRF_NONCLIENT | PRF_ERASEBKGND | PRF_CLIENT);
    BitBlt(dc, r.left - origin.left, r.top - origin.top, w, h, mem, 0, 0, SRCCOPY);
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    // Children bottom of the z-order first, so the top ones end up on top.
    std::vector<HWND> kids;
    for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) kids.push_back(c);
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) PrintTree(*it, dc, origin);
}

// The picture spans all visible windows. For (100,50)-(300,150) and (250,100)-(400,200) it is 300
// x 150, with the second window at (150, 50). Later windows are drawn over earlier ones, so list
// them from back to front. With no visible window the picture is empty.
Image PrintWindows(const std::vector<HWND> &windows)
{
    Pump();
    RECT all;
    SetRectEmpty(&all);
    for (HWND w : windows) {
        RECT r;
        if (!IsWindowVisible(w)) continue;
        GetWindowRect(w, &r);
        UnionRect(&all, &all, &r);
    }
    int w = all.right - all.left, h = all.bottom - all.top;
    return PaintImage(nullptr, w, h, [&](HDC mem) {
        RECT full = {0, 0, w, h};
        // Gives the gaps between the windows a fixed colour that does not depend on the desktop.
        FillRect(mem, &full, (HBRUSH)GetStockObject(GRAY_BRUSH));
        for (HWND win : windows) PrintTree(win, mem, all);
    });
}

bool PrintWindowsPng(const std::vector<HWND> &windows, const std::string &path)
{
    Image image = PrintWindows(windows);
    return image.width > 0 && SavePng(image, path);
}

} // namespace wb
