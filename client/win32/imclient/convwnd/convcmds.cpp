// The conversation window's commands: from its menu bar, the client's
// accelerators and the compose toolbar. Edit commands act on the control
// that has the focus and on no other; the participant commands act on the
// participants the pane's commands name (SelectedParticipants).
#include "convwnd.h"

#include "history/historywnd.h"

#include "about/aboutdlg.h"
#include "chatrooms/chatpassword.h"
#include "convdlgs/addname.h"
#include "convdlgs/availfilesdlg.h"
#include "convdlgs/shelllinks.h"
#include "convtext.h"
#include "core/clientseams.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "directory/userpicker.h"
#include "directory/searchwizard.h"
#include "history/historywnd.h"
#include "core/appcontrollerlink.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/clutilhelp.h"
#include "util/bstrtext.h"

namespace {

// Where users tell the makers what they think of the client.
const wchar_t kFeedbackAddress[] = L"https://help.ostrel.com/quillet/feedback.html";
// The keyboard forms of Help and Send a File.
const UINT kHelpKey = 1800, kChooseFileKey = 1834;

// A presence not named here counts as unreachable. CanInvite relies on this for the other party of
// a two-person conversation.
bool IsReachable(long presence)
{
    return presence == TQPrsBusy || presence == TQPrsAway || presence == TQPrsIdle || presence == TQPrsAvailable;
}

void Beep() { g_clientSeams.messageBeep(MB_OK); }

} // namespace

LRESULT CConversationWnd::OnCommand(UINT, WPARAM wp, LPARAM, BOOL &handled)
{
    // Menus (0) and accelerators (1) send their command as the code; the
    // toolbar's buttons send BN_CLICKED (0) too. Other notifications are
    // not commands.
    if (HIWORD(wp) > 1) {
        handled = FALSE;
        return 0;
    }
    // RunCommand sets this to true for each id it knows, even when the command had nothing to do.
    // The result is 0 for those and 1 for the rest, which are also passed on as not handled.
    bool acted = false;
    if (!RunCommand(LOWORD(wp), acted))
        handled = FALSE;
    return acted ? 0 : 1;
}

// Runs one command and returns whether the id is known here. A known command that does not apply,
// such as Cut without the focus in the compose area, still returns true and so goes no further.
// The return value and acted agree on every path.
bool CConversationWnd::RunCommand(UINT id, bool &acted)
{
    acted = true;
    CComposeWnd &compose = m_compose.Edit();
    CFullTextWnd &viewer = m_viewer.Transcript();
    HWND focus = ::GetFocus();
    // The handles must be equal: focus on any other window, even one inside the same area, counts
    // as neither compose nor viewer.
    const bool inCompose = focus && compose.m_hWnd == focus;
    const bool inViewer = focus && viewer.m_hWnd == focus;
    // Only the send and line-break keys use this; they beep when it is false. ID_SEND goes
    // straight to SendNow without it.
    const bool mayWrite = !m_offline && m_conference && m_compose.IsWritable();

    // Zoom ids are consecutive and levels count from 1, so ID_ZOOM_FIRST + 2 asks for level 3. The
    // emoticon ids below are turned into an index counting from 0.
    if (id >= ID_ZOOM_FIRST && id <= ID_ZOOM_LAST) {
        SetZoom(id - ID_ZOOM_FIRST + 1);
        return true;
    }
    if (id >= ID_EMOTICON_FIRST && id <= ID_EMOTICON_LAST) {
        if (inCompose)
            compose.InsertEmoticon(id - ID_EMOTICON_FIRST);
        return true;
    }
    switch (id) {
    case ID_CLOSE_TO_TRAY:
    case ID_KEY_CLOSE:
    case ID_KEY_ESCAPE:
        Close(false);
        return true;
    // m_forceNoSave turns printing, opening and the three save commands into no-ops. They still
    // count as handled, so nothing else picks them up.
    case ID_PRINT:
    case ID_KEY_PRINT:
        // Headed by the time of printing and the participants.
        if (!m_forceNoSave)
            viewer.Print(Text(CFullTextWnd::FormatEntryTime()),
                         Text(CFullTextWnd::BuildParticipantsLine(m_participants)));
        return true;
    case ID_SAVE_AS:
        if (!m_forceNoSave)
            SaveAs();
        return true;
    case ID_HELP:
    case kHelpKey:
        OpenHelpPage();
        return true;
    case ID_ABOUT: {
        CAboutDlg about;
        about.DoModal(m_hWnd);
        return true;
    }
    case ID_OPEN_SAVED:
    case ID_KEY_OPEN:
        if (!m_forceNoSave)
            OpenSaved();
        return true;
    case ID_SAVE:
    case ID_KEY_SAVE:
        if (!m_forceNoSave)
            Save();
        return true;
    case ID_SAVE_TO_SHARED:
        if (!m_forceNoSave)
            SaveToSharedFolder();
        return true;
    case ID_CHOOSE_FILE:
    case kChooseFileKey:
        ChooseAndSendFile();
        return true;
    case ID_AVAILABLE_FILES:
        ShowAvailableFiles();
        return true;
    case ID_EDIT_UNDO:
    case ID_KEY_UNDO:
        if (inCompose)
            m_compose.RunEditCommand(ID_EDIT_UNDO);
        return true;
    case ID_EDIT_CUT:
    case ID_KEY_CUT:
        if (inCompose)
            m_compose.RunEditCommand(ID_EDIT_CUT);
        return true;
    case ID_COPY:
    case ID_KEY_COPY:
        if (inCompose)
            m_compose.RunEditCommand(ID_COPY);
        else if (inViewer)
            viewer.Copy();
        return true;
    case ID_EDIT_PASTE:
    case ID_KEY_PASTE:
        if (inCompose)
            m_compose.RunEditCommand(ID_EDIT_PASTE);
        return true;
    case ID_EDIT_DELETE:
    case ID_KEY_DELETE:
        if (inCompose)
            m_compose.RunEditCommand(ID_EDIT_DELETE);
        return true;
    case ID_EDIT_FIND:
        if (inViewer)
            ShowFind();
        return true;
    case ID_EDIT_SELECT_ALL:
    case ID_SELECT_ALL:
        if (inCompose)
            m_compose.RunEditCommand(ID_EDIT_SELECT_ALL);
        else if (inViewer)
            viewer.SelectAll();
        return true;
    case ID_EDIT_FONT:
        if (inCompose)
            m_compose.RunEditCommand(ID_EDIT_FONT);
        return true;
    case ID_CONV_ALWAYS_ON_TOP:
        ToggleAlwaysOnTop();
        return true;
    case ID_SHOW_TIMESTAMPS:
    case ID_KEY_RENAME: {
        // The new state is the opposite of what the viewer shows now, not of the stored preference
        // or the menu's check mark. Preference, view and menu are then all set from this one
        // value, which keeps them together whether the menu or the key was used.
        const bool on = !m_viewer.GetShowTimestamps();
        g_prefsStore.SetMsgShowTimestamp(on);
        ShowTimestamp(on);
        CheckMenuItem(::GetMenu(m_hWnd), ID_SHOW_TIMESTAMPS, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
        return true;
    }
    case ID_SHOW_TOOLBAR: {
        const bool on = !m_compose.IsToolbarShown();
        g_prefsStore.SetMsgShowToolbar(on);
        ShowToolbar(on);
        CheckMenuItem(::GetMenu(m_hWnd), ID_SHOW_TOOLBAR, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
        return true;
    }
    case ID_SHOW_SIDE_PANEL:
        ToggleSidePanel();
        return true;
    case ID_ADD_PARTICIPANT_TO_CONTACTS:
        AddSelectedToContacts();
        return true;
    case ID_INVITE:
        OnInvite();
        return true;
    case ID_ROOM_PROPERTIES:
        ShowRoomProperties();
        return true;
    case ID_SEND:
        SendNow();
        return true;
    case ID_EMAIL_PARTICIPANTS:
        if (!m_offline)
            EmailSelected();
        return true;
    case ID_FEEDBACK:
        OpenAddressWithShell(m_hWnd, kFeedbackAddress, L"open");
        return true;
    case ID_KEY_ALT_ENTER:
    case ID_KEY_SEND:
        // Without the focus in the compose area the key leaves the switch and normally ends as not
        // handled, so it remains available to whatever has the focus. The same holds for the
        // line-break keys below.
        if (!inCompose)
            break;
        if (mayWrite)
            SendNow();
        else
            Beep();
        return true;
    case ID_KEY_SHIFT_ENTER:
    case ID_KEY_CTRL_ENTER:
        if (!inCompose)
            break;
        if (mayWrite)
            m_compose.InsertLineBreak();
        else
            Beep();
        return true;
    case ID_CONTEXT_MENU:
        // The keyboard's menu: under the caret of the area with the focus.
        if (inCompose)
            m_compose.ShowContextMenuAtCaret();
        else if (inViewer)
            m_viewer.ShowContextMenu((LPARAM)-1);
        return true;
    case ID_KEY_NEXT_FIELD:
    case ID_KEY_PREVIOUS_FIELD:
        MoveFocus(id == ID_KEY_NEXT_FIELD);
        return true;
    case ID_NEXT_TAB:
        // This puts a tab character into the text; moving between the areas has its own two
        // commands above.
        if (inCompose)
            compose.ReplaceSelection(L"\t");
        return true;
    case ID_KEY_BOLD:
        if (inCompose)
            m_compose.ToggleBold();
        return true;
    case ID_KEY_ITALIC:
        if (inCompose)
            m_compose.ToggleItalic();
        return true;
    case ID_KEY_UNDERLINE:
        if (inCompose)
            m_compose.ToggleUnderline();
        return true;
    case ID_SET_TOPIC:
        SetTopic();
        return true;
    case ID_CONVERSATION_WITH_SELECTED: {
        // Both conditions make the command do nothing, yet it is still reported as handled.
        if (m_offline || !g_appControllerLink)
            return true;
        g_appControllerLink->StartConversationWithSelection(&m_partic.Contacts());
        return true;
    }
    case ID_SHOW_HISTORY:
        // A room's history is the room's file, even while logged off; a
        // conversation's, a window on the file of each partner the user
        // picks (the picker shows only with several partners).
        if (IsChatRoom() && !IsBroadcastKind()) {
            ShowChatRoomHistory(Text(m_chat->GetRoomName()));
        } else if (!m_offline) {
            // The selection comes back as an object this code must delete, hence the unique_ptr.
            // Null means there is nothing to show.
            std::unique_ptr<CParticipants> chosen(m_participants.SelectForConversation(Text(m_ownUserId)));
            if (chosen)
                ShowHistoryForParticipants(*chosen, Text(m_ownUserId));
        }
        return true;
    case ID_START_WEB_MEETING:
        if (!m_offline)
            StartWebMeeting();
        return true;
    default:
        break;
    }
    // The plug-in range is tested after the switch, so a built-in command with the same id would
    // win. The plug-in menu gets an index counting from 0.
    if (id >= CPluginMenu::kFirstCommand && id <= CPluginMenu::kLastCommand) {
        m_pluginMenu.Invoke(id - CPluginMenu::kFirstCommand, m_hWnd);
        return true;
    }
    acted = false;
    return false;
}

// ---- view ---------------------------------------------------------------------------

void CConversationWnd::SetZoom(int level)
{
    // The level is read back because the viewer replaces one outside 1 to 5 with 3: asking for 9
    // should leave the radio mark on ID_ZOOM_FIRST + 2. Marking the requested level instead could
    // point outside the group.
    m_viewer.SetZoomLevel(level);
    m_zoom = m_viewer.GetZoomLevel();
    if (HMENU menu = ::GetMenu(m_hWnd))
        CheckMenuRadioItem(menu, ID_ZOOM_FIRST, ID_ZOOM_LAST, ID_ZOOM_FIRST + m_zoom - 1, MF_BYCOMMAND);
}

// The viewer posts this after a choice in its own context menu, when it has already zoomed.
// Setting the same level again brings m_zoom and the menu bar into line, and cannot loop, since
// the viewer posts only from its menu command and not from SetZoomLevel.
LRESULT CConversationWnd::OnZoomed(UINT, WPARAM wp, LPARAM, BOOL &)
{
    SetZoom((int)wp);
    return 0;
}

void CConversationWnd::ToggleAlwaysOnTop()
{
    // The field is only read here. The next toggle goes the other way only if SetAlwaysOnTop has
    // updated it.
    const bool on = !m_alwaysOnTop;
    g_prefsStore.SetMsgAlwaysOnTop(on);
    CheckMenuItem(::GetMenu(m_hWnd), ID_CONV_ALWAYS_ON_TOP, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    SetAlwaysOnTop(on);
}

void CConversationWnd::ToggleSidePanel()
{
    const bool show = !m_showSide;
    g_prefsStore.SetMsgShowSidePanel(show);
    CheckMenuItem(::GetMenu(m_hWnd), ID_SHOW_SIDE_PANEL, MF_BYCOMMAND | (show ? MF_CHECKED : MF_UNCHECKED));
    ShowControlPanel(show);
}

// Forward: compose -> pane (when shown) or viewer; pane -> viewer; viewer ->
// toolbar; toolbar -> compose. Backward the other way round; from the
// viewer backward only to a shown pane.
void CConversationWnd::MoveFocus(bool forward)
{
    HWND focus = ::GetFocus();
    HWND compose = m_compose.Edit().m_hWnd, viewer = m_viewer.Transcript().m_hWnd;
    // A hidden pane becomes null, which takes it out of the round: forward from the compose area
    // then leads to the viewer, and backward from the viewer leads nowhere.
    HWND pane = m_showSide && m_partic.IsWindowVisible() ? m_partic.m_hWnd : nullptr;
    HWND toolbar = m_compose.Toolbar().GetHandle();
    // The children count too, because the pane's list and not its frame holds the focus. A null
    // window never matches, so the test for a hidden pane is simply false.
    auto inside = [focus](HWND window) { return window && focus && (focus == window || ::IsChild(window, focus)); };
    HWND next = nullptr;
    if (inside(compose))
        next = forward ? (pane ? pane : viewer) : toolbar;
    else if (inside(pane))
        next = forward ? viewer : compose;
    else if (inside(viewer))
        next = forward ? toolbar : pane;
    else if (inside(toolbar))
        next = forward ? compose : viewer;
    // Nothing moves when the focus is in none of the four areas or the next one is hidden. With
    // the toolbar hidden, for example, going backward from the compose area leaves the focus where
    // it is.
    if (!next || !::IsWindowVisible(next))
        return;
    // The pane's list takes the keys, not the pane's frame: its rows are
    // walked with the arrows and Enter opens one's properties.
    if (next == pane)
        m_partic.FocusList();
    else
        ::SetFocus(next);
}

// ---- participants -------------------------------------------------------------------

bool CConversationWnd::CanInvite()
{
    // Only a conversation with exactly two active participants can be refused, and only when the
    // other one has a contact whose presence in the pane is not reachable. With three active
    // participants the presence is not looked at, and an unknown partner does not block the
    // invitation.
    if (m_participants.GetActiveCount() != 2)
        return true;
    CParticipant *other = GetOtherParticipant();
    if (!other || !other->m_contact)
        return true;
    return IsReachable(m_partic.GetPresence(Text(other->m_userId)));
}

// Tells whether count more participants may be added, asking the user when they would pass the
// maximum. With a maximum of 10 and 8 active, 2 more pass silently (10 >= 10) and 3 more bring up
// the question. Yes returns true, so the limit can be overridden here; without a conference the
// answer is false and no message appears.
bool CConversationWnd::CheckParticipantLimit(int count)
{
    if (!m_conference)
        return false;
    const long maximum = ProvConferenceGetMaxParticipants(m_conference);
    if (maximum >= count + m_participants.GetActiveCount())
        return true;
    // A broadcast counts recipients (a system broadcast has none to add).
    _bstr_t word = LoadResString(m_broadcast ? IDS_WORD_RECIPIENTS : IDS_WORD_PARTICIPANTS);
    wchar_t text[512];
    // The string takes the number first and then the same word twice; the format letters have to
    // match the arguments in type and order.
    FormatResText(text, ARRAYSIZE(text), Text(LoadResString(IDS_TOO_MANY_PARTICIPANTS)), "dss", (int)maximum,
                  Text(word), Text(word));
    return ShowMessageBox(text, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

// The invite command: the main window runs the participant wizard for this
// window (a broadcast's recipients, a room's or a conversation's invitees).
void CConversationWnd::OnInvite()
{
    if (m_offline || !g_appControllerLink)
        return;
    // A room asks only whether the user is still one of its members.
    if (IsChatRoom() && !m_chat->IsStillMember()) {
        ShowMessageBox(Text(LoadResString(IDS_NOT_IN_ROOM)), MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!m_conference)
        return;
    // Broadcasts have their own wizard call and leave before CanInvite, as the partner's presence
    // does not matter for adding a recipient.
    if (IsBroadcastKind()) {
        g_appControllerLink->ShowInviteWizardForConversation(this);
        return;
    }
    if (!IsChatRoom() && !CanInvite()) {
        ShowMessageBox(Text(LoadResString(IDS_CANNOT_INVITE)), MB_OK | MB_ICONINFORMATION);
        return;
    }
    g_appControllerLink->ShowInviteWizard(this);
}

void CConversationWnd::AddSelectedToContacts()
{
    std::vector<CParticipant *> selected = SelectedParticipants();
    // Only the first selected participant is added, however many are selected, and that one must
    // have a contact.
    if (m_offline || selected.empty() || !selected[0]->m_contact)
        return;
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user)
        return;
    CConvAddName dialog;
    if (dialog.DoModal(m_partic.m_hWnd ? m_partic.m_hWnd : m_hWnd) != IDOK)
        return;
    CComPtr<ITQFolder> root, target;
    if (FAILED(ProvUserGetRootFolder(user, &root)) || !root)
        return;
    // An empty folder name stands for the root folder itself.
    if (!dialog.m_folderName.length()) {
        target = root;
    } else {
        // Only folders directly under the root are searched. The comparison is exact, including
        // case, and the first match ends the loop. If no folder matches, target stays null and
        // nothing is added.
        const long count = ProvFolderGetFolderCount(root);
        for (long i = 0; i < count && !target; i++) {
            CComPtr<ITQFolder> folder;
            if (SUCCEEDED(ProvFolderGetFolder(root, i, &folder)) && folder &&
                wcscmp(Text(ProvFolderGetName(folder)), Text(dialog.m_folderName)) == 0)
                target = folder;
        }
    }
    if (target)
        ProvFolderAddContact(target, selected[0]->m_contact);
}

void CConversationWnd::EmailSelected()
{
    std::vector<std::wstring> addresses;
    // Participants without a contact have no address to ask for and are left out. If the resulting
    // link is empty, nothing is opened.
    for (CParticipant *p : SelectedParticipants())
        if (p->m_contact)
            addresses.push_back(Text(ProvContactGetEMailAddress(p->m_contact)));
    const std::wstring link = BuildMailtoLink(addresses);
    if (!link.empty())
        OpenAddressWithShell(m_hWnd, link.c_str(), nullptr);
}

void CConversationWnd::StartWebMeeting()
{
    if (!g_providerHolder)
        return;
    _bstr_t address;
    CComPtr<ITQNotification> notification;
    // The order matters: the meeting is created, its page opened for the user, and only then are
    // the others notified. If the page cannot be opened, nobody is invited to the meeting.
    if (!g_providerHolder->CreateMeetingInvitation(address, &notification)) {
        ShowMessageBox(Text(LoadResString(IDS_MEETING_FAILED)), MB_OK | MB_ICONERROR);
        return;
    }
    // The call succeeded but gave no address or no notification, so this ends without a message,
    // unlike the failures before and after it.
    if (!address.length() || !notification)
        return;
    if (!OpenAddressWithShell(m_hWnd, address, L"open")) {
        ShowMessageBox(Text(LoadResString(IDS_MEETING_FAILED)), MB_OK | MB_ICONERROR);
        return;
    }
    for (CParticipant *p : SelectedParticipants())
        if (p->m_contact)
            ProvNotificationAddContact(notification, p->m_contact);
    // Sent once after the loop, so a single notification goes to all the contacts added.
    ProvNotificationSend(notification);
}

// ---- dialogs ------------------------------------------------------------------------

void CConversationWnd::ShowAvailableFiles()
{
    CAvailFilesDlg dialog(&m_availFiles);
    dialog.DoModal(m_hWnd);
}

void CConversationWnd::ShowFind()
{
    // At most one find window exists per conversation, and m_find owns its object. An open one
    // just gets the focus. An object whose window is already gone is deleted before a new one is
    // made, and a failed creation resets the pointer to null so that the next call starts afresh.
    if (m_find && m_find->IsWindow()) {
        m_find->SetFocus();
        return;
    }
    delete m_find;
    m_find = new CFindText(&m_viewer.Transcript());
    if (!m_find->Create(m_hWnd)) {
        delete m_find;
        m_find = nullptr;
        return;
    }
    m_find->ShowWindow(SW_SHOW);
}

LRESULT CConversationWnd::OnFindClosed(UINT, WPARAM, LPARAM, BOOL &)
{
    // The object is deleted only when its window is really gone. If a new find window has been
    // opened before this message arrives, it is left alone.
    if (m_find && !m_find->IsWindow()) {
        delete m_find;
        m_find = nullptr;
    }
    return 0;
}

void CConversationWnd::SetTopic()
{
    if (!IsChatRoom() || m_offline)
        return;
    CChatTopic dialog;
    dialog.m_topic = ProvConferenceGetTopic(m_conference);
    // The room and the header change only after the provider has accepted the topic; a cancelled
    // dialog or a refused call leaves both as they were. The provider gets the text as entered,
    // while the local copy goes through BoundedPeerText.
    if (dialog.DoModal(m_hWnd) == IDOK && SUCCEEDED(ProvConferenceSetTopic(m_conference, dialog.m_topic))) {
        m_chat->SetTopic(BoundedPeerText(Text(dialog.m_topic)));
        m_header.Refresh(true);
    }
}
