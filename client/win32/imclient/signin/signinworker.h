// The connect step of the sign-in: the provider's sign-in runs on a worker
// thread while the GUI thread keeps serving its windows (the connecting
// window, the certificate question the event sink sends to the main window,
// the web sign-in page).
//
// The worker can outlive the wait that started it: a quit message ends the
// wait at once, and the dialog that waited may be gone long before the
// provider answers. So what both sides use is one counted block that each
// holds a reference to; whichever side comes second learns what the first
// did from one exchanged state. A user that arrives after the wait gave up
// is signed out and released by the worker itself.
//
// Shut-down asks the provider to stop connecting (the connect-cancel flag)
// and waits for the workers still running, with a bound.
#ifndef SIGNINWORKER_H
#define SIGNINWORKER_H

#include <windows.h>
#include <comdef.h>

#include "core/provholder.h"

// Set once the client shuts down (the main window's destruction or the exit
// command; defined with the main window): every step of a sign-in stops.
extern volatile LONG g_shuttingDown;

// Runs holder->Login(login, password) on a new thread and pumps the calling
// thread's messages until it ends: a message for `connecting` (when it is a
// window) goes through IsDialogMessage first. The signed-in user with a
// reference for the caller, or null. A WM_QUIT ends the wait at once: null,
// *quit set, and the quit message is posted again for the thread's outer
// loop. Null as well when the worker could not be started. The holder must
// stay until every worker has ended (WaitForSignInWorkers).
ITQUser *ConnectAndWait(ProviderHolder *holder, const LoginInfo &login, const _bstr_t &password, HWND connecting,
                        bool *quit);

// Shut-down: sets the connect-cancel flag and waits at most `boundMs` for
// the sign-in workers still running, answering messages sent to the
// thread's windows meanwhile. True when none runs any more; false when one
// is still inside the provider, and then its holder must not be taken down.
bool WaitForSignInWorkers(DWORD boundMs);
// How many sign-in workers are running.
long RunningSignInWorkers();
// Another worker inside the provider that shut-down waits for in the same
// way (the archive sign-in): counted from its start to its very end.
void SignInWorkerStarted();
void SignInWorkerEnded();

// The main window's reconnect worker: the provider's Reconnect on a thread
// of its own. The worker holds its own references to the provider and to
// the user the reconnect brings, and never touches the provider holder or
// the window's state, so neither may go while it runs: the window installs
// the user in the holder itself once the worker is done. The result is
// posted to `window` as `doneMessage` (wParam 0, lParam 0 on success, else
// the provider's last error) unless the window stopped waiting first or the
// client is shutting down. Counted among the sign-in workers above.
struct ReconnectWork;
// Starts the worker; null when it could not be started.
ReconnectWork *StartReconnectWorker(ITQIMProvider *provider, HWND window, UINT doneMessage);
// GUI thread, on the done message: the user the reconnect brought with a
// reference for the caller, or null; the window's share of the work ends.
ITQUser *FinishReconnectWorker(ReconnectWork *work);
// Shut-down: waits at most `boundMs` for the worker, answering messages sent
// to the thread's windows meanwhile. A worker still running is let go: it
// posts nothing and signs out and releases a user it brings later; a user
// it brought that nobody took is signed out here. The window's share ends
// either way. True when the worker had finished.
bool AbandonReconnectWorker(ReconnectWork *work, DWORD boundMs);

// The server address of the connect that runs, for the main window's
// certificate question (the host name the certificate must name); empty
// while no connect runs. GUI thread.
const wchar_t *GetSignInServerAddress();
void SetSignInServerAddress(const wchar_t *server);

#endif
