// Libraries loaded at run time. Those of the system come by full path from
// the system folder only, never through the search path (where a file of
// the same name beside the program or in the current folder would be
// taken). Resource libraries (language, branding, pictures named
// "library|number") are mapped as data by full path, so that none of their
// code runs in the client.
#ifndef SYSLIB_H
#define SYSLIB_H

#include <windows.h>

// LoadLibraryW of the system folder's file `name` (for example
// L"UXTHEME.DLL"); null when it is not there.
HMODULE LoadSystemLibrary(const wchar_t *name);

// The resource library at a full path ("C:\..." or "\\server\...") or,
// for any other name, its name part in the program's folder
// (MakeProgramFilePath); null when it does not load as a resource library.
HMODULE LoadResourceLibrary(const wchar_t *fileName);

// A library whose code the client runs for a plug-in (an action's
// library): a full path as it stands; any other name only from the
// program's "plugins" folder or else the program's folder, never through the
// search path (the current folder, PATH). Its own dependencies are looked
// for beside it first. Null when it is in neither place or does not load.
HMODULE LoadPlugInCode(const wchar_t *fileName);

// The library's export `name` as a function of type Fn; null when the
// library is null or lacks it.
template <class Fn> Fn BindFunction(HMODULE library, const char *name)
{
    return library ? reinterpret_cast<Fn>(reinterpret_cast<void *>(GetProcAddress(library, name))) : nullptr;
}

#endif
