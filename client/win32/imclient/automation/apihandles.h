// Identifiers that the automation events hand out for open conversation
// windows and provider messages. Callers get a number, never a pointer: an
// id names an entry of this table, and an id that names nothing live (never
// handed out, its window closed or destroyed, its message dropped) finds
// nothing, so that the server answers an error instead of reading through
// whatever the caller made up.
//
// Used on the GUI thread only.
#ifndef APIHANDLES_H
#define APIHANDLES_H

#include <windows.h>

#include <deque>
#include <map>

#include "tqcontract.h"
#include "tqatlptr.h"

class CApiHandles {
public:
    // How many message ids stay valid: the latest ones handed out.
    static const size_t kKeptMessages = 256;

    // The id of an open window: the same id while the window lives; 0 for no
    // window.
    long IdForWindow(HWND window);
    // The window of an id, or null when the id is unknown or its window is
    // gone (the entry is dropped then).
    HWND WindowFromId(long id);
    // A closing window's id names nothing from now on.
    void ForgetWindow(HWND window);

    // A new id for a provider message, which the table holds a reference on
    // until it is among the oldest beyond kKeptMessages; 0 for no message.
    long IdForMessage(ITQInstantMessage *message);
    // The message of an id, with a reference for the caller, or null.
    CComPtr<ITQInstantMessage> MessageFromId(long id);

    // Forgets every id and releases the messages (sign-out, exit).
    void Clear();

private:
    long NextId();

    long m_last = 0;
    std::map<long, HWND> m_windows;
    std::deque<std::pair<long, CComPtr<ITQInstantMessage>>> m_messages;
};

extern CApiHandles g_apiHandles;

#endif
