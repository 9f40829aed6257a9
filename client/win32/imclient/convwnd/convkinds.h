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
// `showing` is negative, posts its first showing (message 1060) with that
// placement and the window that had the foreground; null when that failed
// (the object is deleted then).
CConversationWnd *RegisterAndCreate(CWindowList &registry, CConversationWnd *window, int showing);

#endif
