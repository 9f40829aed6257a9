// Waiting for a handle while pumping messages (see tqwaitpump.h).
#include "tqwaitpump.h"

bool PumpWaitingMessages()
{
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage((int)msg.wParam);
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

int WaitForObjectPumping(HANDLE handle)
{
    for (;;) {
        // A handle already signalled answers before any waiting message,
        // in the order Windows gives them; Wine reports queued messages
        // first now and then.
        if (WaitForSingleObject(handle, 0) == WAIT_OBJECT_0) return 1;
        DWORD r = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) return 1;
        if (r != WAIT_OBJECT_0 + 1) return 0;
        if (!PumpWaitingMessages()) return 0;
    }
}
