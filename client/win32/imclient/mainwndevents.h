// Provider events in the main window: the handlers of the event records the
// sink posts (presence, messages, invitations, transfers, settings), kept
// apart from the window's own messages. CMainWindow derives from this class
// and chains its message map; the handlers reach the window's state through
// Main().
#ifndef MAINWNDEVENTS_H
#define MAINWNDEVENTS_H

#include <windows.h>

#include "tqatlwin.h"

class CMainWindow;

class CMainEvents {
public:
    BEGIN_MSG_MAP(CMainEvents)
    END_MSG_MAP()

protected:
    CMainWindow &Main();
};

#endif
