// What the client's rooms below the controller ask of it: the three history
// events, handled on the thread whose history call raised them, the
// restart of the idle detector after the away settings change, and the
// main window's operations the conversation, broadcast, contact-list,
// history and archive windows start. The controller implements it and
// installs itself while the main routine runs; with nobody installed the
// history events go unhandled and the callers below do nothing.
#ifndef APPCONTROLLERLINK_H
#define APPCONTROLLERLINK_H

#include <windows.h>
#include <comdef.h>

#include "tqatlptr.h"
#include "tqcontract.h"

class CContactsCtrl;
class CConversationWnd;

// A window that asked for the next history-load event (a conversation
// window that shows its earlier history).
class HistoryLoadTarget {
public:
    virtual ~HistoryLoadTarget() {}
    // Shows the loaded history; the answer goes back to the provider.
    virtual long ShowEventText(ITQHistoryFile *file) = 0;
};

class AppControllerLink {
public:
    virtual ~AppControllerLink() {}

    // The file is used before the call returns; no reference is kept.
    virtual void OnHistoryAddString(ITQHistoryFile *file) = 0;
    // 0 or positive when the file was written, negative when it was not.
    virtual long OnHistoryWriteFile(ITQHistoryFile *file) = 0;
    virtual void OnHistoryLoadFile(ITQHistoryFile *file) = 0;

    // Stops the idle detector and, when `restart` is set, starts it again
    // with the away settings.
    virtual void RestartIdleDetector(bool restart) = 0;

    // The rest do nothing, or answer null, in a link that does not offer
    // them.

    // Whether the controller has its main window object (it may not be
    // created yet), and the main window's handle while it is a live window.
    virtual bool HasMainWindow() const { return false; }
    virtual HWND GetMainHwnd() const { return nullptr; }
    // The main window's history object and contact list; null without them.
    virtual ITQHistory *GetHistory() const { return nullptr; }
    virtual CContactsCtrl *GetContactsCtrl() const { return nullptr; }
    // Reads the history settings again (the history object follows them).
    virtual void RefreshHistorySettings() {}
    // The history object; when there is none yet but the main window is
    // there, the settings are read again first (they make it).
    ITQHistory *HistoryAfterRefresh()
    {
        if (!GetHistory() && HasMainWindow())
            RefreshHistorySettings();
        return GetHistory();
    }
    // The signed-in user's DN; empty without one.
    virtual _bstr_t GetUserDN() { return _bstr_t(); }
    // Ends the program (posted).
    virtual void Exit() {}

    // Conversations: opened or found with a contact, started with the
    // contacts of a list, the room-password dialog (the conference joined,
    // or null), the participant wizard for a window in invite or
    // conversation mode (posted).
    virtual CConversationWnd *OpenConversationWith(ITQContact *contact, const _bstr_t &text, int flags)
    {
        return nullptr;
    }
    virtual bool StartConversationWithSelection(CContactsCtrl *contacts) { return false; }
    // A broadcast window with the contact as its first recipient, after the
    // main window's checks (signed in, own presence, not the user); null
    // when refused.
    virtual CConversationWnd *OpenConversation(ITQContact *contact) { return nullptr; }
    virtual CComPtr<ITQConference> AskChatPassword(const _bstr_t &roomName) { return CComPtr<ITQConference>(); }
    virtual void ShowInviteWizardForConversation(CConversationWnd *window) {}
    virtual void ShowInviteWizard(CConversationWnd *window) {}
    // Posts the contact to a conversation window with a reference for it.
    virtual void PostContactDrop(HWND window, ITQContact *contact) {}
    // A contact's display name changed: the open windows follow.
    virtual void UpdateContactInConversations(ITQContact *contact, const wchar_t *oldName,
                                              const wchar_t *newName) {}
    virtual void UpdateContactInBroadcasts(ITQContact *contact, const wchar_t *oldName, const wchar_t *newName) {}

    // History windows: a loader job done (posted with its window), a window
    // closed (posted).
    virtual void PostHistoryLoaded(WPARAM a, LPARAM b) {}
    virtual void PostHistoryWindowClosed(HWND window) {}
    // The window that receives the next history-load event; a window being
    // destroyed stops waiting for it.
    virtual void SetPendingEventWindow(HistoryLoadTarget *window) {}
    virtual void ForgetPendingEventWindow(HistoryLoadTarget *window) {}
};

// The running controller; null before and after.
extern AppControllerLink *g_appControllerLink;

// The main window's handle through the running controller; null without
// one, before the window exists and after it is gone.
HWND MainWindowHandle();

#endif
