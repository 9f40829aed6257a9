// The registry of broadcast compose windows (g_broadcastWindows): the
// conversation windows of the broadcast kinds, in which the user writes a
// broadcast or a system broadcast. It finds the window already open for the
// same recipients, gives the windows the logged-off state, and opens them.
// GUI thread only.
#ifndef BCASTWINDOWS_H
#define BCASTWINDOWS_H

#include <windows.h>

#include <vector>

#include "tqcontract.h"

class CConversationWnd;

class CBroadcastWindows {
public:
    // The first open broadcast window whose recipients are exactly these
    // contacts (the own user aside), or null. Windows that are closing or
    // gone are skipped.
    static CConversationWnd *FindByRecipients(const std::vector<ITQContact *> &contacts);
    // Offline (true) or signed in again (false) for every open window.
    static void SetOfflineAll(bool offline);
    // The open system broadcast window, or null.
    static CConversationWnd *FindSystemBroadcast();
    // The open window at this index among those still open, or null.
    static CConversationWnd *At(int index);
    static int Count();
};

// A new broadcast window with the contact as first recipient, registered,
// created and shown in front; null (after a message) when it could not be
// started.
CConversationWnd *OpenBroadcastWindow(ITQContact *contact);
// The system broadcast window: the open one brought forward, else a new one.
CConversationWnd *ShowSystemBroadcastWindow();
// A broadcast to these contacts: the open window with exactly them
// focused, else a new window with all of them; null for an empty list or
// when no window could be opened.
CConversationWnd *StartBroadcastToContacts(const std::vector<ITQContact *> &contacts);

#endif
