// What the URL commands ask of the controller object (CAppController), as an
// interface the controller implements: the commands run against whatever
// implements it, so they can be built and tested before the main window.
// Texts are `_bstr_t` holders; a null holder reads as the empty text. The
// results are those of the main window's functions behind each operation.
#ifndef APPCTLCMDS_H
#define APPCTLCMDS_H

#include <windows.h>
#include <comdef.h>

class CAList;
class CConversationWnd;

class AppControllerCommands {
public:
    virtual ~AppControllerCommands() {}

    // The window started with a message sends it once it runs; with
    // `sendMessage` false the message only waits in its compose area (a
    // command from outside never sends in the user's name).
    // An empty user opens the start-conversation wizard (and answers null).
    virtual CConversationWnd *StartConversation(const _bstr_t &userId, const _bstr_t &message,
                                                bool sendMessage = true) = 0;
    // `userIds` holds BSTRs that the caller owns and frees.
    virtual CConversationWnd *StartBroadcast(CAList &userIds, const _bstr_t &message, bool sendMessage = true) = 0;
    virtual CConversationWnd *StartSystemBroadcast(const _bstr_t &message, bool sendMessage = true) = 0;
    // An empty user opens the add-contact dialog.
    virtual int AddContact(const _bstr_t &userId, const _bstr_t &folderName) = 0;
    virtual BOOL ImportContacts(const _bstr_t &file) = 0;
    virtual void ShowImportDialog() = 0;
    virtual void ShowStartConversationWizard() = 0;
    virtual BOOL SendFile(const _bstr_t &userId, const _bstr_t &file) = 0;
    virtual void LogIn() = 0;
    virtual void Exit() = 0;
    virtual void Close() = 0;
    virtual BOOL Open() = 0;
    virtual void ShowPreferences(int page) = 0;
    virtual void SearchArchive() = 0;
    virtual void JoinChat(const _bstr_t &roomName) = 0;
};

#endif
