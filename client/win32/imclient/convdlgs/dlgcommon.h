// What the conversation dialogs share: a window's text and the program's
// big icon.
#ifndef DLGCOMMON_H
#define DLGCOMMON_H

#include <windows.h>
#include <comdef.h>

// The whole text of a window (empty for none).
_bstr_t DialogItemText(HWND window);
// Icon 50 of the language library as the window's big icon.
void SetAppBigIcon(HWND window);

#endif
