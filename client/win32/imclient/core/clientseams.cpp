/*
 * Fills the table of function pointers through which the client reaches sounds, dialogs, timers
 * and the clock, and runs the file dialogs on top of it. The table starts with the system's
 * functions, and ResetClientSeams restores them after a replacement. AskFileName reads its dialog
 * from the table at each call, so a replacement takes effect at once.
 */
#include "clientseams.h"

#include <mmsystem.h>
#include <shlobj.h>
#include <stdlib.h>

#include "tqclres.h"
#include "tqrestext.h"

// The system's player, asked only when there is a wave device to play on:
// without one it cannot play, and each call would still start a thread of
// the system's sound layer on some systems.
static BOOL WINAPI PlayWave(LPCWSTR sound, HMODULE module, DWORD flags)
{
    // A null sound, which tells PlaySoundW to stop what is playing, goes through even without a
    // device.
    if (sound && !waveOutGetNumDevs())
        return FALSE;
    return PlaySoundW(sound, module, flags);
}

static ClientSeams SystemSeams()
{
    // The values follow the member order of ClientSeams. The save and open dialogs share a type,
    // so swapping them would still compile.
    return ClientSeams{PlayWave,         MessageBeep,       ShellExecuteExW, ShellExecuteW,
                       GetSaveFileNameW, GetOpenFileNameW, SHBrowseForFolderW, SetTimer,
                       KillTimer,      GetTickCount,      GetSystemTimeAsFileTime, GetLocalTime,
                       GetLastInputInfo, rand,           TrackPopupMenu,
                       PrintDlgW,      DeleteDC,          ChooseFontW};
}

ClientSeams g_clientSeams = SystemSeams();

void ResetClientSeams()
{
    g_clientSeams = SystemSeams();
}

std::wstring FileDialogFilter(UINT labelId, const wchar_t *pattern)
{
    _bstr_t label = LoadResString(labelId), all = LoadResString(IDS_FILTER_ALL_FILES);
    std::wstring filter = label.length() ? (const wchar_t *)label : L"";
    // Each null is appended as a character and so becomes part of the text; the string's own
    // terminator after the last one ends the list.
    filter += L'\0';
    filter += pattern;
    filter += L'\0';
    filter += all.length() ? (const wchar_t *)all : L"";
    filter += L'\0';
    filter += L"*.*";
    filter += L'\0';
    return filter;
}

bool AskFileName(bool save, const FileDialogRequest &request, wchar_t *file, DWORD size, WORD *nameOffset)
{
    OPENFILENAMEW ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = request.owner;
    ofn.lpstrFilter = request.filter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file;
    ofn.nMaxFile = size;
    ofn.lpstrInitialDir = request.folder;
    ofn.lpstrTitle = request.title;
    ofn.lpstrDefExt = request.defaultExtension;
    ofn.Flags = request.flags;
    const BOOL chosen = save ? g_clientSeams.getSaveFileName(&ofn) : g_clientSeams.getOpenFileName(&ofn);
    // On cancel or failure the caller's value stays untouched.
    if (chosen && nameOffset)
        *nameOffset = ofn.nFileOffset;
    return chosen != FALSE;
}
