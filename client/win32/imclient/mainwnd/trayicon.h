// TrayIcon: the main window's icon in the notification area, whose picture
// and tooltip follow the user's own presence. Identifier 1302; the owner
// window receives the mouse messages as its callback message.
#ifndef TRAYICON_H
#define TRAYICON_H

#include <windows.h>
#include <comdef.h>
#include <shellapi.h>

#include <string>

#include "tqcontract.h"

class TrayIcon {
public:
    static const UINT kId = 1302;

    TrayIcon() : m_owner(nullptr), m_message(0), m_added(false) {}

    // Remembers the owner and the callback message, adds the icon and shows
    // Available.
    void Add(HWND owner, UINT callbackMessage);
    // Adds the bare icon (callback message only).
    bool Init();
    // Picture and tooltip for the presence; an icon lost with a re-created
    // taskbar is added again.
    void Update(TQPresenceState presence, const _bstr_t &statusText);
    void Remove();

    // Whether the shell holds the icon.
    bool IsAdded() const { return m_added; }
    // The tooltip shown last.
    const std::wstring &Tip() const { return m_tip; }

    // The tooltip for a presence: the application title and the status
    // text (string 162 for Available without one) as string 204 arranges
    // them, cut to 127 characters.
    static std::wstring FormatTip(TQPresenceState presence, const _bstr_t &statusText);
    // Icon 56 Offline, 57 Available, 58 Busy, 59 Away and Idle.
    static UINT IconId(TQPresenceState presence);

private:
    void Fill(NOTIFYICONDATAW *data, UINT flags) const;

    HWND m_owner;
    UINT m_message;
    bool m_added;
    std::wstring m_tip;
};

#endif
