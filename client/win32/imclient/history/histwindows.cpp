// The registry of open history windows (see histwindows.h).
#include "histwindows.h"

// Finds the place of the last registered window and drops the entry of a closed one, using the
// inherited list.
CHistWindows g_histWindows;

void CHistWindows::GetLastWindowRect(RECT *rect)
{
    if (!rect || !GetCount())
        return;
    CClosableWindow *last = static_cast<CClosableWindow *>(GetLast());
    if (last && last->GetHandle())
        GetWindowRect(last->GetHandle(), rect);
}

void CHistWindows::Forget(HWND window)
{
    for (void *item = GetFirst(); item; item = GetNext()) {
        CClosableWindow *entry = static_cast<CClosableWindow *>(item);
        if (entry->GetHandle() == window) {
            // The walk ends with this removal, so GetNext never runs on the changed list.
            Remove(entry);
            delete entry;
            return;
        }
    }
}
