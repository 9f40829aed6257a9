// The conversation window's view switches (side panel, compose toolbar,
// time stamps) and inviting one contact: the operations the automation
// object's conversation members call (see convwnd.h).
#include "convwnd.h"

#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"

namespace {

const wchar_t *Text(const _bstr_t &text) { return text.length() ? (const wchar_t *)text : L""; }

// Showing the side panel widens a window narrower than this.
const int kSidePanelMinWidth = kSideWidth + 260;

} // namespace

void CConversationWnd::ShowControlPanel(bool show)
{
    if (m_showSide == show || !m_hWnd)
        return;
    m_showSide = show;
    RECT r;
    GetWindowRect(&r);
    if (show && r.right - r.left < kSidePanelMinWidth)
        SetWindowPos(nullptr, 0, 0, kSidePanelMinWidth, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
    if (show)
        m_partic.Refresh();
}

void CConversationWnd::ShowToolbar(bool show)
{
    if (m_compose.IsToolbarShown() == show)
        return;
    m_compose.SetToolbarShown(show);
    m_compose.Repaint();
}

// The times go in after (or come out from behind) each entry's sender
// name; the window loads no earlier history, so the walk starts at 0.
void CConversationWnd::ShowTimestamp(bool show)
{
    if (m_viewer.GetShowTimestamps() == show)
        return;
    m_viewer.SetShowTimestamps(show);
    if (m_viewer.Transcript().IsWindow())
        m_viewer.Transcript().ShowTimestamps(m_record.m_entries, show, 0);
}

bool CConversationWnd::Invite(ITQContact *contact, const wchar_t *text)
{
    if (!contact || !m_conference)
        return false;
    const bool chat = ProvConferenceIsChat(m_conference) != 0;
    if (chat) {
        // A full room takes no further invitation; callers ask first.
        CComPtr<ITQChat> room;
        if (SUCCEEDED(ProvConferenceGetChat(m_conference, &room)) && room) {
            const long most = ProvChatGetMaxParticipants(room);
            if (most > 0 && most < ProvConferenceGetParticipantCount(m_conference) +
                                       ProvConferenceGetInviteeCount(m_conference) + 1)
                return false;
        }
    }
    if (m_participants.Contains(contact)) {
        _bstr_t name = ProvContactGetDisplayName(contact);
        wchar_t line[512];
        FormatResText(line, ARRAYSIZE(line),
                      Text(LoadResString(chat ? IDS_ALREADY_IN_ROOM : IDS_ALREADY_IN_CONVERSATION)), "s", Text(name));
        ShowMessageBox(line, MB_ICONINFORMATION);
        return false;
    }
    const long before = ProvConferenceGetParticipantCount(m_conference);
    if (FAILED(ProvConferenceSendInvitation(m_conference, contact, _bstr_t(text ? text : L""))))
        return false;
    // A two-person conversation keeps its window: the invitee is listed
    // until the server tells whether they joined.
    if (!chat && before == 2) {
        if (m_participants.IndexOfContact(contact) >= 0)
            m_participants.ReactivateContact(contact);
        else
            AddParticipant(contact);
        m_partic.Refresh();
    }
    return true;
}
