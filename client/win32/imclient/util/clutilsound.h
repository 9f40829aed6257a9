// Sounds of the client and its quiet mode (no sounds and no pop-ups).
#ifndef CLUTILSOUND_H
#define CLUTILSOUND_H

#include <windows.h>

int GetQuietMode();
void SetQuietMode(int quiet);
// True while nobody is signed in, and while the setting
// "QuietUnlessAvailable" is on and the own presence is not Available.
bool IsSoundSuppressed();
// Hands a wave file to the program's sound player (clutilsoundplayer.h)
// unless quiet mode is on, the path is empty or sounds are suppressed; the
// player beeps when the file cannot be played. True when the file was
// handed to the player.
bool PlaySoundFile(const wchar_t *path);

#endif
