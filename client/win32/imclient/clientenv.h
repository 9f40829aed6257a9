// What the dialog, font and picture helpers read from the client's language
// and utility modules. The language library itself is the window layer's
// resource module (tqatl::ResourceInstance), which the language module sets
// when it loads the library.
#ifndef CLIENTENV_H
#define CLIENTENV_H

#include <windows.h>
#include <comdef.h>

// Language module: a text of the language library's string table (empty
// when the id is missing), the branding library (null when absent) and
// whether the interface is laid out right to left.
_bstr_t LoadResString(UINT id);
HMODULE GetBrandingLibrary();
bool IsRightToLeftLayout();

// Utility module.
int FontHeightOrDefault(int points);
int GetOSVersionNumber();
bool IsWindows9x();
void MakeProgramFilePath(const wchar_t *fileName, _bstr_t &path);
// The system folder's library `name`, loaded by full path; null when absent.
HMODULE LoadSystemLibrary(const wchar_t *name);

#endif
