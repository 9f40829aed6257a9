// CIMClientApi: the client's automation object (class TQClient, interfaces
// ITQClient and ITQClient2, events _ITQClientEvents), served by the running
// program as a local server. Every automation client gets the same object
// while one lives. Members reach the main window through the controller
// (appcontroller.h) and answer E_FAIL while there is none (before the main
// routine has built it and after it has ended). Commands act at once: the
// program that calls them runs on the user's behalf. A provider failure
// inside a member shows no message box (nobody may be there to close it,
// and the caller would wait): the members that act answer E_FAIL, and
// GetLastError gives the provider's error.
//
// The folder and contact edits (RenameContact, RemoveContact, MoveContact,
// ExpandFolder, RenameFolder, RemoveFolder) are not offered to callers and
// answer E_NOTIMPL.
#ifndef CLIENTAPI_H
#define CLIENTAPI_H

#include <windows.h>

#include <string>
#include <vector>

#include "TQClient.h"
#include "clientapievents.h"
#include "tqatl.h"

class CIMClientApi : public CComObjectRootEx<CComMultiThreadModel>,
                     public IDispatchImpl<ITQClient2, &IID_ITQClient2>,
                     public CProxy_ITQClientEvents<CIMClientApi>,
                     public IConnectionPointContainerImpl<CIMClientApi> {
public:
    // The scripts of the registration run register the class.
    static HRESULT WINAPI UpdateRegistry(BOOL) { return S_OK; }
    // Hands out the living object, or makes one.
    struct _CreatorClass {
        static HRESULT WINAPI CreateInstance(void *outer, REFIID iid, void **ppv);
    };

    CIMClientApi();
    ~CIMClientApi() override;

    BEGIN_COM_MAP(CIMClientApi)
    COM_INTERFACE_ENTRY(ITQClient2)
    COM_INTERFACE_ENTRY(ITQClient)
    COM_INTERFACE_ENTRY2(IDispatch, ITQClient2)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()

    BEGIN_CONNECTION_POINT_MAP(CIMClientApi)
    CONNECTION_POINT_ENTRY(DIID__ITQClientEvents)
    END_CONNECTION_POINT_MAP()

    // ITQClient
    STDMETHOD(StartConversation)(BSTR user, BSTR msg, ITQCConversation2 **conv) override;
    STDMETHOD(AddContact)(BSTR user, BSTR folder) override;
    STDMETHOD(InviteDlg)() override;
    STDMETHOD(Close)() override;
    STDMETHOD(Exit)() override;
    STDMETHOD(OptionsDlg)() override;
    STDMETHOD(SearchArchive)() override;
    STDMETHOD(Open)() override;
    STDMETHOD(LookupAvailability)(BSTR user, TQCPresenceState *state, BSTR *text) override;
    STDMETHOD(Export)(BSTR file) override;
    STDMETHOD(Import)(BSTR file) override;
    STDMETHOD(IsLoggedIn)(long *loggedIn) override;
    STDMETHOD(LogOut)() override;
    STDMETHOD(LogInDefault)() override;
    STDMETHOD(GetSelectedContactCount)(long *count) override;
    STDMETHOD(GetSelectedContact)(long index, ITQCContact2 **contact) override;
    STDMETHOD(GetRootFolder)(ITQCFolder **root) override;
    STDMETHOD(GetCustomStatusCount)(long *count) override;
    STDMETHOD(GetCustomStatus)(long index, TQCPresenceState *state, BSTR *status) override;
    STDMETHOD(SelectCustomStatus)(long index) override;
    STDMETHOD(SetAvailability)(TQCPresenceState state, BSTR status, BSTR autoReply) override;
    STDMETHOD(GetAvailability)(TQCPresenceState *state, BSTR *status) override;
    STDMETHOD(ComposeEmail)(BSTR address) override;
    STDMETHOD(SelectContact)(BSTR user, BSTR folder) override;
    STDMETHOD(ShowActionsPane)(long show) override;
    STDMETHOD(AlwaysOnTop)(long top) override;
    STDMETHOD(ShowOnlyOnlineContacts)(long set) override;
    STDMETHOD(WindowsColorScheme)(long set) override;
    STDMETHOD(CheckForNewVersion)() override;
    STDMETHOD(AddFolder)(BSTR name) override;
    STDMETHOD(RenameContact)(BSTR user, BSTR folder, BSTR newName) override;
    STDMETHOD(RemoveContact)(BSTR user, BSTR folder) override;
    STDMETHOD(MoveContact)(BSTR user, BSTR folder, BSTR newFolder) override;
    STDMETHOD(CustomStatusDlg)() override;
    STDMETHOD(MoveDlg)() override;
    STDMETHOD(PropertiesDlg)() override;
    STDMETHOD(OrganizeDlg)() override;
    STDMETHOD(ShowHelp)() override;
    STDMETHOD(AboutDlg)() override;
    STDMETHOD(GetConversationCount)(long *count) override;
    STDMETHOD(GetConversation)(long index, ITQCConversation2 **conv) override;
    STDMETHOD(ExpandFolder)(BSTR name, long expand) override;
    STDMETHOD(RenameFolder)(BSTR name, BSTR newName) override;
    STDMETHOD(RemoveFolder)(BSTR name) override;
    STDMETHOD(SortContacts)(long sort) override;
    STDMETHOD(URLCommand)(BSTR command) override;
    STDMETHOD(GetCurrentConversation)(ITQCConversation2 **conv) override;
    STDMETHOD(Notify)(BSTR caption, BSTR text) override;
    STDMETHOD(GetSetting)(BSTR name, BSTR *value) override;
    STDMETHOD(SetSetting)(BSTR name, BSTR value) override;
    STDMETHOD(GetUserDN)(BSTR *value) override;
    STDMETHOD(GetUserDisplayName)(BSTR *value) override;
    STDMETHOD(GetSelectedFolder)(long index, ITQCFolder **folder) override;
    STDMETHOD(GetLanguage)(BSTR *language) override;
    STDMETHOD(Notify2)(BSTR caption, BSTR text, BSTR bitmapFile) override;
    STDMETHOD(GetActiveTab)(long *tab) override;
    STDMETHOD(SetActiveTab)(long tab) override;
    STDMETHOD(GetHWND)(long *hwnd) override;
    STDMETHOD(NotifyWithEvent)(BSTR caption, BSTR text, BSTR bitmapFile, IDispatch *disp) override;
    STDMETHOD(SetBackgroundImage)(BSTR bitmapFile) override;
    STDMETHOD(SetFrameColor)(long color) override;
    STDMETHOD(GetIPAddress)(BSTR user, BSTR *address) override;

    // ITQClient2
    STDMETHOD(CloseConversationWnds)() override;
    STDMETHOD(JoinChat)(BSTR room) override;
    STDMETHOD(LookupUser)(BSTR user, ITQCContact2 **contact) override;
    STDMETHOD(MessageFromID)(long id, ITQCInstantMessage **msg) override;
    STDMETHOD(ConversationFromID)(long id, ITQCConversation2 **conv) override;
    STDMETHOD(GetLastError)(long *error) override;
    STDMETHOD(GetPresenceImage)(BSTR user, SAFEARRAY **image) override;
    STDMETHOD(GetPresenceTextAndImage)(BSTR user, BSTR *presence, SAFEARRAY **image) override;
    STDMETHOD(GetPresenceAndImage)(BSTR user, TQCPresenceState *state, BSTR *presence, SAFEARRAY **image) override;
    STDMETHOD(StartBroadcast)(BSTR user, BSTR msg, ITQCConversation2 **conv) override;
    STDMETHOD(StartSystemBroadcast)(BSTR msg, ITQCConversation2 **conv) override;
    STDMETHOD(ChatRoomsDlg)() override;
    STDMETHOD(HistoryDlg)(BSTR user) override;
    STDMETHOD(NotifyWithEvent2)(BSTR caption, BSTR text, SAFEARRAY *image, IDispatch *disp) override;
    STDMETHOD(SetLocation)(BSTR location) override;
    STDMETHOD(GetLocation)(BSTR *location) override;
};

// The recipients of StartBroadcast: the text split at commas, empty pieces
// skipped and a user id given twice kept once; a text of commas alone is
// itself the one id, an empty text gives none.
std::vector<std::wstring> SplitRecipients(const wchar_t *text);

// How long ITQClient::URLCommand waits for a signed-in user: this many
// rounds of the given milliseconds, pumping messages.
extern int g_urlCommandWaitRounds;
extern DWORD g_urlCommandWaitMs;

#endif
