// The registries of the client's other windows as far as the main window
// needs them to close everything: the conversation windows, the broadcast
// compose windows, the invitation dialogs, the history windows
// and the received-broadcasts window. Entries are owned by their registry:
// removing one deletes it.
#ifndef CLIENTWINDOWS_H
#define CLIENTWINDOWS_H

#include <windows.h>

#include "tqcontract.h"
#include "util/tqalist.h"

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
    // Destroys every window and empties the list.
    void DestroyAll();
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

    // The conversation-lookup trace (the Debug switch): on creates
    // "imcwin.log" in the user's Downloads folder anew, off closes it. Lines
    // are UTF-8, each after the time of writing, ended by CR LF; while the
    // file could not be made they go nowhere.
    void SetTrace(bool on);
    bool IsTracing() const { return m_trace; }
    void Trace(const wchar_t *format, ...);
    // The conference's participants and invitees, one line each.
    void TraceConference(ITQConference *conference);
    ~CIMWindows();

private:
    // The call on every window whose handle still names a window, in
    // registration order.
    void ForEachOpen(void (CClosableWindow::*call)());

    bool m_trace = false;
    HANDLE m_traceFile = INVALID_HANDLE_VALUE;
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
