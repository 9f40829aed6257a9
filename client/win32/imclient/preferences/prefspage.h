// The protocol between the preferences dialog (prefsdlg.h) and its pages.
// Each page is a modeless child dialog that reads its settings once, when
// it is created, and writes them all when it is applied while changed. A
// change of one of its controls, outside the page's own filling of them,
// sets the changed flag and tells the dialog (WM_PREFS_PAGE_CHANGED), which
// then enables Apply.
#ifndef PREFSPAGE_H
#define PREFSPAGE_H

#include <windows.h>
#include <comdef.h>

#include "settings/prefsstore.h"

// A page tells the preferences dialog that it changed; both parameters 0.
#define WM_PREFS_PAGE_CHANGED (WM_USER + 60)

class CPrefsPage {
public:
    virtual ~CPrefsPage() {}

    // Creates the page's window as a child of the dialog; null on failure.
    virtual HWND CreatePage(HWND parent) = 0;
    virtual HWND PageHwnd() const = 0;
    // Writes the page's settings when it is changed; false when something
    // was refused (the page has said so and stays changed).
    virtual bool Apply() = 0;
    // False when the page may not be left (it has said why).
    virtual bool CanLeave() { return true; }
    // The page is shown through the list.
    virtual void OnSetActive() {}

    void SetChanged();

protected:
    // Whether a control notice counts as a change: WM_COMMAND with the
    // notification 0, 5, 9 or EN_CHANGE, outside the page's own filling.
    bool IsChangeNotice(WORD code) const
    {
        return !m_initialising && (code == 0 || code == 5 || code == 9 || code == EN_CHANGE);
    }

    bool m_changed = false;
    bool m_initialising = false;
};

// Small helpers the pages share.
bool IsItemChecked(HWND dialog, int id);
void CheckItem(HWND dialog, int id, bool on);
void EnableItem(HWND dialog, int id, bool on);
_bstr_t ItemText(HWND dialog, int id, int maxChars);
// The whole text of a control as a base-10 number; false when it is not
// one (leading and trailing blanks are not allowed either).
bool ItemNumber(HWND dialog, int id, int *value);
// Whether a server-kept setting's write may count as done: written, or
// nobody signed in (such writes are silently dropped). A refusal has been
// shown by the provider's error hook; the client's copy of the settings is
// then read again from the server, so that the old value stays in use.
bool ServerWriteKept(HRESULT hr);

#endif
