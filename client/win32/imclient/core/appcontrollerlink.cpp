/*
 * Defines the global link pointers, null until installed, and the main window lookup.
 */
#include "appcontrollerlink.h"
#include "apieventslink.h"

AppControllerLink *g_appControllerLink = nullptr;
ClientApiEventsLink *g_clientApiEventsLink = nullptr;

HWND MainWindowHandle() { return g_appControllerLink ? g_appControllerLink->GetMainHwnd() : nullptr; }
