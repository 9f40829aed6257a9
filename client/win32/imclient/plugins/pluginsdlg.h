// CPluginsDlg: the loaded plug-ins, one row per plug-in name, with their
// makers and description files; a click on a column heading sorts by it
// (a second click on the same one reverses the order). It changes nothing.
#ifndef PLUGINSDLG_H
#define PLUGINSDLG_H

#include <windows.h>
#include <commctrl.h>

#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "tqatlwin.h"

// The list view, a plain window of the dialog's.
class CPluginsList : public CWindowImpl<CPluginsList> {
public:
    BEGIN_MSG_MAP(CPluginsList)
    END_MSG_MAP()
};

class CPluginsDlg : public CDialogImpl<CPluginsDlg> {
public:
    enum { IDD = IDD_PLUGINS };

    BEGIN_MSG_MAP(CPluginsDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    NOTIFY_HANDLER(IDC_PLUGIN_LIST, LVN_COLUMNCLICK, OnColumnClick)
    COMMAND_ID_HANDLER(IDOK, OnEnd)
    COMMAND_ID_HANDLER(IDCANCEL, OnEnd)
    END_MSG_MAP()

    HWND GetList() const { return m_list.m_hWnd; }
    // Sorts by a column as a click on its heading does.
    void SortBy(int column);

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnColumnClick(int, LPNMHDR, BOOL &);
    LRESULT OnEnd(WORD, WORD id, HWND, BOOL &);
    static int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM dialog);

    CPluginsList m_list;
    int m_sortColumn = -1;
    bool m_descending = false;
    DialogFont m_font;
};

#endif
