#include "shellhelp.h"

#include "core/clientseams.h"

BOOL CShell::Open(HWND owner, const wchar_t *target)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.hwnd = owner;
    info.lpFile = target;
    info.nShow = SW_SHOWNORMAL;
    return g_clientSeams.shellExecuteEx(&info);
}
