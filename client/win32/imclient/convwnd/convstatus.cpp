// The status line's two state pictures at its right end: whether the server
// logs the conversation and whether the connection to it is secure, each
// with its explanation in a pop-up while the pointer is over it (see
// convwnd.h).
#include "convwnd.h"

#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "provcalls.h"

namespace {

const wchar_t *Text(const _bstr_t &text) { return text.length() ? (const wchar_t *)text : L""; }

// Frames of the status strip and texts of each state.
struct ImageStates {
    WORD offText, offFrame, onText, onFrame;
};
const ImageStates kLogged = {IDS_NOT_LOGGED, 4, IDS_LOGGED, 3};
const ImageStates kSecure = {IDS_NOT_SECURE, 2, IDS_SECURE, 1};
const int kImageWidth = 18;

bool MakeImage(CStatusImage &image, HWND bar, const ImageStates &states)
{
    HWND w = CreateWindowExW(0, L"static", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, bar, nullptr,
                             GetModuleHandleW(nullptr), nullptr);
    if (!w || !image.SubclassWindow(w)) {
        if (w)
            ::DestroyWindow(w);
        return false;
    }
    image.SetOffText(states.offText, states.offFrame);
    image.SetOnText(states.onText, states.onFrame);
    image.CreatePopup();
    image.SetState(FALSE);
    return true;
}

} // namespace

bool CConversationWnd::CreateStatusImages()
{
    if (!MakeImage(m_loggedImage, m_status, kLogged) || !MakeImage(m_secureImage, m_status, kSecure))
        return false;
    // Read once: the connection the conference was made on.
    m_secure = m_conference && ProvConferenceIsSecure(m_conference);
    m_secureImage.SetState(m_secure ? TRUE : FALSE);
    if (IsBroadcastKind())
        m_loggedImage.ShowWindow(SW_HIDE);
    return true;
}

void CConversationWnd::PlaceStatusImages()
{
    if (!m_status || !m_loggedImage.m_hWnd || !m_secureImage.m_hWnd)
        return;
    RECT bar = {};
    ::GetClientRect(m_status, &bar);
    const int height = bar.bottom - 4 - 2;
    m_loggedImage.SetWindowPos(nullptr, bar.right - 79, 2, kImageWidth, height, SWP_NOZORDER | SWP_NOACTIVATE);
    m_secureImage.SetWindowPos(nullptr, bar.right - 52, 2, kImageWidth, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CConversationWnd::ShowLoggedState()
{
    if (m_offline) {
        SetStatusText(Text(LoadResString(IDS_PRESENCE_OFFLINE)));
        return;
    }
    if (!m_conference || IsBroadcastKind() || !m_loggedImage.m_hWnd)
        return;
    const BOOL logged = ProvConferenceIsLogged(m_conference) ? TRUE : FALSE;
    if (logged != m_loggedImage.GetState()) {
        m_loggedImage.SetState(logged);
        m_loggedImage.Invalidate();
    }
}
