// CConvStatusBar: the status line along the bottom of a conversation
// window, laid over the window's status-bar control (whose own text stays
// empty). At its left an animation, then the text: the last status notice,
// or while someone types the typing notice, after which the notice comes
// back. At its right two pictures with explanatory pop-ups: whether the
// server logs the conversation and whether it is secure.
//
// A status text plays the notice clip (1446) once; the same text again
// changes nothing. A typing notice shows the typing clip (1396) playing on
// until it ends. Both clips play from timers of their windows.
#ifndef CONVPANESSTATUS_H
#define CONVPANESSTATUS_H

#include <windows.h>

#include <string>

#include "controls/statusimage.h"
#include "tqatlwin.h"

class CConvStatusBar : public CWindowImpl<CConvStatusBar> {
public:
    ~CConvStatusBar();

    // Builds the font, the two pictures, the text window and the two
    // animations over the status bar `bar` (both animations hidden); false
    // when a child window could not be made.
    bool Create(HWND bar);
    // A status text: shown and kept; it ends a typing notice.
    void ShowText(const wchar_t *text);
    // The typing notice for `name` (string 216); the text shown before the
    // first of a run of notices comes back with ClearTyping.
    void SetTypingText(const wchar_t *name);
    void ClearTyping();
    void SetLogged(bool logged);
    void SetSecure(bool secure);
    void ShowLoggedImage(bool shown);
    // Places the children over the bar's client area.
    void Layout();
    void Refresh();
    void OnSysColorChange();
    // The window is the explanatory pop-up of one of the two pictures.
    bool IsImagePopup(HWND window) const
    {
        return window && (window == m_logged.GetPopup() || window == m_secure.GetPopup());
    }

    const std::wstring &GetText() const { return m_text; }
    bool IsTyping() const { return m_typing != 0; }
    HWND NoticeAnimation() const { return m_notice; }
    HWND TypingAnimation() const { return m_typingClip; }
    HWND TextWindow() const { return m_textWnd; }
    CStatusImage &LoggedImage() { return m_logged; }
    CStatusImage &SecureImage() { return m_secure; }

    BEGIN_MSG_MAP(CConvStatusBar)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnColorStatic)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

private:
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnColorStatic(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    bool MakeImage(CStatusImage &image, WORD offText, WORD offFrame, WORD onText, WORD onFrame);
    void SetShownText(const std::wstring &text);
    void RedrawText();
    void StopTypingClip();
    void DestroyChildren();

    std::wstring m_text, m_saved;
    CStatusImage m_logged, m_secure;
    bool m_statusShown = false;
    // The clips are loaded in their controls.
    bool m_noticeOpen = false, m_typingOpen = false;
    bool m_loggedState = false, m_secureState = false;
    HFONT m_font = nullptr;
    HWND m_notice = nullptr, m_typingClip = nullptr;
    HWND m_textWnd = nullptr;
    int m_textHeight = 0;
    int m_typing = 0;
};

#endif
