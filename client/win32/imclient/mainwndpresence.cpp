// The user's own presence in the main window (see mainwndpresence.h).
#include "mainwndpresence.h"

#include "mainwnd.h"

CMainWindow &CMainPresence::Main()
{
    return static_cast<CMainWindow &>(*this);
}
