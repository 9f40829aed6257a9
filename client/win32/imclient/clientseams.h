// The client's calls that reach outside the process (sounds, the shell, the
// file dialogs) go through these pointers, so that tests can record them
// instead of playing, launching or blocking. They hold the system's
// functions unless a test replaces them.
#ifndef CLIENTSEAMS_H
#define CLIENTSEAMS_H

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>

struct ClientSeams {
    BOOL(WINAPI *playSound)(LPCWSTR sound, HMODULE module, DWORD flags);
    BOOL(WINAPI *messageBeep)(UINT type);
    BOOL(WINAPI *shellExecuteEx)(SHELLEXECUTEINFOW *info);
    HINSTANCE(WINAPI *shellExecute)(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                    LPCWSTR directory, INT show);
    BOOL(WINAPI *getSaveFileName)(OPENFILENAMEW *ofn);
};

extern ClientSeams g_clientSeams;

// Puts the system's functions back.
void ResetClientSeams();

#endif
