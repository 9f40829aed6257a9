// A library with code and one bitmap: its entry point leaves a mark, so a
// test sees whether loading its bitmap ran any of its code.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        SetEnvironmentVariableW(L"TQ_IMAGEPROBE_RAN", L"1");
    return TRUE;
}
