// The preferences dialog (see prefsdlg.h).
#include "prefsdlg.h"

#include "core/provholder.h"
#include "prefsalerts.h"
#include "prefsfolders.h"
#include "prefsfonts.h"
#include "prefsgeneral.h"
#include "prefsprivacy.h"
#include "provcalls.h"
#include "util/waitcursor.h"

// Runs the dialog modally: window creation builds the pages, places them and lists them, and from
// then on selection messages from the tree decide which page is visible. The page's window handle
// is the common key: tree items carry it, m_current and m_refused hold it, and PageOf turns it
// back into the page object. Leaving a page and applying the dialog both ask CanLeavePage first,
// so a page can hold the user back. m_startPage must be set before the window exists because
// WM_INITDIALOG reads it, and the page objects may go only after the modal loop has ended.
INT_PTR CPrefsDlg::DoModal(HWND parent, int startPage)
{
    m_startPage = startPage;
    INT_PTR result = CDialogImpl<CPrefsDlg>::DoModal(parent);
    DestroyPages();
    m_current = nullptr;
    return result;
}

CPrefsPage *CPrefsDlg::GetPage(int index) const
{
    return index >= 0 && index < PAGE_COUNT ? m_pages[index].get() : nullptr;
}

LRESULT CPrefsDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL &)
{
    m_font.Apply(m_hWnd);
    // The order matters: Layout and FillPageList work on the page windows made here, and
    // ShowStartPage searches the list items for the page to select.
    CreatePages();
    Layout();
    FillPageList();
    ShowStartPage();
    ::EnableWindow(GetDlgItem(IDC_APPLY), FALSE);
    return TRUE;
}

void CPrefsDlg::CreatePages()
{
    // The optional pages exist only when the server grants their feature to
    // the signed-in user.
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    m_pages[GENERAL].reset(new CPrefsGeneralDlg);
    m_pages[MESSAGE].reset(new CPrefsMessageDlg);
    m_pages[ALERTS].reset(new CPrefsAlertsDlg);
    m_pages[PRIVACY].reset(new CPrefsPrivacyDlg);
    m_pages[APPEARANCE].reset(new CPrefsAppearanceDlg);
    if (user && ProvUserIsPersonalHistoryEnabled(user))
        m_pages[HISTORY].reset(new CPrefsHistoryDlg);
    if (user && ProvUserIsFileTransferEnabled(user))
        m_pages[FILES].reset(new CPrefsFileTransferDlg);
    for (auto &page : m_pages)
        if (page) {
            // A page whose window could not be made keeps its object with a null handle; layout,
            // the list and the start page then skip it.
            HWND window = page->CreatePage(m_hWnd);
            if (window)
                ::SetParent(window, m_hWnd);
        }
}

void CPrefsDlg::Layout()
{
    RECT list;
    HWND pages = GetDlgItem(IDC_PREF_PAGES);
    ::GetWindowRect(pages, &list);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&list), 2);
    RECT client;
    GetClientRect(&client);
    // The list's top offset doubles as the margin. With a list ending at x 150, its top at 10 and
    // a client width of 500, the page starts at 160 and is 500 - 10 - 160 = 330 wide.
    int x = list.right + list.top;
    int width = client.right - list.top - x;
    int height = list.bottom - list.top;
    for (auto &page : m_pages)
        if (page && page->PageHwnd())
            ::SetWindowPos(page->PageHwnd(), nullptr, x, list.top, width, height,
                           SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void CPrefsDlg::FillPageList()
{
    HWND list = GetDlgItem(IDC_PREF_PAGES);
    for (auto &page : m_pages) {
        if (!page || !page->PageHwnd())
            continue;
        wchar_t caption[128] = {};
        ::GetWindowTextW(page->PageHwnd(), caption, 128);
        TVINSERTSTRUCTW insert = {};
        insert.hParent = TVI_ROOT;
        insert.hInsertAfter = TVI_LAST;
        insert.item.mask = TVIF_TEXT | TVIF_PARAM;
        insert.item.pszText = caption;
        insert.item.lParam = (LPARAM)page->PageHwnd();
        ::SendMessageW(list, TVM_INSERTITEMW, 0, (LPARAM)&insert);
    }
}

void CPrefsDlg::ShowStartPage()
{
    CPrefsPage *start = GetPage(m_startPage);
    if (!start || !start->PageHwnd())
        return;
    ChoosePage(start->PageHwnd());
    // Visibility and m_current are set here for all pages, so the result does not depend on
    // whether the selection above sent a notification.
    for (auto &page : m_pages)
        if (page && page->PageHwnd())
            ::ShowWindow(page->PageHwnd(), page.get() == start ? SW_SHOWNORMAL : SW_HIDE);
    m_current = start->PageHwnd();
}

void CPrefsDlg::ChoosePage(HWND window)
{
    HWND list = GetDlgItem(IDC_PREF_PAGES);
    for (HTREEITEM item = TreeView_GetRoot(list); item; item = TreeView_GetNextSibling(list, item)) {
        TVITEMW data = {};
        data.mask = TVIF_PARAM;
        data.hItem = item;
        TreeView_GetItem(list, &data);
        if ((HWND)data.lParam == window) {
            // The selection change runs the same steps as a user's choice.
            TreeView_SelectItem(list, item);
            break;
        }
    }
}

CPrefsPage *CPrefsDlg::PageOf(HWND window) const
{
    for (auto &page : m_pages)
        if (page && window && page->PageHwnd() == window)
            return page.get();
    return nullptr;
}

bool CPrefsDlg::CanLeavePage(HWND window) const
{
    // No page shown yet means nothing can object, while a handle that belongs to no page counts as
    // a refusal.
    if (!window)
        return true;
    CPrefsPage *page = PageOf(window);
    return page ? page->CanLeave() : false;
}

void CPrefsDlg::ShowPage(HWND window)
{
    ::ShowWindow(window, SW_SHOWNORMAL);
    if (CPrefsPage *page = PageOf(window))
        page->OnSetActive();
}

LRESULT CPrefsDlg::OnSelectPage(int, LPNMHDR header, BOOL &)
{
    if (m_reselecting)
        return 0;
    // The ANSI and wide records agree in the fields read here.
    const NMTREEVIEWW *change = reinterpret_cast<const NMTREEVIEWW *>(header);
    HWND previous = (HWND)change->itemOld.lParam;
    HWND chosen = (HWND)change->itemNew.lParam;
    if (previous == chosen) {
        m_current = chosen;
        return 0;
    }
    if (!CanLeavePage(previous)) {
        // The page that refused stays current and chosen in the list, so
        // that Apply and OK ask it again rather than the page it hides.
        m_reselecting = true;
        // Selecting the old item sends the selection notice again before this call returns; the
        // flag makes that nested call leave at once.
        TreeView_SelectItem(GetDlgItem(IDC_PREF_PAGES), change->itemOld.hItem);
        m_reselecting = false;
        m_current = previous;
        return 0;
    }
    m_current = chosen;
    ShowPage(chosen);
    if (previous)
        ::ShowWindow(previous, SW_HIDE);
    return 0;
}

bool CPrefsDlg::ApplyAll()
{
    m_refused = nullptr;
    if (!CanLeavePage(m_current)) {
        m_refused = m_current;
        return false;
    }
    WaitCursor wait;
    // A failure does not stop the loop: if the second and fourth pages fail, the fifth is still
    // applied and m_refused names the second.
    for (auto &page : m_pages)
        if (page && !page->Apply() && !m_refused)
            m_refused = page->PageHwnd();
    if (!m_refused)
        ::EnableWindow(GetDlgItem(IDC_APPLY), FALSE);
    return !m_refused;
}

LRESULT CPrefsDlg::OnPageChanged(UINT, WPARAM, LPARAM, BOOL &)
{
    ::EnableWindow(GetDlgItem(IDC_APPLY), TRUE);
    return 0;
}

LRESULT CPrefsDlg::OnApply(WORD, WORD, HWND, BOOL &)
{
    ApplyAll();
    ::SetFocus(GetDlgItem(IDC_PREF_PAGES));
    return 0;
}

LRESULT CPrefsDlg::OnOK(WORD, WORD, HWND, BOOL &)
{
    // A refused value keeps the dialog open on its page, with every edit
    // of the other pages still there.
    if (!ApplyAll()) {
        if (m_refused && m_refused != m_current)
            ChoosePage(m_refused);
        return 0;
    }
    EndDialog(IDOK);
    return 0;
}

LRESULT CPrefsDlg::OnCancel(WORD, WORD, HWND, BOOL &)
{
    EndDialog(0);
    return 0;
}

void CPrefsDlg::DestroyPages()
{
    for (auto &page : m_pages) {
        // The page windows are children, so they normally died with the dialog. One that still
        // lives must be destroyed before its object, which handles its messages.
        if (page && page->PageHwnd() && ::IsWindow(page->PageHwnd()))
            ::DestroyWindow(page->PageHwnd());
        page.reset();
    }
}
