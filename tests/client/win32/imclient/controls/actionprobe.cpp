// A library whose one function counts its calls in the environment
// variable TQ_ACTIONPROBE, for the action button's library action.
#include <windows.h>

#include <stdlib.h>

extern "C" __declspec(dllexport) void ActionProbe(void)
{
    wchar_t buf[16] = L"0";
    GetEnvironmentVariableW(L"TQ_ACTIONPROBE", buf, 16);
    _itow(_wtoi(buf) + 1, buf, 10);
    SetEnvironmentVariableW(L"TQ_ACTIONPROBE", buf);
}
