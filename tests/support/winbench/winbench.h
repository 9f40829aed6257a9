// The windowed test bench: creates real windows in-process, drives them by
// messages, records what a parent is told, answers message boxes and popup
// menus so nothing blocks, and saves screenshots as PNG.
#ifndef WINBENCH_H
#define WINBENCH_H

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace wb {

// Call first, before any window exists: under Wine, lets the X11 driver
// leave the test's top-level windows unmanaged, so hiding one does not wait
// for a window manager that Xvfb does not have. Nothing on Windows.
void Prepare();

// One WM_NOTIFY a host window received: its header and a copy of its record.
struct Notice {
    HWND from;
    UINT_PTR id;
    int code;
    std::vector<unsigned char> record;
    template <class T> const T &as() const { return *reinterpret_cast<const T *>(record.data()); }
};

// A top-level window that parents the controls under test and records every
// WM_NOTIFY. onNotify may answer by writing into the record; its result is
// the message's result.
class Host {
public:
    explicit Host(int width = 480, int height = 360, const wchar_t *title = L"winbench");
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    HWND hwnd() const { return hwnd_; }
    std::vector<Notice> notices;
    // Size of the record copied for each notification (the largest record
    // the controls under test send).
    size_t recordSize = 64;
    std::function<LRESULT(NMHDR *)> onNotify;
    // Other messages the host should answer: return true when handled.
    std::function<bool(UINT, WPARAM, LPARAM, LRESULT *)> onMessage;

    std::vector<int> codes(HWND from = nullptr) const;
    void clear() { notices.clear(); }

private:
    static LRESULT CALLBACK Proc(HWND, UINT, WPARAM, LPARAM);
    HWND hwnd_ = nullptr;
};

// Processes every pending message of this thread.
void Pump();
// Pumps until pred holds or timeoutMs passed (generous bounds only).
bool PumpUntil(const std::function<bool()> &pred, DWORD timeoutMs = 5000);

// Mouse and keyboard, sent as the window would receive them.
void Click(HWND hwnd, int x, int y);
void RightClick(HWND hwnd, int x, int y);
void DoubleClick(HWND hwnd, int x, int y);
void Key(HWND hwnd, UINT vk);
void Char(HWND hwnd, wchar_t ch);

// Message boxes and dialogs: a WH_CBT hook on this thread records each one
// as it is activated and answers it, so that nothing blocks.
//
// A message box is answered with the command given to AnswerBoxes. Its
// record carries its type flags: exactly as given when the program itself
// called MessageBoxW (its import goes through the bench's recorder once
// AnswerBoxes was called), else as the box's window shows them (the
// buttons, MB_HELP and the icon).
// Other dialogs go to the dialog handler when one is set: it runs once the
// dialog is up (from the dialog's own message loop), may fill in or check
// the dialog, and returns the command to post to it (0 leaves it open).
// Without a handler they are answered like message boxes.
struct BoxRecord {
    std::wstring caption;
    std::wstring text; // the message of a message box; empty for a dialog
    UINT flags = 0;    // message boxes only
    HWND owner = nullptr;
    HWND foreground = nullptr; // the foreground window when it came up
    bool messageBox = false;
};
void AnswerBoxes(int command = IDOK);
void StopAnsweringBoxes();
const std::vector<BoxRecord> &Boxes();
void ClearBoxes();
void SetDialogHandler(std::function<int(HWND dialog)> handler);
// Runs as each message box comes up, before its answer is posted: what it
// posts itself is handled first, while the box is still open.
void SetBoxCallback(std::function<void(HWND box)> callback);

// Popup menus through a control's menu seam: records the menu's item texts
// and returns the chosen command (0 = dismissed).
UINT MenuSeam(HMENU menu, int x, int y, HWND owner);
void SetMenuAnswer(UINT command);
const std::vector<std::vector<std::wstring>> &MenusSeen();

// Gives this process its own HKEY_CURRENT_USER (a fresh key below the real
// one), removed again by RestoreCurrentUser.
bool OverrideCurrentUser(const wchar_t *name);
void RestoreCurrentUser();
// The same for the scope of one test.
class UserHive {
public:
    explicit UserHive(const wchar_t *name) { ok = OverrideCurrentUser(name); }
    ~UserHive() { RestoreCurrentUser(); }
    UserHive(const UserHive &) = delete;
    UserHive &operator=(const UserHive &) = delete;
    bool ok;
};

// The threads this process has started since it began (the main thread
// not counted), each counted as it starts, however briefly it runs.
long ThreadsStarted();

// Pins the thread's locale for formatting and sorting.
void PinLocale(LCID lcid);

// A TrueType face this system has (the first its fonts offer); empty when
// there is none. Fonts differ between machines.
std::wstring InstalledFace();

// Screenshots. The folder is WINBENCH_SCREENSHOTS when set, else
// "screenshots" beside the test program.
std::string ScreenshotDir();
bool WritePng(const std::string &path, int width, int height, const unsigned char *rgb);
// Captures a screen rectangle (windows must be visible and painted).
bool SaveScreenPng(const RECT &screenRect, const std::string &path);
bool SaveWindowPng(HWND hwnd, const std::string &path);
// Renders windows (each with its visible children) into one true-colour
// image through WM_PRINT/WM_PRINTCLIENT, independent of the display's depth;
// the image covers the union of their screen rectangles.
bool PrintWindowsPng(const std::vector<HWND> &windows, const std::string &path);

// A true-colour picture, rows top-down, three bytes per pixel (R, G, B).
struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    COLORREF At(int x, int y) const;
    // How many different colours it holds; a blank picture has one.
    size_t Colours() const;
    // How many pixels have this colour.
    size_t Count(COLORREF colour) const;
    // The share of pixels that differ from the most common colour: near 0
    // for a blank or unpainted window.
    double PaintedShare() const;
};
// The rendering of PrintWindowsPng, kept in memory.
Image PrintWindows(const std::vector<HWND> &windows);
// A DC's pixels of the given rectangle (a memory DC a test drew into).
Image CaptureDc(HDC dc, int width, int height);
// A visible window as the screen shows it, frame included, redrawn first
// (what SaveWindowPng saves).
Image CaptureWindow(HWND hwnd);
bool SavePng(const Image &image, const std::string &path);

} // namespace wb

#endif
