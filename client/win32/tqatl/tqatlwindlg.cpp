// Dialog implementations (see tqatlwindlg.h).
#include "tqatlwindlg.h"

#include "tqatlwinhandles.h"

namespace tqatl {

namespace {

// The object the next dialog created on this thread belongs to.
thread_local CDlgProcTarget *t_creatingDialog;

// Messages whose result the dialog procedure answers itself instead of
// through DWLP_MSGRESULT.
bool AnswersDirectly(UINT msg)
{
    switch (msg) {
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return true;
    default:
        return false;
    }
}

} // namespace

// The pointer leads into the resource module itself, so there is nothing for the caller to free,
// and it stays good only while that module is loaded.
const DLGTEMPLATE *LoadDialogTemplate(UINT id)
{
    HINSTANCE res = ResourceInstance();
    HRSRC found = FindResourceW(res, MAKEINTRESOURCEW(id), (LPCWSTR)RT_DIALOG);
    if (!found)
        return nullptr;
    HGLOBAL data = LoadResource(res, found);
    return data ? (const DLGTEMPLATE *)LockResource(data) : nullptr;
}

CDlgProcTarget *CDlgProcTarget::FromHandle(HWND hwnd)
{
    return (CDlgProcTarget *)DialogTargets().Find(hwnd);
}

INT_PTR CDlgProcTarget::RunModal(UINT idd, HWND parent, LPARAM init)
{
    const DLGTEMPLATE *tmpl = LoadDialogTemplate(idd);
    if (!tmpl)
        return -1;
    // The creation call sends the dialog's first messages on this thread before it returns, so the
    // slot must be filled first for StartDialogProc to find the object.
    t_creatingDialog = this;
    INT_PTR r = DialogBoxIndirectParamW(ModuleInstance(), tmpl, parent, &StartDialogProc, init);
    // The slot still names this object only if no message reached StartDialogProc, and left set it
    // would claim the next dialog. After a modal run the object may already have deleted itself,
    // so only the pointer's value is compared.
    if (t_creatingDialog == this)
        t_creatingDialog = nullptr;
    return r;
}

HWND CDlgProcTarget::CreateModeless(UINT idd, HWND parent, LPARAM init)
{
    const DLGTEMPLATE *tmpl = LoadDialogTemplate(idd);
    if (!tmpl)
        return nullptr;
    t_creatingDialog = this;
    HWND hwnd = CreateDialogIndirectParamW(ModuleInstance(), tmpl, parent, &StartDialogProc, init);
    if (t_creatingDialog == this)
        t_creatingDialog = nullptr;
    return hwnd;
}

INT_PTR CALLBACK CDlgProcTarget::StartDialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    CDlgProcTarget *target = t_creatingDialog;
    if (!target)
        return FALSE;
    // Emptied before dispatching, so that a handler creating another dialog can fill the slot for
    // its own object.
    t_creatingDialog = nullptr;
    *target->m_phWnd = hwnd;
    target->m_destroyed = false;
    DialogTargets().Set(hwnd, target);
    // The swap affects later messages only, so the message in hand is dispatched directly below.
    SetWindowLongPtrW(hwnd, DWLP_DLGPROC, (LONG_PTR)&DialogProc);
    return target->Dispatch(hwnd, msg, wp, lp);
}

INT_PTR CALLBACK CDlgProcTarget::DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    CDlgProcTarget *target = FromHandle(hwnd);
    return target ? target->Dispatch(hwnd, msg, wp, lp) : FALSE;
}

INT_PTR CDlgProcTarget::Dispatch(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    LRESULT result;
    bool nested;
    BOOL handled = RouteCurrent(hwnd, msg, wp, lp, result, &nested);
    INT_PTR answer = FALSE;
    if (handled) {
        // A brush returned for WM_CTLCOLOREDIT is itself the answer, while a WM_COMMAND result of
        // 0 is stored in DWLP_MSGRESULT and answered with TRUE.
        if (AnswersDirectly(msg)) {
            answer = (INT_PTR)result;
        } else {
            // A handler may have destroyed the dialog during this message, leaving no window to
            // store the result in.
            if (!m_destroyed)
                SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
            answer = TRUE;
        }
    }
    // FinalMessage may delete the object, so it comes last: the table entry goes first, and
    // afterwards only the local answer is used.
    if (LetGoAfter(nested)) {
        DialogTargets().Remove(hwnd, this);
        FinalMessage(hwnd);
    }
    return answer;
}

} // namespace tqatl
