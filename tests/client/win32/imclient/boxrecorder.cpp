// Message-box recorder (see boxrecorder.h). The system's message box is a
// dialog of USER32 (or of no module) whose WM_INITDIALOG carries the MSGBOXPARAMSW it was
// made from; that gives the flags and owner, which the window itself does
// not show (the reading order, for one). The answer is posted when the box
// is activated.
#include "boxrecorder.h"

static BoxRecorder *s_recorder;

BoxRecorder::BoxRecorder(int answer) : answer_(answer)
{
    s_recorder = this;
    cbt_ = SetWindowsHookExW(WH_CBT, Cbt, nullptr, GetCurrentThreadId());
    callWnd_ = SetWindowsHookExW(WH_CALLWNDPROC, CallWnd, nullptr, GetCurrentThreadId());
}

BoxRecorder::~BoxRecorder()
{
    UnhookWindowsHookEx(cbt_);
    UnhookWindowsHookEx(callWnd_);
    s_recorder = nullptr;
}

static bool IsMessageBox(HWND w)
{
    wchar_t cls[16] = L"";
    GetClassNameW(w, cls, 16);
    HMODULE owner = (HMODULE)GetWindowLongPtrW(w, GWLP_HINSTANCE);
    return wcscmp(cls, L"#32770") == 0 && (!owner || owner == GetModuleHandleW(L"user32.dll"));
}

LRESULT CALLBACK BoxRecorder::CallWnd(int code, WPARAM wp, LPARAM lp)
{
    BoxRecorder *r = s_recorder;
    const CWPSTRUCT *m = (const CWPSTRUCT *)lp;
    if (r && code >= 0 && m->message == WM_INITDIALOG && m->lParam && IsMessageBox(m->hwnd)) {
        const MSGBOXPARAMSW *p = (const MSGBOXPARAMSW *)m->lParam;
        r->pending_ = RecordedBox();
        if (p->cbSize == sizeof(MSGBOXPARAMSW)) {
            r->pending_.flags = p->dwStyle;
            r->pending_.owner = p->hwndOwner;
        }
        r->pending_.foreground = GetForegroundWindow();
        r->pendingWindow_ = m->hwnd;
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

LRESULT CALLBACK BoxRecorder::Cbt(int code, WPARAM wp, LPARAM lp)
{
    BoxRecorder *r = s_recorder;
    HWND w = (HWND)wp;
    if (r && code == HCBT_ACTIVATE && w && w != r->answered_ && (w == r->pendingWindow_ || IsMessageBox(w))) {
        RecordedBox box = w == r->pendingWindow_ ? r->pending_ : RecordedBox();
        wchar_t buf[2048] = L"";
        GetWindowTextW(w, buf, 2048);
        box.caption = buf;
        buf[0] = 0;
        if (HWND text = GetDlgItem(w, 0xFFFF)) GetWindowTextW(text, buf, 2048);
        box.text = buf;
        r->boxes_.push_back(box);
        r->pendingWindow_ = nullptr;
        r->answered_ = w;
        PostMessageW(w, WM_COMMAND, MAKEWPARAM(r->answer_, BN_CLICKED), 0);
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}
