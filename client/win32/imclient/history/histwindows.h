// CHistWindows: the registry of open history windows. A window's entry is
// added when it opens, so the last entry is the one opened last; a new
// history window is placed offset from that one.
#ifndef HISTWINDOWS_H
#define HISTWINDOWS_H

#include "core/clientwindows.h"

class CHistWindows : public CWindowList {
public:
    // Closing the history windows: none can refuse.
    bool CloseAll()
    {
        DestroyAll();
        return true;
    }
    // The screen rectangle of the window registered last; with no window
    // registered the rectangle is left as it is.
    void GetLastWindowRect(RECT *rect);
    // Removes and deletes the entry of a destroyed window (message 1086).
    void Forget(HWND window);
};

extern CHistWindows g_histWindows;

#endif
