// What the registries of conversation windows and of broadcast compose
// windows share: closed windows purged, and a started window registered,
// created and shown. GUI thread only.
#ifndef CONVKINDS_H
#define CONVKINDS_H

#include <windows.h>

class CConversationWnd;
class CWindowList;

// Deletes the registry's windows that have been destroyed.
void PurgeClosedWindows(CWindowList &registry);
// Registers a started window (after purging), creates it and, unless
// `showing` is negative, posts its first showing (message 1060) with the
// window that had the foreground; `showing` 0 brings it to the front (the
// caller asked for the focus), 1 places it by FirstShowingPlacement; null
// when that failed (the object is deleted then).
CConversationWnd *RegisterAndCreate(CWindowList &registry, CConversationWnd *window, int showing);
// Message 1060's lParam for a new window: 0 (in front, with the focus) when
// the caller asked for the focus or the main window had the foreground;
// the previous foreground window when it is an open conversation window
// (the new one goes right behind it); else 1 (the bottom).
LPARAM FirstShowingPlacement(bool focusHint, HWND previous, HWND mainWindow, bool previousIsConversation);

#endif
