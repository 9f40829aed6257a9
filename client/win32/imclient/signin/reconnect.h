// The reconnect banner the main window shows in place of the contact list
// while the user is signed out after a lost connection or a failed sign-in:
// a link naming the user that signs in at once when clicked (command 1485
// to the parent), with the state of the connection below the name.
#ifndef RECONNECT_H
#define RECONNECT_H

#include <comdef.h>

#include "controls/actionbutton.h"

// Where the banner reads the user id of the cached login. The provider
// holder fills it in; unset, or answering an empty text, means none.
extern _bstr_t (*g_cachedUserIdLink)(void);

class CReconnect : public CActionButton {
public:
    CReconnect();

    // The banner as a visible child of `parent`: control id 1485, the
    // connection-lost text, the sign-in picture, on the parent's background.
    HWND Create(HWND parent);
    // Connecting: the connection-lost text. Otherwise the sign-in text,
    // with the user id of the cached login. The text is refreshed.
    void SetState(bool connecting);
    // The user id shown from the next SetState on.
    void SetUserName(const wchar_t *userId) { m_userId = userId; }

    UINT GetStatusId() const { return m_statusId; }

private:
    // The user id and a line break before the status text, when there is a
    // user id.
    void UpdateText();

    _bstr_t m_userId;
    UINT m_statusId;
};

#endif
