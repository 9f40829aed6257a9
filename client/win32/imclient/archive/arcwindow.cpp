// The main window's archive results window (see arcwindow.h).
#include "arcwindow.h"

#include "arcresults.h"
#include "provcalls.h"

namespace {

// Keeps at most one archive results object and settles when it may be deleted. The object can
// outlast its window while a fetch runs, so a set pointer does not mean that a window exists, and
// callers here test both. A finished object stays in memory until the next open, bring-to-top or
// destroy call runs the idle check.
CLogResults *g_results;

bool HasWindow() { return g_results && g_results->m_hWnd && ::IsWindow(g_results->m_hWnd); }

void DeleteIfIdle()
{
    if (g_results && !g_results->IsBusy() && !HasWindow()) {
        delete g_results;
        g_results = nullptr;
    }
}

} // namespace

bool BringArchiveResultsToTop()
{
    if (HasWindow()) {
        if (::IsIconic(g_results->m_hWnd))
            ::ShowWindow(g_results->m_hWnd, SW_RESTORE);
        ::SetForegroundWindow(g_results->m_hWnd);
        ::BringWindowToTop(g_results->m_hWnd);
        return true;
    }
    DeleteIfIdle();
    return false;
}

bool OpenArchiveResults(ITQUser *archiveUser)
{
    DeleteIfIdle();
    if (g_results) {
        // A window still ending its fetch: this session is not needed.
        ProvUserLogout(archiveUser);
        archiveUser->Release();
        return false;
    }
    g_results = new CLogResults;
    g_results->SetArchiveUser(archiveUser);
    if (!g_results->CreateResults()) {
        delete g_results; // signs the session out
        g_results = nullptr;
        return false;
    }
    return true;
}

void DestroyArchiveResults()
{
    if (!g_results)
        return;
    if (HasWindow())
        g_results->RequestClose();
    // After a close that has to wait for a fetch this deletes nothing, and the object stays for a
    // later call.
    DeleteIfIdle();
}

bool DeferExitToArchiveResults()
{
    if (!HasWindow() || !g_results->IsBusy())
        return false;
    // Set before the close command is posted, so the flag is in place when the window handles it.
    g_results->SetExitOnClose(true);
    ::PostMessageW(g_results->m_hWnd, WM_COMMAND, ID_CLOSE_TO_TRAY, 0);
    return true;
}

CLogResults *GetArchiveResults() { return g_results; }
