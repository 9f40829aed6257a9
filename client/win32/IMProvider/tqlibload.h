// Libraries the provider binds at run time are loaded from fixed folders by
// full path, never by bare name: the search path starts with the current
// folder, where a planted library would run inside the client and see the
// passwords the provider handles.
#ifndef TQLIBLOAD_H
#define TQLIBLOAD_H

#include <windows.h>

// `name` (a file name without folder) from the system folder.
HMODULE tqLoadSystemLibrary(const wchar_t *name);
// `name` from the folder of the program that runs, else from the system
// folder.
HMODULE tqLoadApplicationLibrary(const wchar_t *name);

#endif
