// The client's calls that reach outside the process or depend on real time
// go through these pointers, so that tests can record and answer them
// instead of playing sounds, launching programs, blocking in file dialogs
// or menus, or waiting for timers and the clock. They hold the system's
// functions unless a test replaces them (tests/support/winbench has the
// replacements).
#ifndef CLIENTSEAMS_H
#define CLIENTSEAMS_H

#include <windows.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shtypes.h>

#include <string>

// The folder dialog's description (BROWSEINFOW): declared here rather than
// read from shlobj.h, which is larger than the rest of this header's
// system headers together and would be read by every source that reads it.
struct _browseinfoW;

struct ClientSeams {
    // Sounds.
    BOOL(WINAPI *playSound)(LPCWSTR sound, HMODULE module, DWORD flags);
    BOOL(WINAPI *messageBeep)(UINT type);
    // Launching documents, addresses and programs.
    BOOL(WINAPI *shellExecuteEx)(SHELLEXECUTEINFOW *info);
    HINSTANCE(WINAPI *shellExecute)(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                                    LPCWSTR directory, INT show);
    // File and folder dialogs.
    BOOL(WINAPI *getSaveFileName)(OPENFILENAMEW *ofn);
    BOOL(WINAPI *getOpenFileName)(OPENFILENAMEW *ofn);
    PIDLIST_ABSOLUTE(WINAPI *browseForFolder)(struct _browseinfoW *info);
    // Timers and the clock.
    UINT_PTR(WINAPI *setTimer)(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc);
    BOOL(WINAPI *killTimer)(HWND hwnd, UINT_PTR id);
    DWORD(WINAPI *getTickCount)(void);
    void(WINAPI *getSystemTimeAsFileTime)(FILETIME *now);
    void(WINAPI *getLocalTime)(SYSTEMTIME *now);
    // The time of the user's last input (idle detection).
    BOOL(WINAPI *getLastInputInfo)(LASTINPUTINFO *info);
    // Random numbers as rand() gives them (0 to RAND_MAX).
    int(__cdecl *random)(void);
    // Popup menus, which run their own message loop until one is chosen.
    BOOL(WINAPI *trackPopupMenu)(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT *rect);
    // Printing: the print dialog, which hands over the printer's device
    // context, and the deletion of that context once the print is done.
    BOOL(WINAPI *printDlg)(PRINTDLGW *pd);
    BOOL(WINAPI *deletePrintDC)(HDC dc);
    // The font dialog, which runs its own message loop.
    BOOL(WINAPI *chooseFont)(CHOOSEFONTW *choice);
};

extern ClientSeams g_clientSeams;

// What the client's open and save dialogs are given: the owner, the filter
// pairs (ended by an empty one), the title, the folder to start in and the
// default extension (null for none), and the flags.
struct FileDialogRequest {
    HWND owner;
    const wchar_t *filter;
    const wchar_t *title;
    const wchar_t *folder;
    const wchar_t *defaultExtension;
    DWORD flags;
};
// The filter pairs of one kind of file (the label's string id and its
// pattern) and of all files, ended by an empty pair.
std::wstring FileDialogFilter(UINT labelId, const wchar_t *pattern);
// Runs the save (or open) dialog through the seams: `file` (`size`
// characters) holds the name proposed and takes the one chosen;
// `nameOffset`, when given, takes where the name starts in it. False when
// the dialog was cancelled or failed.
bool AskFileName(bool save, const FileDialogRequest &request, wchar_t *file, DWORD size, WORD *nameOffset = nullptr);

// Puts the system's functions back.
void ResetClientSeams();

#endif
