// Who may start and call the automation server: the interactive user's own
// processes. The registration run writes the AppID's launch and access
// permissions; the program limits calls into itself with the same access
// rights before it registers its class object.
#ifndef APISECURITY_H
#define APISECURITY_H

#include <windows.h>

// The security descriptors, as text: launch (start and activate on this
// machine) and access (call on this machine) for the interactive user.
// Access also admits the system account, as which COM's service completes
// an activation.
extern const wchar_t kApiLaunchPermission[];
extern const wchar_t kApiAccessPermission[];

// Writes "LaunchPermission" and "AccessPermission" under
// HKEY_CLASSES_ROOT\AppID\{the AppID}; false when either is not written.
bool WriteApiPermissions();
// Deletes both values, so that the unregistration's script removes the
// AppID's key with the rest of what the scripts wrote.
void RemoveApiPermissions();

// CoInitializeSecurity for the process with the access descriptor: no
// other account's processes may call the program's objects.
HRESULT InitApiSecurity();

#endif
