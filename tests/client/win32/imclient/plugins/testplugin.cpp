// The test plug-in library: every function it exports appends its name and
// a line break to the file TESTPLUGIN_LOG names, so the test can read what
// ran also after the library was freed. The validate functions answer 1
// and 0.
#include <windows.h>

namespace {

void Log(const char *what)
{
    char path[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("TESTPLUGIN_LOG", path, MAX_PATH);
    if (!n || n >= MAX_PATH)
        return;
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD wrote = 0;
    WriteFile(file, what, lstrlenA(what), &wrote, nullptr);
    WriteFile(file, "\n", 1, &wrote, nullptr);
    CloseHandle(file);
}

} // namespace

extern "C" {
__declspec(dllexport) int PluginInit(void) { Log("init"); return 0; }
__declspec(dllexport) int PluginUnload(void) { Log("unload"); return 0; }
__declspec(dllexport) int PluginAction(void) { Log("action"); return 0; }
__declspec(dllexport) int PluginSecondAction(void) { Log("second action"); return 0; }
__declspec(dllexport) int PluginAllowed(void) { return 1; }
__declspec(dllexport) int PluginRefused(void) { return 0; }
}
