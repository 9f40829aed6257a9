// The user's own presence in the main window: the presence selector's
// choices, custom states, automatic presence from idle detection and the
// presence shown in the tray icon. CMainWindow derives from this class and
// chains its message map; the handlers reach the window's state through
// Main().
#ifndef MAINWNDPRESENCE_H
#define MAINWNDPRESENCE_H

#include <windows.h>

#include "tqatlwin.h"

class CMainWindow;

class CMainPresence {
public:
    BEGIN_MSG_MAP(CMainPresence)
    END_MSG_MAP()

protected:
    CMainWindow &Main();
};

#endif
