// The update check: after a sign-in, and when the user asks, the client
// compares the client versions the server requires and offers with its own
// build and, when an update exists, shows one of the six update dialogs
// (updatedlgs.h). A mandatory update allows a number of further sign-ins
// (the grace counter "UpdateSettings" under the remembered login's key)
// before it is forced. The check answers three flags; its callers start
// the updater (updater.h) and close the client.
#ifndef UPDATECHECK_H
#define UPDATECHECK_H

#include <windows.h>

struct UpdateCheckResult {
    bool answered = false;        // the server's versions were read (or
                                  // this client version was rejected)
    bool updateAvailable = false; // the server offers a newer build
    bool runUpdater = false;      // the user accepted an update
    bool mustExit = false;        // the client closes: accepted, refused or
                                  // out of grace, or this version rejected
};

// The check. `manual`: asked for by the user, which never lowers the grace
// counter. `owner` owns the dialogs; `windowToClose` (or null), the
// caller's progress window, goes once the server has answered.
UpdateCheckResult CheckClientUpdate(bool manual, HWND owner, HWND windowToClose);

// The check as the sign-in and the main window's reconnection ask for it:
// `updateNow` when the updater is to be started, `mustExit` likewise (they
// start it for either), `updateRequired` when the client may not stay
// signed in.
void CheckUpdateAfterSignIn(HWND owner, HWND windowToClose, bool *updateNow, bool *mustExit, bool *updateRequired);

// The registry key and value of the grace counter.
extern const wchar_t kUpdateSettingsKey[];
extern const wchar_t kUpdateSettingsValue[];

#endif
