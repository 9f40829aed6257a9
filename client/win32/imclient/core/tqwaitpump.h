// Waiting for a handle, and running what waits, on a thread that owns
// windows.
#ifndef TQWAITPUMP_H
#define TQWAITPUMP_H

#include <windows.h>

// Waits for the handle while translating and dispatching the thread's
// messages. 1 when the handle was signalled; 0 when the wait failed or a
// quit message arrived, which is posted again for the thread's outer loop.
int WaitForObjectPumping(HANDLE handle);
// Translates and dispatches the messages waiting for this thread. False
// when a quit message arrived (posted again for the thread's outer loop).
bool PumpWaitingMessages();

#endif
