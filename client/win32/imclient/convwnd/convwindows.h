// The registry of open conversation windows (g_imWindows, which owns them)
// seen as conversation windows: finding the window of a conference, of a
// two-person conversation or with a contact, opening a window, handing
// provider events to windows, and the logged-off state of all of them. The
// main window's event look-ups (core/eventwindows.h) are answered here.
// Windows that were closed stay registered until the next open or look-up
// purges them. GUI thread only.
#ifndef CONVWINDOWS_H
#define CONVWINDOWS_H

#include <windows.h>

#include "tqcontract.h"

class CConversationWnd;

// Placement of a new window: in front with the focus (the user asked for
// it), or without a focus hint, where FirstShowingPlacement (convkinds.h)
// puts it.
enum ConvPlacement { kConvFront = 0, kConvBehind = 1 };

// Opens, registers and shows a window for the conference (a reference of
// its own), or for a new conference with the contact; null when the
// binding or creation fails.
CConversationWnd *OpenConversationWindow(ITQConference *conference, ITQContact *contact, ConvPlacement placement);
// The window object behind a handle of the registry, null for another
// handle or a window that is gone.
CConversationWnd *ConversationFromHandle(HWND window);
// The open two-person window whose partner has this user id (any case).
CConversationWnd *FindTwoPersonConversation(const wchar_t *userId);
// The number of registered windows still open.
int CountConversationWindows();
// The index-th of those open windows (from 0), null past the end.
CConversationWnd *ConversationAt(int index);
// Deletes registered windows that have been destroyed.
void PurgeConversationWindows();
// Every open window logged off (true) or back (false).
void SetConversationWindowsLoggedOff(bool offline);
// The command line's start options for every window opened from now on:
// `lab` keeps nothing of a conversation for its record (and the personal
// history); a client started for several users shows the own name in a
// conversation's caption. The program's start-up sets them.
void SetConversationStartOptions(bool lab, bool ownNameInCaption);
// The registry's look-up trace "imcwin.log" (in the user's Downloads
// folder) on or off; the program's start-up sets it from its Debug switch.
void SetConversationTrace(bool on);

#endif
