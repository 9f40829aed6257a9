// Conversations started from the main window: a contact row's double click,
// the controller's conversation with a contact or a user id (see
// mainwnd.h). The windows and their registry are in convwnd/.
#include "mainwnd.h"

#include "contacts/contactsctrl.h"
#include "convwnd/convwindows.h"
#include "convwnd/convwnd.h"
#include "core/proverrorhook.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "dialogs/noticedlgs.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/bstrtext.h"
#include "util/postpayload.h"

namespace {

// Brings an open window forward and hands it a first text to send.
CConversationWnd *Raise(CConversationWnd *window, const _bstr_t &text)
{
    if (window->IsIconic())
        window->SendMessageW(WM_SYSCOMMAND, SC_RESTORE, 0);
    else
        window->BringWindowToTop();
    if (text.length()) {
        wchar_t *copy = new wchar_t[text.length() + 1];
        lstrcpynW(copy, text, (int)text.length() + 1);
        PostPayload(window->m_hWnd, WM_CONV_SET_AND_SEND, PostedComposeText, copy, DeleteTextPayload, InWParam);
    }
    return window;
}

// A window for the conversation with the contact: the user's existing
// conference with the contact when `reuse` and there is one, else a new one.
CConversationWnd *OpenTwoPerson(CMainWindow &main, ITQContact *contact, const _bstr_t &text, bool reuse)
{
    CComPtr<ITQConference> conference;
    if (reuse)
        conference.Attach(main.FindConversationForContact(Text(ProvContactGetDN(contact))));
    CConversationWnd *window = OpenConversationWindow(conference, conference ? nullptr : contact, kConvFront);
    return window ? Raise(window, text) : nullptr;
}

} // namespace

// A contact that is not online: the user is asked (dialog 2013) whether to
// write an e-mail or talk anyway, unless "PromptWhenOffline" is off, when
// the stored "EmailWhenOffline" decides. Only an Offline contact can be
// talked to; true when the conversation goes on.
bool CMainWindow::ConfirmOfflineConversation(ITQContact *contact)
{
    const long presence = ProvContactGetAvailability(contact);
    if (presence != TQPrsInvalid && presence != TQPrsOffline && presence != TQPrsUnknown)
        return true;
    bool email = g_prefsStore.GetEmailWhenOffline() != 0;
    if (g_prefsStore.GetPromptWhenOffline()) {
        COfflineEmailDlg dialog(Text(ProvContactGetDisplayName(contact)), (TQPresenceState)presence);
        if (dialog.DoModal(m_hWnd) != IDOK || g_shuttingDown)
            return false;
        email = dialog.GetChoice() == COfflineEmailDlg::kEmail;
        g_prefsStore.SetEmailWhenOffline(email ? 1 : 0);
        if (!dialog.AskAgain())
            g_prefsStore.SetPromptWhenOffline(0);
    }
    if (email) {
        ComposeEmail(ProvContactGetEMailAddress(contact));
        return false;
    }
    return presence == TQPrsOffline;
}

bool CMainWindow::CheckContactReachable(ITQContact *contact)
{
    if (!m_user)
        return false;
    const long own = ProvContactGetAvailability(m_user);
    if (own == TQPrsOffline || own == TQPrsInvalid) {
        ShowMessageBox(Text(LoadResString(IDS_OWN_PRESENCE_OFFLINE)), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    if (contact && lstrcmpiW(Text(ProvContactGetDN(contact)), Text(ProvContactGetDN(m_user))) == 0) {
        ShowMessageBox(Text(LoadResString(IDS_CONVERSATION_WITH_SELF)), MB_OK | MB_ICONINFORMATION);
        return false;
    }
    return true;
}

// A conversation the user already has with the contact is reused unless
// `flags` asks for a new one (kKeepNewConversation).
CConversationWnd *CMainWindow::OpenConversationWith(ITQContact *contact, const _bstr_t &text, int flags)
{
    if (!m_user || !contact || !CheckContactReachable(contact))
        return nullptr;
    const _bstr_t dn = ProvContactGetDN(contact);
    if (CConversationWnd *open = FindTwoPersonConversation(Text(dn)))
        return Raise(open, text);
    if (!ConfirmOfflineConversation(contact))
        return nullptr;
    return OpenTwoPerson(*this, contact, text, !(flags & kKeepNewConversation));
}

ITQConference *CMainWindow::FindConversationForContact(const wchar_t *dn)
{
    const long count = m_user ? ProvUserGetConferenceCount(m_user) : 0;
    for (long i = 0; i < count; i++) {
        CComPtr<ITQConference> conference;
        if (FAILED(ProvUserGetConference(m_user, i, &conference)) || !conference ||
            ProvConferenceIsBroadcast(conference) || ProvConferenceIsSystemBroadcast(conference) ||
            ProvConferenceIsChat(conference) || ProvConferenceGetParticipantCount(conference) > 2)
            continue;
        if (IsConferenceWith(conference, dn))
            return conference.Detach();
    }
    return nullptr;
}

bool CMainWindow::IsConferenceWith(ITQConference *conference, const wchar_t *dn)
{
    const long count = ProvConferenceGetParticipantCount(conference);
    for (long i = 0; i < count; i++) {
        CComPtr<ITQContact> participant;
        if (SUCCEEDED(ProvConferenceGetParticipant(conference, i, &participant)) && participant &&
            lstrcmpiW(Text(ProvContactGetDN(participant)), dn ? dn : L"") == 0)
            return true;
    }
    return false;
}

CConversationWnd *CMainWindow::StartConversation(const _bstr_t &userId, const _bstr_t &text, bool sendText)
{
    if (!m_user || !CheckContactReachable(nullptr))
        return nullptr;
    if (!userId.length()) {
        wchar_t line[512];
        FormatResText(line, ARRAYSIZE(line), Text(LoadResString(IDS_EMPTY_USER_ID)), "s", Text(LoadAppTitle()));
        ShowMessageBox(line, MB_OK | MB_ICONERROR);
        return nullptr;
    }
    CComPtr<ITQContact> contact;
    if (FAILED(ProvUserFindContactByUserID(m_user, userId, &contact)) || !contact)
        ProvUserLookupUser(m_user, userId, &contact);
    if (!contact) {
        // The server knows no such user: say so rather than open nothing
        // (through the hook, so an automation caller gets the error instead).
        ProviderErrorHook(1);
        return nullptr;
    }
    if (sendText)
        return OpenConversationWith(contact, text, 0);
    CConversationWnd *window = OpenConversationWith(contact, _bstr_t(), 0);
    if (window && text.length())
        window->PostSetComposeText(text, false);
    return window;
}

// The file goes from the two-person window with the user (opened when
// there is none); without a path the user picks the files there.
bool CMainWindow::SendFile(const _bstr_t &userId, const _bstr_t &file)
{
    CConversationWnd *window = StartConversation(userId, _bstr_t());
    if (!window)
        return false;
    if (file.length())
        window->SendFile(file);
    else
        window->ChooseAndSendFile();
    return true;
}

// A conversation with the list's selection, the same as a double click:
// offline contacts are asked about and the participant limit is checked.
bool CMainWindow::StartConversationWithSelection(CContactsCtrl *contacts)
{
    if (!m_user || g_shuttingDown || !contacts)
        return false;
    return contacts->OpenConversationWithSelection(0);
}

// A row's double click: a conversation with the selection, or the
// participant wizard without one.
LRESULT CMainWindow::OnRowDoubleClicked(UINT, WPARAM, LPARAM, BOOL &)
{
    if (!m_user || g_shuttingDown)
        return 0;
    if (m_contacts.GetSelectedCount() == 0)
        RunParticipantWizard(kWizardConversation, nullptr);
    else
        m_contacts.OpenConversationWithSelection(m_multi);
    return 0;
}
