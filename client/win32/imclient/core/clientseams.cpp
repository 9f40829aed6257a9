#include "clientseams.h"

#include <mmsystem.h>
#include <stdlib.h>

static ClientSeams SystemSeams()
{
    return ClientSeams{PlaySoundW,     MessageBeep,       ShellExecuteExW, ShellExecuteW,
                       GetSaveFileNameW, GetOpenFileNameW, SHBrowseForFolderW, SetTimer,
                       KillTimer,      GetTickCount,      GetSystemTimeAsFileTime, GetLocalTime,
                       GetLastInputInfo, rand,           TrackPopupMenu,
                       PrintDlgW,      DeleteDC};
}

ClientSeams g_clientSeams = SystemSeams();

void ResetClientSeams()
{
    g_clientSeams = SystemSeams();
}
