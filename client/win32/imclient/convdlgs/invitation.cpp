/*
 * Runs an invitation window from its creation to the posted answer, and finds, adds and removes
 * such windows in the registry. OnInitDialog builds what is shown from the object, texts and owner
 * set beforehand, and starts the flashing when the user is busy elsewhere or quiet mode is on. An
 * answer does not close the window: it goes to the owner as a message, and the window stays until
 * RemoveInvitation deletes the dialog. References are released at WM_DESTROY or, for a dialog that
 * never had a window, in the destructor.
 */
#include "invitation.h"

#include <oleauto.h>

#include <richedit.h>

#include <string>

#include "controls/dlgmsghook.h"
#include "controls/myrichedit.h"
#include "core/clientseams.h"
#include "core/provholder.h"
#include "core/tqrestext.h"
#include "dlgcommon.h"
#include "core/mainmessages.h"
#include "provcalls.h"
#include "rtfreceived.h"
#include "settings/prefsstore.h"
#include "util/clutilsound.h"
#include "util/clutilwindows.h"
#include "util/postpayload.h"

namespace {

// The inviter's RTF is a peer's text: cleaned as a received message is,
// then streamed in; any other text goes in as plain text.
void SetInvitationText(HWND control, const wchar_t *text)
{
    if (!IsRichText(text)) {
        ::SetWindowTextW(control, text);
        return;
    }
    std::string bytes;
    // RTF is streamed in as single bytes, so a character below 0x100 becomes one byte and a wider
    // one a question mark: 0x41 stays A, 0x20AC turns into ?.
    for (const wchar_t *p = text; *p; p++)
        bytes += *p < 0x100 ? (char)*p : '?';
    std::string clean = CleanReceivedRtf(bytes.data(), bytes.size());
    // The stream's cookie is the address of this pointer, so both it and the cleaned text must
    // live until EM_STREAMIN returns.
    const char *cursor = clean.c_str();
    EDITSTREAM stream = {(DWORD_PTR)&cursor, 0, CMyRichEdit::StreamInCallback};
    ::SendMessageW(control, EM_STREAMIN, SF_RTF, (LPARAM)&stream);
}

} // namespace

CInvitationDlg::~CInvitationDlg()
{
    // The window has to go while the object is still whole, because WM_DESTROY is handled by
    // OnDestroy on this same object.
    if (m_hWnd && ::IsWindow(m_hWnd))
        DestroyWindow();
    ReleaseObjects();
}

// Clearing each pointer after its release lets OnDestroy and the destructor both call this without
// releasing twice.
void CInvitationDlg::ReleaseObjects()
{
    if (m_conference) {
        m_conference->Release();
        m_conference = nullptr;
    }
    if (m_notification) {
        m_notification->Release();
        m_notification = nullptr;
    }
}

void CInvitationDlg::SetConference(ITQConference *conference)
{
    // The new reference is taken before the old one is dropped, so setting the same object again
    // cannot free it in between.
    if (conference)
        conference->AddRef();
    if (m_conference)
        m_conference->Release();
    m_conference = conference;
}

void CInvitationDlg::SetChat(ITQNotification *notification)
{
    if (notification)
        notification->AddRef();
    if (m_notification)
        m_notification->Release();
    m_notification = notification;
}

LRESULT CInvitationDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    RegisterModelessDialog(m_hWnd);
    SetAppBigIcon(m_hWnd);

    // The banner's template text is a format for the inviter's name. The
    // name is the server's: it goes in as a value, never as a format.
    m_banner.SetTitleId(IDB_INVITATION);
    wchar_t format[520] = L"";
    ::GetDlgItemTextW(m_hWnd, IDC_INVITATION_BANNER, format, 520);
    wchar_t banner[260] = L"";
    FormatResText(banner, 260, format, "s", m_inviterName.length() ? (const wchar_t *)m_inviterName : L"");
    ::SetDlgItemTextW(m_hWnd, IDC_INVITATION_BANNER, banner);
    m_banner.Create(m_hWnd, IDC_INVITATION_BANNER);

    if (!m_text.length())
        m_text = LoadResString(IDS_DEFAULT_INVITATION);
    SetInvitationText(GetDlgItem(IDC_DETAIL_TEXT), m_text.length() ? (const wchar_t *)m_text : L"");

    // The time shown is this machine's clock at the opening of the dialog, not a time carried by
    // the invitation. It passes from UTC to local time, to calendar fields, to a variant date and
    // to text in the user's locale; if one step fails, the field keeps its template text.
    FILETIME utc = {}, local = {};
    g_clientSeams.getSystemTimeAsFileTime(&utc);
    SYSTEMTIME st = {};
    double date = 0;
    BSTR when = nullptr;
    if (FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, &st) &&
        SystemTimeToVariantTime(&st, &date) && SUCCEEDED(VarBstrFromDate(date, LOCALE_USER_DEFAULT, 0, &when))) {
        ::SetDlgItemTextW(m_hWnd, IDC_RECEIVED_AT, when);
        SysFreeString(when);
    }

    if (g_providerHolder) {
        CComPtr<ITQUser> user = g_providerHolder->GetUser();
        // The sound is left out when nobody is signed in or the user's own state is busy.
        if (user && ProvContactGetAvailability(user) != TQPrsBusy)
            PlaySoundFile(g_prefsStore.GetFirstMessageInSound());
    }

    CenterWindowEx(m_hWnd, m_owner);

    // A conference that is no chat room keeps the template's title. The check box is hidden for a
    // meeting because OnAccept heeds it only for a conference.
    if (m_conference) {
        if (ProvConferenceIsChat(m_conference)) {
            _bstr_t title = LoadResString(IDS_ROOM_INVITATION_TITLE);
            ::SetWindowTextW(m_hWnd, title.length() ? (const wchar_t *)title : L"");
        }
    } else if (m_notification) {
        _bstr_t title = LoadResString(IDS_MEETING_INVITATION_TITLE);
        ::SetWindowTextW(m_hWnd, title.length() ? (const wchar_t *)title : L"");
        ::ShowWindow(GetDlgItem(IDC_DONT_ASK_AGAIN), SW_HIDE);
    }

    HWND foreground = ::GetForegroundWindow();
    bool quiet = GetQuietMode() != 0;
    // The window flashes unless the owner is in front and quiet mode is off. It is placed directly
    // behind the user's current window, or below all others in quiet mode, and is not activated in
    // either case.
    if (foreground != m_owner || quiet) {
        StartFlashing();
        ::SetWindowPos(m_hWnd, quiet ? HWND_BOTTOM : foreground, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (!quiet && foreground)
            ::PostMessageW(foreground, WM_SETFOCUS, 0, 0);
    }
    return 0;
}

void CInvitationDlg::StartFlashing()
{
    if (::GetForegroundWindow() == m_hWnd)
        return;
    m_flashState = 1;
    ::FlashWindow(m_hWnd, TRUE);
    // The period is twice the caret's blink time: 530 milliseconds give a tick every 1060. A
    // nonzero timer also tells CreateInvitationWindow not to activate the window.
    m_flashTimer = g_clientSeams.setTimer(m_hWnd, INVITATION_FLASH_TIMER, 2 * GetCaretBlinkTime(), nullptr);
}

LRESULT CInvitationDlg::OnTimer(UINT, WPARAM wp, LPARAM, BOOL &)
{
    if (wp != INVITATION_FLASH_TIMER)
        return 0;
    // Flashing ends at the first tick that finds the dialog in front; until then each tick inverts
    // the state.
    if (::GetForegroundWindow() == m_hWnd) {
        g_clientSeams.killTimer(m_hWnd, INVITATION_FLASH_TIMER);
        m_flashTimer = 0;
        m_flashState = 0;
        return 0;
    }
    m_flashState = !m_flashState;
    ::FlashWindow(m_hWnd, m_flashState);
    return 0;
}

void CInvitationDlg::PostAnswer(UINT message, IUnknown *object)
{
    if (!object)
        return;
    // The main window's handler releases the reference.
    object->AddRef();
    PostPayload(m_owner, message, PostedInvitation, object, ReleasePayload);
}

LRESULT CInvitationDlg::OnAccept(WORD, WORD, HWND, BOOL &)
{
    // The standing choice is saved only together with an acceptance; OnDecline ignores the check
    // box.
    if (::IsDlgButtonChecked(m_hWnd, IDC_DONT_ASK_AGAIN) == BST_CHECKED && m_conference)
        g_prefsStore.SetAlwaysAccept(1);
    if (m_conference)
        PostAnswer(WM_MAIN_ACCEPT_INVITE, m_conference);
    else if (m_notification)
        PostAnswer(WM_MAIN_ACCEPT_CHAT, m_notification);
    return 0;
}

// The message map sends IDCANCEL here as well, so Escape declines the invitation.
LRESULT CInvitationDlg::OnDecline(WORD, WORD, HWND, BOOL &)
{
    if (m_conference)
        PostAnswer(WM_MAIN_DECLINE_INVITE, m_conference);
    else if (m_notification)
        PostAnswer(WM_MAIN_DECLINE_CHAT, m_notification);
    return 0;
}

LRESULT CInvitationDlg::OnDestroy(UINT, WPARAM, LPARAM, BOOL &)
{
    if (m_flashTimer) {
        g_clientSeams.killTimer(m_hWnd, INVITATION_FLASH_TIMER);
        m_flashTimer = 0;
    }
    ReleaseObjects();
    UnregisterModelessDialog(m_hWnd);
    return 0;
}

CInvitationDlg *FindInvitationByConference(CInvWindows &registry, ITQConference *conference)
{
    if (!conference)
        return nullptr;
    for (int i = 0; i < registry.GetCount(); i++) {
        // AddInvitation stores the CClosableWindow base, whose address may differ from the
        // dialog's own under multiple inheritance. The entry is therefore taken as that base first
        // and only then cast down.
        CInvitationDlg *dialog = static_cast<CInvitationDlg *>(static_cast<CClosableWindow *>(registry.GetAt(i)));
        if (dialog && dialog->GetConference() && ProvConferenceConferenceIsEqual(dialog->GetConference(), conference))
            return dialog;
    }
    return nullptr;
}

CInvitationDlg *FindInvitationByChat(CInvWindows &registry, ITQNotification *notification)
{
    if (!notification)
        return nullptr;
    for (int i = 0; i < registry.GetCount(); i++) {
        CInvitationDlg *dialog = static_cast<CInvitationDlg *>(static_cast<CClosableWindow *>(registry.GetAt(i)));
        if (dialog && dialog->GetChat() == notification)
            return dialog;
    }
    return nullptr;
}

void RemoveInvitation(CInvWindows &registry, CInvitationDlg *dialog)
{
    if (!dialog)
        return;
    for (int i = 0; i < registry.GetCount(); i++) {
        if (static_cast<CClosableWindow *>(registry.GetAt(i)) == static_cast<CClosableWindow *>(dialog)) {
            registry.RemoveAt(i);
            break;
        }
    }
    // The entry is out of the registry by now, so the window messages that the destructor causes
    // cannot meet a half-destroyed dialog there. A dialog that was never registered is deleted
    // too.
    delete dialog;
}

void AddInvitation(CInvWindows &registry, CInvitationDlg *dialog)
{
    if (dialog)
        registry.AddTail(static_cast<CClosableWindow *>(dialog));
}

bool CreateInvitationWindow(CInvitationDlg *dialog)
{
    // WM_INITDIALOG runs inside Create, so the flash timer is already decided when the way of
    // showing the window is chosen below.
    if (!dialog || !dialog->Create(::GetDesktopWindow()))
        return false;
    ::ShowWindow(dialog->m_hWnd, dialog->GetFlashTimer() || GetQuietMode() ? SW_SHOWNOACTIVATE : SW_SHOWNORMAL);
    return true;
}
