// The registries of the client's other windows as far as the main window
// needs them to close everything: the conversation windows, the broadcast
// compose windows, the invitation dialogs, the history windows
// and the received-broadcasts window. Entries are owned by their registry:
// removing one deletes it.
#ifndef CLIENTWINDOWS_H
#define CLIENTWINDOWS_H

#include <windows.h>
#include <comdef.h>

#include "tqcontract.h"
#include "util/tqalist.h"

class CConversationWnd;
struct ITQConference;
struct ITQContact;

// One registered window (or an entry without one).
class CClosableWindow {
public:
    virtual ~CClosableWindow() {}
    // The window, or null for an entry without one.
    virtual HWND GetHandle() const = 0;
    // Set when the user kept the window open after WM_CLOSE.
    virtual bool IsCloseCancelled() const { return false; }
    // Repaints with the current colour settings (conversation and broadcast
    // windows; other entries have nothing to do).
    virtual void ApplyColors() {}
    // Takes the compose font from the settings (conversation and broadcast
    // windows; other entries have nothing to do).
    virtual void ApplyComposeFont() {}
    // The own presence changed: the message view follows it (conversation
    // and broadcast windows; other entries have nothing to do).
    virtual void RefreshViewer() {}
    // Stops the typing-notice worker of a compose area, and whether it has
    // stopped (entries without one have none running).
    virtual void StopComposeWorker() {}
    virtual bool IsComposeIdle() { return true; }
};

// A registry of owned CClosableWindow entries in the order they came.
class CWindowList : public CAList {
public:
    CWindowList() {}
    ~CWindowList();

    // Asks each window from the head to close (WM_CLOSE), removing and
    // deleting it; stops at the first that refuses, which stays registered
    // with every window behind it. True when the list is empty.
    bool CloseAll();
    // Destroys every window and empties the list: with `ask` each window is
    // first sent WM_CLOSE, else its typing-notice worker is stopped; a
    // window is deleted once that worker has ended.
    void DestroyAll(int ask = 0);
};

// Conversation windows and broadcast compose windows.
class CIMWindows : public CWindowList {
public:
    // The colour settings changed: every open window (its handle still
    // names a window) applies them, in registration order.
    void RefreshColors();
    // The compose font changed: every open window applies it.
    void ApplyComposeFontAll();
    // The own presence changed: every open window's message view follows.
    void RefreshViewers();

    // Conversation windows (convwnd/convregistry.cpp).
    ~CIMWindows();
    // Moves a new window's rectangle off the registered windows' corners by
    // a caption height and back into the virtual screen.
    void CascadePosition(HWND self, RECT &rect);
    // Another plain two-person window sharing a participant (not the own
    // user) with `window`; `name` gets that participant's full name.
    CConversationWnd *FindMergeCandidate(CConversationWnd *window, const wchar_t *ownDn, _bstr_t &name);
    // A registered window that is not destroyed has this handle.
    bool Contains(HWND window);
    // Open windows that are neither broadcasts nor chat rooms.
    int CountPlainConversations();
    // A contact's display name changed: every open window follows.
    void UpdateContact(ITQContact *contact, const wchar_t *oldName, const wchar_t *newName);
    // The look-up trace "imcwin.log" in the user's Downloads folder, on
    // while the client runs with its Debug switch.
    void SetTrace(int on);
    bool IsTraceOn() const { return m_traceOn != 0; }
    // One line, with the time in front; nothing while the trace is off.
    void TraceLine(const wchar_t *text);
    // The conference's participants and invitees.
    void TraceConference(ITQConference *conference);

private:
    HANDLE m_trace = INVALID_HANDLE_VALUE;
    int m_traceOn = 0;

    // The call on every window whose handle still names a window, in
    // registration order.
    void ForEachOpen(void (CClosableWindow::*call)());
};

// Invitation dialogs: closing destroys every dialog, none can refuse.
class CInvWindows : public CWindowList {
public:
    bool CloseAll()
    {
        DestroyAll();
        return true;
    }
};

extern CIMWindows g_imWindows;
extern CIMWindows g_broadcastWindows;
extern CInvWindows g_invWindows;

// The received-broadcasts window, null while it does not exist; the
// registry owns it.
void SetBroadcastWindow(CClosableWindow *window);
bool HasBroadcastWindow();
// Closes the received-broadcasts window: with `ask` it may refuse (answer
// 0, the window stays); otherwise, or when it agrees, it is destroyed and
// deleted. 1 when it is gone (or never was).
int CloseBroadcastWindow(int ask);

#endif
