// Starting the client with Windows: the value "Tarnwick Quillet" of the
// per-user Run key holds the program's path in double quotes. The settings
// store's StartWithWindows setting and the registration run use it.
#ifndef STARTWITHWINDOWS_H
#define STARTWITHWINDOWS_H

// On: writes the value (creating the Run key when needed); off: deletes it.
void SetStartWithWindows(bool on);
// Whether the value names this program (in quotes or not; arguments after
// the quoted path are ignored).
bool StartsWithWindows();

#endif
