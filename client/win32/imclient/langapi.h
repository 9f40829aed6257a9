// What the provider holder and the call wrappers use of the language
// module: the texts of the language library, the message boxes and the
// message for a provider error (tqrestext.h and tqmsgbox.h of that module,
// declared here with the same names until the module is part of this
// library).
#ifndef LANGAPI_H
#define LANGAPI_H

#include <windows.h>
#include <comdef.h>

// What the message boxes read from the running client; the provider holder
// fills in the two error entries while it exists.
struct MessageBoxLinks {
    HWND (*mainHwnd)(void);
    int (*lastError)(void);
    long (*lastErrorValue)(void);
};
extern MessageBoxLinks g_messageBoxLinks;

// A text of the language library; empty when the id is missing.
_bstr_t LoadResString(UINT id);
// Message boxes with the application title; each answers the button pressed.
int ShowResMessageBox(UINT id, UINT flags);
int AskYesNoRes(UINT id);
// The message for a provider error code; 0 takes the provider's last error.
void ShowProviderError(int code);

#endif
