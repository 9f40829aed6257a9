// CConvHeader: the strip across the top of a conversation window. It names
// the conversation (the partner with their availability text, or the group
// text for more than two) on the frame colour and carries, at its right
// edge, the button that shows or hides the side panel. A title wider than
// the strip is shortened with "...". It draws into a back buffer that is
// redrawn only after a size change or Refresh, so the provider is asked
// for presence only then.
#ifndef CONVPANES_H
#define CONVPANES_H

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "controls/actionbutton.h"
#include "controls/backbuffer.h"
#include "controls/bitmapimage.h"
#include "controls/dropdownctl.h"
#include "controls/actionsctrl.h"
#include "tqatlwin.h"

#include <memory>
#include <vector>

class CConversationWnd;

class CConvHeader : public CWindowImpl<CConvHeader> {
public:
    DECLARE_WND_CLASS(L"TQConvHeader")

    ~CConvHeader();
    bool CreateHeader(CConversationWnd *owner);
    // The next paint draws anew; with `now` at once.
    void Refresh(bool now);
    // The title as last drawn (shortened or not), and the whole title while
    // it had to be shortened (empty otherwise).
    const std::wstring &ShownTitle() const { return m_shown; }
    const std::wstring &FullTitle() const { return m_full; }
    // The tooltip with the whole title, while the title is shortened and
    // the mouse has been over it.
    HWND GetTooltip() const { return m_tip; }
    // The bitmap id of the kind's picture at the last drawing (0 for a
    // partner, who shows their presence).
    UINT ShownPicture() const { return m_kindImageId; }

    // The first characters of `title` and "...", for a title `titleWidth`
    // pixels wide in `areaWidth`: n = length x area / width - 2, n - 1
    // characters kept (none when that is not positive).
    static std::wstring FitText(const std::wstring &title, int titleWidth, int areaWidth);

    BEGIN_MSG_MAP(CConvHeader)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnRelay)
    MESSAGE_HANDLER(WM_RBUTTONDOWN, OnRelay)
    MESSAGE_HANDLER(WM_RBUTTONUP, OnRelay)
    MESSAGE_HANDLER(WM_MBUTTONDOWN, OnRelay)
    MESSAGE_HANDLER(WM_MBUTTONUP, OnRelay)
    NOTIFY_CODE_HANDLER(TTN_GETDISPINFOW, OnTipText)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

private:
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnRelay(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTipText(int, LPNMHDR, BOOL &);
    void Render(HDC dc, const RECT &client);
    void RelayToTip(UINT message, WPARAM wp, LPARAM lp);
    void DestroyTip();
    bool OverToggle(int x) const;

    CConversationWnd *m_owner = nullptr;
    BackBuffer m_back;
    HFONT m_font = nullptr;
    BitmapImage m_toggle;
    // The picture of a room, broadcast, system broadcast or group, as last
    // drawn (its bitmap id), loaded once per kind.
    BitmapImage m_kindImage;
    UINT m_kindImageLoaded = 0, m_kindImageId = 0;
    BitmapImage m_mobile;
    int m_toggleWidth = 0;
    HWND m_tip = nullptr;
    std::wstring m_shown, m_full;
};

// The side panes' colours outside the Windows-colours mode.
const COLORREF kConvPaneHeaderColor = 0xACAB9D;
const COLORREF kConvTasksBackColor = 0xECEEED;

// CConvTasks: the lower pane of the side panel, a column of link-style
// buttons for the conversation's tasks under a header that shows or hides
// them: invite (one of three kinds), start a web meeting, send a file,
// send e-mail, show the history, each only where it can be done, then the
// plug-in actions meant for conversation panes while the pane holds fewer
// than six buttons. A task's click becomes the window's WM_COMMAND with the
// task's command id; a plug-in button runs its action itself.
class CConvTasks : public CDropDownCtl {
public:
    DECLARE_WND_CLASS(L"TQConvTasks")
    tqatl::CWndClassInfo &PaneClassInfo() override { return GetWndClassInfo(); }

    enum Kind { kConversation, kChatRoom, kBroadcast };
    struct Task {
        UINT text, bitmap, command;
    };
    // The tasks, in order, for the kind of window and what the user may do.
    static std::vector<Task> ChooseTasks(Kind kind, bool webMeetings, bool fileSending, bool history);

    // How many of `plugins` plug-in buttons follow `builtIn` tasks: none
    // without plug-ins, else as many as keep the pane at six buttons at most.
    static int PluginRoom(int builtIn, int plugins);

    // Before Create.
    void SetOptions(Kind kind, bool webMeetings, bool fileSending, bool history);
    void SetPluginActions(const std::vector<PaneAction> &actions) { m_plugins = actions; }
    bool CreatePane(HWND owner, int width);
    // The header's height plus, while expanded, the buttons' height.
    int GetPaneHeight();
    // The buttons' heights at `width`, each at least 30 pixels.
    int ComputeHeight(int width);
    int GetButtonCount() const { return (int)m_buttons.size(); }
    CActionButton *GetButton(int index) { return m_buttons[(size_t)index].get(); }
    bool IsExpanded() const { return m_expanded != FALSE; }

    BEGIN_MSG_MAP(CConvTasks)
    MESSAGE_HANDLER(WM_SIZE, OnPaneSize)
    MESSAGE_HANDLER(WM_COMMAND, OnButtonCommand)
    CHAIN_MSG_MAP(CDropDownCtl)
    END_MSG_MAP()

private:
    LRESULT OnPaneSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnButtonCommand(UINT, WPARAM, LPARAM, BOOL &);

    Kind m_kind = kConversation;
    bool m_webMeetings = false, m_fileSending = false, m_history = false;
    int m_width = 0;
    std::vector<PaneAction> m_plugins;
    std::vector<std::unique_ptr<CActionButton>> m_buttons;
};

#endif
