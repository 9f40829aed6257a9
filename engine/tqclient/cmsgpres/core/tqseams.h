// The steps of the session's life that the presence, contact-list,
// conference, chat and file modules supply to the sign-in, logout, release
// and engine start and stop.
#ifndef TQSEAMS_H
#define TQSEAMS_H

#include "tqenv2.h"

// Presence: the status cache of a user, its own status record.
TQRESULT tqStatusCacheCreate(RKMM_HANDLE user);
void tqStatusCacheFree(RKMM_HANDLE user);
TQRESULT tqUserOwnStatusGet(RKMM_HANDLE user);
TQRESULT tqUserOwnStatusStore(RKMM_HANDLE user);
void tqUserOwnStatusRelease(RKMM_HANDLE user);

// Contacts: the first build at login, the rebuild after a re-login or a
// refresh, the refresh itself ("getcontacts", the list replaced and
// rebuilt, or left as it was), and giving back the contacts at release.
TQRESULT tqContactListBuild(RKMM_HANDLE user);
TQRESULT tqContactListRebuild(RKMM_HANDLE user);
TQRESULT tqContactListRefresh(RKMM_HANDLE user);
void tqUserReleaseContacts(RKMM_HANDLE user);

// Conferences: the table, the conferences of the login reply, renewing
// their members' subscriptions, and giving them back at release.
TQRESULT tqConfTableInit(RKMM_HANDLE user);
void tqConfTableFree(RKMM_HANDLE user);
TQRESULT tqConfRestoreFromLogin(RKMM_HANDLE user);
TQRESULT tqUserResubscribeConferences(RKMM_HANDLE user);
void tqUserReleaseConferences(RKMM_HANDLE user);

// Chat rooms: the user's chat table.
TQRESULT tqChatTableInit(RKMM_HANDLE user);
void tqChatTableFree(RKMM_HANDLE user);

// File transfer: the process-wide module with its monitor thread.
TQRESULT tqFileModuleStart(void);
void tqFileModuleStop(void);
// Stops the running and queued transfers of a user's files before the user
// is freed; each ends with its failure event.
void tqFileStopUserTransfers(RKMM_HANDLE user);

#endif
