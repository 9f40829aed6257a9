// The main window's commands on its contact list: the add-contact wizard,
// properties, new folders, deleting and renaming, the Delete and Enter
// keys, the move dialog, import and export. The main window chains this
// map; what opens conversation windows goes on through the main window's
// own routes (message 1028).
#ifndef CONTACTCOMMANDS_H
#define CONTACTCOMMANDS_H

#include <windows.h>
#include <comdef.h>

#include "core/tqclres.h"
#include "tqatlwin.h"

class CMainWindow;

// Message 1049 (properties of the selection) and 1053 (add-contact wizard).
#define WM_MAIN_CONTACT_PROPERTIES (WM_USER + 25)
#define WM_MAIN_CONTACT_ADD (WM_USER + 29)

class CContactCommands : public CMessageMap {
public:
    explicit CContactCommands(CMainWindow *main) : m_main(main) {}

    BEGIN_MSG_MAP(CContactCommands)
    MESSAGE_HANDLER(WM_MAIN_CONTACT_PROPERTIES, OnPropertiesMessage)
    MESSAGE_HANDLER(WM_MAIN_CONTACT_ADD, OnAddContactMessage)
    COMMAND_ID_HANDLER(ID_ADD_CONTACT, OnAddContact)
    COMMAND_ID_HANDLER(ID_PROPERTIES, OnProperties)
    COMMAND_ID_HANDLER(ID_KEY_ALT_ENTER, OnPropertiesOfOne)
    COMMAND_ID_HANDLER(ID_NEW_FOLDER, OnNewFolder)
    COMMAND_ID_HANDLER(ID_DELETE, OnDelete)
    COMMAND_ID_HANDLER(ID_RENAME, OnRename)
    COMMAND_ID_HANDLER(ID_KEY_RENAME, OnRename)
    COMMAND_ID_HANDLER(ID_KEY_DELETE, OnDeleteKey)
    COMMAND_ID_HANDLER(ID_KEY_ENTER, OnEnterKey)
    COMMAND_ID_HANDLER(ID_MOVE_CONTACT, OnMove)
    COMMAND_ID_HANDLER(ID_IMPORT_CONTACTS, OnImport)
    COMMAND_ID_HANDLER(ID_EXPORT_CONTACTS, OnExport)
    END_MSG_MAP()

private:
    LRESULT OnPropertiesMessage(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnAddContactMessage(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnAddContact(WORD, WORD, HWND, BOOL &);
    LRESULT OnProperties(WORD, WORD, HWND, BOOL &);
    LRESULT OnPropertiesOfOne(WORD, WORD, HWND, BOOL &);
    LRESULT OnNewFolder(WORD, WORD, HWND, BOOL &);
    LRESULT OnDelete(WORD, WORD, HWND, BOOL &);
    LRESULT OnRename(WORD, WORD, HWND, BOOL &);
    LRESULT OnDeleteKey(WORD, WORD, HWND, BOOL &);
    LRESULT OnEnterKey(WORD, WORD, HWND, BOOL &);
    LRESULT OnMove(WORD, WORD, HWND, BOOL &);
    LRESULT OnImport(WORD, WORD, HWND, BOOL &);
    LRESULT OnExport(WORD, WORD, HWND, BOOL &);

    CMainWindow *m_main;
};

// What the main window's operations of the same names do: a new folder of
// the main list (asking for the right first), and the export and import
// with a file name or, for an empty one, the file dialog.
bool AddFolderToContactList(CMainWindow &main, const wchar_t *name, int flag);
bool ExportContactList(CMainWindow &main, const wchar_t *file);
bool ImportContactList(CMainWindow &main, const wchar_t *file);

#endif
