/*
 * Fills the list box once, when the dialog opens, and afterwards copies every selection change
 * straight into m_folderName. The closing handlers only end the dialog with a result code, so the
 * choice must already be in m_folderName when they run. Row 0 stands for the root folder and is
 * stored as an empty name; any other row is stored by its text.
 */
#include "addname.h"

#include <windowsx.h>

#include <string>

#include "core/provholder.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "util/clutilwindows.h"

namespace {
const int kControl1220 = 1220; // the template's optional list beside the folders
}

LRESULT CConvAddName::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    CenterWindowEx(m_hWnd, GetParent());
    FillFolders();
    ::SendDlgItemMessageW(m_hWnd, kControl1220, LB_SETCURSEL, 0, 0);
    return TRUE;
}

int CConvAddName::AddFolderName(ITQFolder *folder)
{
    _bstr_t name = ProvFolderGetIsRoot(folder) ? LoadResString(IDS_ROOT_FOLDER) : ProvFolderGetName(folder);
    return ListBox_AddString(GetDlgItem(IDC_FOLDER_LIST), name.length() ? (const wchar_t *)name : L"");
}

void CConvAddName::FillFolders()
{
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    if (!user)
        return;
    HWND list = GetDlgItem(IDC_FOLDER_LIST);
    ListBox_ResetContent(list);
    CComPtr<ITQFolder> root;
    if (FAILED(ProvUserGetRootFolder(user, &root)) || !root)
        return;
    // The root has to go in before the sub-folders, because OnFolderSelChange takes row 0 for the
    // root whatever its text says.
    int rootRow = AddFolderName(root);
    if (!m_folderName.length())
        ListBox_SetCurSel(list, rootRow);
    long count = ProvFolderGetFolderCount(root);
    for (long i = 0; i < count; i++) {
        // A folder that cannot be fetched gets no row, so i does not give the row number; the one
        // returned by AddFolderName is used instead.
        CComPtr<ITQFolder> folder;
        if (FAILED(ProvFolderGetFolder(root, i, &folder)) || !folder)
            continue;
        int row = AddFolderName(folder);
        _bstr_t name = ProvFolderGetName(folder);
        // The match is exact and case-sensitive. Of two folders with the same name the later one
        // ends up selected.
        if (m_folderName.length() && name.length() && wcscmp(name, m_folderName) == 0)
            ListBox_SetCurSel(list, row);
    }
}

LRESULT CConvAddName::OnFolderSelChange(WORD, WORD, HWND, BOOL &)
{
    HWND list = GetDlgItem(IDC_FOLDER_LIST);
    int index = ListBox_GetCurSel(list);
    // With nothing selected the index is LB_ERR, which is -1, and the stored name stays as it was.
    if (index == 0) {
        m_folderName = L"";
    } else if (index > 0) {
        // Read whole, whatever its length.
        int length = ListBox_GetTextLen(list, index);
        if (length >= 0) {
            std::wstring text((size_t)length + 1, L'\0');
            ListBox_GetText(list, index, &text[0]);
            // The reported length may be larger than the text, so the string is cut at its
            // terminator.
            text.resize(wcslen(text.c_str()));
            m_folderName = text.c_str();
        }
    }
    return 0;
}

LRESULT CConvAddName::OnFolderDblClk(WORD, WORD, HWND, BOOL &)
{
    EndDialog(IDOK);
    return 0;
}

LRESULT CConvAddName::OnOK(WORD, WORD, HWND, BOOL &)
{
    EndDialog(IDOK);
    return 0;
}

LRESULT CConvAddName::OnCancel(WORD, WORD, HWND, BOOL &)
{
    EndDialog(IDCANCEL);
    return 0;
}
