// Provider events in the main window (see mainwndevents.h).
#include "mainwndevents.h"

#include "mainwnd.h"

CMainWindow &CMainEvents::Main()
{
    return static_cast<CMainWindow &>(*this);
}
