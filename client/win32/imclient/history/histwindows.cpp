// The registry of open history windows (see histwindows.h).
#include "histwindows.h"

CHistWindows g_histWindows;

void CHistWindows::GetLastWindowRect(RECT *rect)
{
    if (!rect || !GetCount())
        return;
    CClosableWindow *last = static_cast<CClosableWindow *>(GetLast());
    if (last && last->GetHandle())
        GetWindowRect(last->GetHandle(), rect);
}
