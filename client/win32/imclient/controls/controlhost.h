// What the client's shared controls read from the parts of the client they
// sit in: the provider holder with the signed-in user, the settings store
// with the saved custom states, the main window's colour mode and tab
// selection, the plug-ins' tab items, and the few dialogs and objects of
// the conversation windows that the rich-edit wrapper uses. The running
// client installs its own host at start-up; until it does, the defaults
// answer as a client with nobody signed in, default settings, no plug-ins
// and no conversation windows.
#ifndef CONTROLHOST_H
#define CONTROLHOST_H

#include <windows.h>
#include <comdef.h>
#include <richole.h>

#include "tqcontract.h"

class CDropTarget;

// The signed-in user as the presence selector shows it. A value the
// provider could not give holds its fall-back: presence unknown, empty
// texts, not secure.
struct OwnUserView {
    TQPresenceState availability = TQPrsUnknown;
    _bstr_t availabilityText;
    _bstr_t displayName;
    _bstr_t displayUserId;
    bool secure = false;
};

// One saved custom state of the user.
struct SavedStateView {
    TQPresenceState state = TQPrsAvailable;
    _bstr_t title;
    _bstr_t autoReply;
};

// One tab item of the plug-ins (an item of kind 1, in list order).
struct TabItemView {
    _bstr_t text;
    _bstr_t imageSource; // a bitmap file or "library|id"; empty for none
};

class ControlHost {
public:
    virtual ~ControlHost() {}

    // ---- the provider holder
    // False when nobody is signed in.
    virtual bool GetOwnUser(OwnUserView *view);
    // A user is signed in, the provider gives the user's settings object,
    // and that object allows changing the saved states.
    virtual bool CanModifySavedStatusList();

    // ---- the settings store
    virtual long GetSavedStatusCount();
    virtual bool GetSavedStatus(long index, SavedStateView *state);
    // Ask before a web link is opened (default off), and the answer used
    // while not asking (default on).
    virtual bool GetMsgAskToConnectToInternet();
    virtual void SetMsgAskToConnectToInternet(bool ask);
    virtual bool GetMsgConnectToInternet();
    virtual void SetMsgConnectToInternet(bool connect);

    // ---- the main window
    // The main window draws in the system's window colours.
    virtual bool WindowsColorsMode();
    virtual int GetTabItemCount();
    virtual bool GetTabItem(int index, TabItemView *item);
    // The tab item on show, -1 while the contact list is shown.
    virtual int GetActiveTabItem();
    // Shows a tab item's pane, or the contact list for -1.
    virtual void ShowTab(int index);

    // ---- dialogs and objects of the conversation windows
    // The question whether a web link may be opened, modal over `owner`:
    // IDYES or IDNO, with *askAgain false when the user ticked "do not ask
    // again"; any other answer means the question was not answered.
    virtual int AskConnectToInternet(HWND owner, bool *askAgain);
    // A new conversation drop target (reference count 0) whose drops go to
    // `owner`; null when there is none.
    virtual CDropTarget *NewConversationDropTarget(HWND owner);
    // Inserts a copy of the bitmap at the selection as a static picture
    // carrying `userValue`; the caller keeps the bitmap.
    virtual bool InsertPicture(IRichEditOle *ole, HBITMAP bitmap, DWORD userValue);
};

// The installed host, or the defaults.
ControlHost &GetControlHost();
// Installs a host (not owned); null puts the defaults back.
void SetControlHost(ControlHost *host);

#endif
