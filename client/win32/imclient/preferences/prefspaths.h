// Checks of the paths the preferences pages keep (download and history
// folders, sound files). Each shows its own message and answers false when
// the path may not be kept.
#ifndef PREFSPATHS_H
#define PREFSPATHS_H

#include <windows.h>

// True when a part of the path names a device ("CON", "NUL", "COM1",
// "LPT1.txt", ...) or the path uses the device or raw namespace ("\\.\",
// "\\?\").
bool PathNamesDevice(const wchar_t *path);
// A folder to keep: a missing one is offered for creation (one level); a
// file, a device or a folder the user cannot write in is refused.
bool CheckFolderToKeep(const wchar_t *folder);
// A sound file to keep: an existing wave file, not a folder or a device.
bool CheckSoundToKeep(const wchar_t *path);

#endif
