// Message boxes: the application title as caption, owned by the active
// window or else the main window, right to left when the interface is; and
// the message for each of the provider's error codes.
#ifndef TQMSGBOX_H
#define TQMSGBOX_H

#include <windows.h>

// What the message boxes read from the running client: the main window
// (owner of a box when the thread has no active window) and the provider's
// last error and raw error value. The controller object and the provider
// holder fill them in; an empty entry means no main window, no last error,
// and for the raw value no provider (reading it then raises E_POINTER).
struct MessageBoxLinks {
    HWND (*mainHwnd)(void);
    int (*lastError)(void);
    long (*lastErrorValue)(void);
};
extern MessageBoxLinks g_messageBoxLinks;

// Each answers the button pressed (IDOK, IDYES, IDNO...).
int ShowMessageBox(const wchar_t *text, UINT flags);
int ShowResMessageBox(UINT id, UINT flags);
int ShowMessage(const wchar_t *text);
int ShowResMessage(UINT id);
// A yes/no question; the owner is not brought to the front.
// A yes/no question; with `defaultNo` No is the default button (a question
// something outside the client asks).
int AskYesNo(const wchar_t *text, bool defaultNo = false);
int AskYesNoRes(UINT id);

// The message for a provider error code (TQErrorCode); 0 takes the
// provider's last error. No error and an untrusted server certificate (which
// has its own question) show nothing; codes without a message of their own
// show the generic one with the raw error value.
void ShowProviderError(int code);

#endif
