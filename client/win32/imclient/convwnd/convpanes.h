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

#include <string>

#include "controls/bitmapimage.h"
#include "tqatlwin.h"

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

    // The first characters of `title` and "...", for a title `titleWidth`
    // pixels wide in `areaWidth`: n = length x area / width - 2, n - 1
    // characters kept (none when that is not positive).
    static std::wstring FitText(const std::wstring &title, int titleWidth, int areaWidth);

    BEGIN_MSG_MAP(CConvHeader)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnLButtonUp)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

private:
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnLButtonUp(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    void Render(HDC dc, const RECT &client);
    bool OverToggle(int x) const;

    CConversationWnd *m_owner = nullptr;
    HBITMAP m_buffer = nullptr;
    RECT m_buffered = {0, 0, 0, 0};
    HFONT m_font = nullptr;
    BitmapImage m_toggle;
    int m_toggleWidth = 0;
    std::wstring m_shown, m_full;
};

#endif
