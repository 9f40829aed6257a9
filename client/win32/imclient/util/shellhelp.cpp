/*
 * Hands targets to the shell: Open runs the default verb (none is set) through g_clientSeams,
 * while ShowFileInFolder turns the path into an item list, which it frees itself.
 */
#include "shellhelp.h"

#include "core/clientseams.h"

#include <shlobj.h>

BOOL CShell::Open(HWND owner, const wchar_t *target)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.hwnd = owner;
    info.lpFile = target;
    info.nShow = SW_SHOWNORMAL;
    return g_clientSeams.shellExecuteEx(&info);
}

void ShowFileInFolder(const wchar_t *path)
{
    if (!path || !*path)
        return;
    PIDLIST_ABSOLUTE item = ILCreateFromPathW(path);
    if (!item)
        return;
    // With a count of 0 the list names the item to select in its parent folder. COM must be
    // initialized on this thread.
    SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
    ILFree(item);
}
