// The main window's one archive results window: opened with the archive
// session a sign-in gave, brought back to the top while it exists, closed
// at sign-out, disconnection and exit. An object whose window has gone is
// deleted the next time the archive command comes, or at the end.
#ifndef ARCWINDOW_H
#define ARCWINDOW_H

#include <windows.h>

#include "tqcontract.h"

class CLogResults;

// Brings an existing window to the top and answers true; deletes an
// object without a window and answers false.
bool BringArchiveResultsToTop();
// A new results window for the archive session (its reference passes to
// the window); false when it could not be made (the session is then
// signed out).
bool OpenArchiveResults(ITQUser *archiveUser);
// Closes the window: at once when it is idle, when its page has come in
// while it is fetching one. The object goes once it is idle.
void DestroyArchiveResults();
// The main window is asked to close: while a page is fetched the results
// window closes after it and then exits the client (true: the main
// window stays for now).
bool DeferExitToArchiveResults();
// The window object, or null (for tests).
CLogResults *GetArchiveResults();

#endif
