// The registry of broadcast compose windows (see bcastwindows.h).
#include "bcastwindows.h"

#include "convwnd/convkinds.h"
#include "convwnd/convwnd.h"
#include "core/appcontrollerlink.h"
#include "core/clientwindows.h"
#include "provcalls.h"

namespace {

// Looks up, raises and opens broadcast compose windows through the shared list g_broadcastWindows.
// Entry turns a list slot into a live window or null, and At counts only the live ones, so the
// searches built on At skip windows that are closing. The open functions first look for a window
// to reuse where one can match, and otherwise start a new one and register it.
CConversationWnd *Entry(int index)
{
    CClosableWindow *entry = static_cast<CClosableWindow *>(g_broadcastWindows.GetAt(index));
    CConversationWnd *window = dynamic_cast<CConversationWnd *>(entry);
    return window && !window->IsDestroyed() && window->m_hWnd && ::IsWindow(window->m_hWnd) ? window : nullptr;
}

void Raise(CConversationWnd *window)
{
    if (window->IsIconic())
        window->ShowWindow(SW_RESTORE);
    window->BringWindowToTop();
    ::SetForegroundWindow(window->m_hWnd);
    // Posted, not sent, so the window takes it from the queue after the present message has been
    // handled.
    window->PostMessageW(WM_SETFOCUS, 0, 0);
}

} // namespace

CConversationWnd *CBroadcastWindows::At(int index)
{
    int n = 0;
    for (int i = 0; i < g_broadcastWindows.GetCount(); i++)
        if (CConversationWnd *w = Entry(i))
            if (n++ == index)
                return w;
    return nullptr;
}

int CBroadcastWindows::Count()
{
    int n = 0;
    while (At(n))
        n++;
    return n;
}

CConversationWnd *CBroadcastWindows::FindByRecipients(const std::vector<ITQContact *> &contacts)
{
    // The participant count includes the own user, hence the minus one: three contacts need four
    // active participants. The equal count goes together with MatchRecipients to rule out a window
    // with further recipients.
    for (int i = 0; CConversationWnd *w = At(i); i++)
        if (!w->IsSystemBroadcast() && w->GetActiveParticipantCount() - 1 == (int)contacts.size() &&
            w->MatchRecipients(contacts))
            return w;
    return nullptr;
}

void CBroadcastWindows::SetOfflineAll(bool offline)
{
    for (int i = 0; CConversationWnd *w = At(i); i++)
        w->SetOffline(offline);
}

CConversationWnd *CBroadcastWindows::FindSystemBroadcast()
{
    for (int i = 0; CConversationWnd *w = At(i); i++)
        if (w->IsSystemBroadcast())
            return w;
    return nullptr;
}

CConversationWnd *OpenBroadcastWindow(ITQContact *contact)
{
    if (!contact)
        return nullptr;
    CConversationWnd *window = new CConversationWnd;
    // Until it is registered the window belongs to this function, so a failed start deletes it
    // here.
    if (!window->StartBroadcastWithContact(contact)) {
        delete window;
        return nullptr;
    }
    return RegisterAndCreate(g_broadcastWindows, window, 0);
}

CConversationWnd *ShowSystemBroadcastWindow()
{
    if (CConversationWnd *open = CBroadcastWindows::FindSystemBroadcast()) {
        Raise(open);
        return open;
    }
    CConversationWnd *window = new CConversationWnd;
    if (!window->StartSystemBroadcast()) {
        delete window;
        return nullptr;
    }
    return RegisterAndCreate(g_broadcastWindows, window, 0);
}

CConversationWnd *StartBroadcastToContacts(const std::vector<ITQContact *> &contacts)
{
    if (contacts.empty())
        return nullptr;
    if (CConversationWnd *open = CBroadcastWindows::FindByRecipients(contacts)) {
        Raise(open);
        return open;
    }
    HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
    CConversationWnd *window = nullptr;
    // The main window opens it, after its checks of the own presence.
    for (ITQContact *contact : contacts)
        if ((window = g_appControllerLink ? g_appControllerLink->OpenConversation(contact)
                                          : OpenBroadcastWindow(contact)) != nullptr)
            break;
    if (window) {
        // The window was opened with a single contact, the first one that succeeded; the whole
        // list is handed over now.
        window->AddParticipants(contacts);
        window->PostMessageW(WM_SETFOCUS, 0, 0);
    }
    ::SetCursor(previous);
    return window;
}
