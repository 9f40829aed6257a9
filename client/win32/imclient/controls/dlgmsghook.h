// Keyboard navigation (Tab, arrows, Enter, Esc) for the client's modeless
// dialogs: the client's message loop does not call IsDialogMessageW, so a
// message hook gives each key message to the registered dialogs.
//
// Every thread has its own set of dialogs and its own hook: a dialog is
// registered with the thread that owns its window, whose hook is installed
// with the first dialog of that thread and removed with the last.
// Dialogs register in WM_INITDIALOG and unregister in WM_DESTROY.
#ifndef DLGMSGHOOK_H
#define DLGMSGHOOK_H

#include <windows.h>

class CDlgMessageHook {
public:
    // S_OK, or E_UNEXPECTED when the hook cannot be installed. A dialog
    // already registered is not added twice.
    static HRESULT RegisterModelessDialog(HWND dialog);
    // S_OK; E_INVALIDARG when the dialog is not registered; when the
    // thread's last dialog goes and its hook cannot be removed,
    // 0x80070000 | the low 16 bits of the error (the hook is forgotten
    // anyway).
    static HRESULT UnregisterModelessDialog(HWND dialog);
    // Key messages being removed from the queue go to the thread's dialogs
    // in ascending handle order; the first that takes one (IsDialogMessageW)
    // consumes it and the message is blanked.
    static LRESULT CALLBACK DlgMessageHookProc(int code, WPARAM removal, LPARAM msg);

    // The number of dialogs registered with `thread` and whether it is
    // hooked (for tests).
    static size_t CountDialogs(DWORD thread);
    static bool IsHooked(DWORD thread);
};

// The free forms the dialogs call.
HRESULT RegisterModelessDialog(HWND dialog);
HRESULT UnregisterModelessDialog(HWND dialog);

#endif
