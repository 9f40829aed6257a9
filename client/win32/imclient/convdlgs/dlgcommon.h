// What the conversation dialogs share: a window's text, and the program's
// big icon from the client's dialog tools.
#ifndef DLGCOMMON_H
#define DLGCOMMON_H

#include <windows.h>
#include <comdef.h>

#include "dialogs/dialogtools.h"

// The whole text of a window (empty for none).
_bstr_t DialogItemText(HWND window);

#endif
