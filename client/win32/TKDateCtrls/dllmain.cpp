// tqcd32.dll entry: nothing to do at attach or detach; the language library
// stays loaded until the process ends.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
