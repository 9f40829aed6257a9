// The program's sound player: one worker thread, started by the first sound
// and ended with the program, plays the client's wave files one after the
// other through the sound seam, so that a sound costs no thread of its own.
// A sound handed over while another waits for the worker replaces it; the
// one playing plays to its end. A file that does not play gets a beep.
#ifndef CLUTILSOUNDPLAYER_H
#define CLUTILSOUNDPLAYER_H

#include <windows.h>

// Hands the file to the worker, starting it when none runs; false when it
// cannot be started.
bool PostSoundFile(const wchar_t *path);
// Waits until nothing waits or plays; false when `timeoutMs` ran out.
bool WaitSoundPlayerIdle(DWORD timeoutMs);
// Drops a waiting sound, cuts the playing one short and ends the worker;
// a later sound starts it again.
void StopSoundPlayer();

#endif
