// The system's wait cursor for the scope of a call; the previous cursor
// comes back at the end.
#ifndef WAITCURSOR_H
#define WAITCURSOR_H

#include <windows.h>

class WaitCursor {
public:
    WaitCursor() : m_previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
    ~WaitCursor() { SetCursor(m_previous); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    HCURSOR m_previous;
};

#endif
