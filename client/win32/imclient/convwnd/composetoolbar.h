// CComposeToolbar: the compose area's formatting toolbar, a system toolbar
// along the top of the compose area: bold, italic, underline, text colour
// (a menu of the sixteen colours, commands 1814-1829), emoticons and send.
// Its buttons send WM_COMMAND with their ids to the compose area; the
// compose area keeps the checked states in step with the caret.
#ifndef COMPOSETOOLBAR_H
#define COMPOSETOOLBAR_H

#include <windows.h>
#include <commctrl.h>

#include "core/tqclres.h"

enum {
    kFirstColorCommand = ID_COLOR_FIRST,
    kLastColorCommand = ID_COLOR_LAST,
    kComposeToolbarId = 1356,
};

// The colour of text-colour command `id` (1814-1829); black for any other.
COLORREF ComposeColorOf(UINT id);
// The command of a colour: its entry in the table, 1814 for a colour that
// is not there.
UINT ComposeColorCommand(COLORREF color);

class CComposeToolbar {
public:
    CComposeToolbar() {}
    ~CComposeToolbar();
    CComposeToolbar(const CComposeToolbar &) = delete;
    CComposeToolbar &operator=(const CComposeToolbar &) = delete;

    // The toolbar as a child of `parent` (the compose area); false when the
    // window cannot be made.
    bool Create(HWND parent);
    void Destroy();
    HWND GetHandle() const { return m_hWnd; }
    int GetHeight() const;
    void SetChecked(UINT id, bool checked);
    bool IsChecked(UINT id) const;
    void ShowButton(UINT id, bool shown);
    // The left edge of a button's item rectangle in the toolbar.
    int ButtonLeft(UINT id) const;
    // Opens the colour menu under the colour button; the choice comes back
    // to the compose area as its command.
    void ShowColorMenu(HWND owner);
    UINT m_currentColor = kFirstColorCommand;

private:
    HWND m_hWnd = nullptr;
    HIMAGELIST m_images = nullptr;
};

#endif
