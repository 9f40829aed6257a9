// Entry point of tqenv2.dll. The engine starts with TQInitialize, not here.
#include <windows.h>

#include "tqenv2.h"
#include "tqenv2_exports.h" // the provider's view of the exports must match tqenv2.h

// The library's exported entry routine: nothing to do for any reason.
extern "C" BOOL TQAPI DllEntryPoint(HINSTANCE, DWORD, LPVOID) { return TRUE; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    return DllEntryPoint(instance, reason, reserved);
}
