// Entry point of tqenv2.dll. The engine starts with TQInitialize, not here.
#include <windows.h>

#include "tqenv2.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqenv2_exports.h" // the provider's view of the exports must match tqenv2.h

// The library's exported entry routine: nothing to do for any reason.
extern "C" BOOL TQAPI DllEntryPoint(HINSTANCE, DWORD, LPVOID) { return TRUE; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH) tqEngineLoad();
    // Freed by FreeLibrary, not by the process ending (then other threads
    // may have stopped anywhere, and the process's memory goes anyway).
    if (reason == DLL_PROCESS_DETACH && !reserved) tqEngineUnload();
    return DllEntryPoint(instance, reason, reserved);
}
