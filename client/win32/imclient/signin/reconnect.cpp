// The reconnect banner (see reconnect.h).
#include "reconnect.h"

#include <string>

#include "core/tqclres.h"
#include "core/tqrestext.h"

// Builds the banner's text from a status string and the cached user id. SetState chooses the
// status, reads the id only when not connecting, and has UpdateText join and repaint them.
_bstr_t (*g_cachedUserIdLink)(void) = nullptr;

CReconnect::CReconnect() : m_statusId(IDS_RECONNECT_LOST) {}

HWND CReconnect::Create(HWND parent)
{
    SetTextId(IDS_RECONNECT_LOST);
    SetImageId(IDB_SIGN_IN_LINK);
    SetTransparent(TRUE);
    RECT none = {0, 0, 0, 0};
    return CActionButton::Create(parent, none, nullptr, WS_CHILD | WS_VISIBLE, 0, ID_SIGN_IN_NOW);
}

void CReconnect::SetState(bool connecting)
{
    if (connecting) {
        m_statusId = IDS_RECONNECT_LOST;
    } else {
        m_statusId = IDS_SIGN_IN_LINK;
        m_userId = g_cachedUserIdLink ? g_cachedUserIdLink() : _bstr_t(L"");
    }
    UpdateText();
}

void CReconnect::UpdateText()
{
    _bstr_t status = LoadResString(m_statusId);
    // For the id "abc" the text is "abc", two spaces, a line break, then the status.
    if (m_userId.length()) {
        std::wstring text = (const wchar_t *)m_userId;
        text += L"  \n";
        text += status.length() ? (const wchar_t *)status : L"";
        SetText(text.c_str());
    } else {
        SetText(status);
    }
    // SetState may be called before Create, when there is no window to repaint.
    if (m_hWnd) Invalidate(true);
}
