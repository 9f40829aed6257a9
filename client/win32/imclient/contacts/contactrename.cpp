// The in-place rename of a contact tree row: the edit, and the tree's
// start, end and application of a rename.
#include "contactrename.h"

#include <string>

#include "contactstree.h"
#include "core/appcontrollerlink.h"
#include "provcalls.h"

// Renames a row in place by running a nested message loop: StartRename puts a child edit over the
// selected row and returns only once that edit is gone or the loop breaks off. Enter, loss of
// focus and EndRename lead to Apply, which sends the text to the tree as TVN_ENDLABELEDITW, while
// Escape destroys the edit without sending it. OnNotify hands the text to OnRenameDone, which
// stores the name through the provider first and changes the row only when that succeeded.
bool CContactRename::Open(HWND tree, const RECT &rect, HFONT font, const wchar_t *text)
{
    HWND edit = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_BORDER | ES_AUTOHSCROLL, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, tree,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(CONTROL_ID)),
                                  tqatl::ModuleInstance(), nullptr);
    if (!edit)
        return false;
    if (!SubclassWindow(edit)) {
        ::DestroyWindow(edit);
        return false;
    }
    m_done = false;
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    SendMessage(EM_LIMITTEXT, MAX_CHARS, 0);
    SetWindowTextW(text ? text : L"");
    return true;
}

void CContactRename::Apply()
{
    if (m_done || !IsWindow())
        return;
    // Set before the edit is destroyed: losing the focus on the way sends WM_KILLFOCUS, which
    // leads back here and must not apply the text twice.
    m_done = true;
    wchar_t text[MAX_READ + 1] = L"";
    GetWindowTextW(text, MAX_READ + 1);
    NMTVDISPINFOW notice = {};
    notice.hdr.hwndFrom = m_hWnd;
    notice.hdr.idFrom = CONTROL_ID;
    notice.hdr.code = TVN_ENDLABELEDITW;
    notice.item.mask = TVIF_TEXT;
    notice.item.pszText = text;
    notice.item.cchTextMax = MAX_READ + 1;
    HWND tree = GetParent();
    ::SendMessageW(tree, WM_NOTIFY, CONTROL_ID, reinterpret_cast<LPARAM>(&notice));
    if (IsWindow())
        DestroyWindow();
}

LRESULT CContactRename::OnKeyDown(UINT, WPARAM key, LPARAM, BOOL &handled)
{
    if (key == VK_RETURN) {
        Apply();
    } else if (key == VK_ESCAPE) {
        // Marks the rename as finished first, so that the focus loss during DestroyWindow does not
        // apply the text being dropped.
        m_done = true;
        DestroyWindow();
    } else {
        handled = FALSE;
    }
    return 0;
}

LRESULT CContactRename::OnChar(UINT, WPARAM ch, LPARAM, BOOL &handled)
{
    // ";" separates folder names in a setting; Enter and Escape were keys.
    if (ch != L';' && ch != L'\r' && ch != 27)
        handled = FALSE;
    return 0;
}

LRESULT CContactRename::OnApply(UINT, WPARAM, LPARAM, BOOL &handled)
{
    handled = FALSE;
    Apply();
    return 0;
}

LRESULT CContactRename::OnDestroy(UINT, WPARAM, LPARAM, BOOL &handled)
{
    m_done = false;
    handled = FALSE;
    return 0;
}

void CContactsTree::StartRename()
{
    ContactTreeItem *row = GetNextSelected(nullptr);
    // Exactly one row must be selected. The IsRenaming test matters because the loop below
    // dispatches messages that could ask for a second rename.
    if (!row || GetNextSelected(row) || IsRenaming())
        return;
    SetFocus();
    RECT rect;
    if (!GetRowRect(row, true, &rect)) {
        ScrollToRow(row);
        UpdateWindow();
        if (!GetRowRect(row, true, &rect))
            return;
    }
    if (!m_rename.Open(m_hWnd, rect, m_fontNormal, ItemText(row->name)))
        return;
    RECT format = {0, 0, 0, 0};
    m_rename.SendMessage(EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    // The edit must hold its text area plus 4 pixels. With a row 16 high and a text area 16 high,
    // need is 20, so the edit starts 2 pixels above the row and stays centred on it.
    const int need = (format.bottom - format.top) + 4;
    int top = rect.top, height = rect.bottom - rect.top;
    if (height < need) {
        top = rect.top + (height - need) / 2;
        height = need;
    }
    // Moved left by the edit's inner margin, so that its text begins where the row's text does.
    int left = rect.left - format.left;
    if (left < 0)
        left = 0;
    m_rename.SetWindowPos(HWND_TOP, left, top, (rect.right - 2) - left, height, SWP_SHOWWINDOW);
    m_rename.SetFocus();
    m_rename.SendMessage(EM_SETSEL, 0, -1);
    // Until the edit is gone; a quit seen meanwhile is passed on.
    MSG msg;
    while (m_rename.IsWindow()) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (got == -1)
            break;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

void CContactsTree::EndRename()
{
    if (IsRenaming())
        m_rename.SendMessage(TVM_ENDEDITLABELNOW, 0, 0);
}

LRESULT CContactsTree::OnNotify(UINT, WPARAM, LPARAM lParam, BOOL &handled)
{
    const NMTVDISPINFOW *notice = reinterpret_cast<const NMTVDISPINFOW *>(lParam);
    if (!notice || notice->hdr.idFrom != CContactRename::CONTROL_ID ||
        notice->hdr.code != static_cast<UINT>(TVN_ENDLABELEDITW)) {
        handled = FALSE;
        return 0;
    }
    return OnRenameDone(notice->item.pszText) ? 1 : 0;
}

bool CContactsTree::OnRenameDone(const wchar_t *text)
{
    ContactTreeItem *row = GetNextSelected(nullptr);
    if (!text || !*text || !row)
        return false;
    // Pasted characters do not pass through OnChar, so semicolons can still turn up here.
    std::wstring name = NameWithoutSemicolons(text);
    if (name.empty())
        return false;
    if (row->kind == ContactTreeItem::KIND_CONTACT) {
        // Holds its own reference, because the row may be gone after the calls to the other
        // windows.
        CComPtr<ITQContact> contact = row->object;
        if (FAILED(ProvContactSetDisplayName(contact, name.c_str())))
            return false;
        const std::wstring oldName = row->name.length() ? (const wchar_t *)row->name : L"";
        row->name = name.c_str();
        // The open conversation and broadcast windows show the new name.
        if (g_appControllerLink) {
            g_appControllerLink->UpdateContactInConversations(contact, oldName.c_str(), name.c_str());
            g_appControllerLink->UpdateContactInBroadcasts(contact, oldName.c_str(), name.c_str());
        }
        // The row is touched again only if it outlived those calls; the rename itself has
        // succeeded either way.
        if (!IsLiveItem(row))
            return true;
    } else {
        if (FAILED(ProvFolderSetName(row->folder, name.c_str())))
            return false;
        row->name = name.c_str();
    }
    UpdateItemText(row);
    Sort();
    InvalidateRow(row);
    return true;
}
