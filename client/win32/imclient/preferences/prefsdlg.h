// CPrefsDlg: the modal preferences dialog. A list of pages on the left
// (a tree view with root items only), one page shown at a time on the
// right, OK, Cancel and Apply. Apply and OK ask the current page whether it
// may be left, then apply every page in table order; Apply stays enabled
// while a page failed, and OK then keeps the dialog open on the first page
// that refused. Cancel writes nothing (earlier Apply clicks stay).
#ifndef PREFSDLG_H
#define PREFSDLG_H

#include <windows.h>
#include <commctrl.h>

#include <memory>

#include "controls/dialogfont.h"
#include "core/tqclres.h"
#include "prefspage.h"
#include "tqatlwin.h"

class CPrefsDlg : public CDialogImpl<CPrefsDlg> {
public:
    enum { IDD = IDD_PREFERENCES };
    // The pages by index, which is also the start-page argument.
    enum Page { GENERAL, MESSAGE, ALERTS, PRIVACY, APPEARANCE, HISTORY, FILES, PAGE_COUNT };

    CPrefsDlg() {}
    ~CPrefsDlg() { DestroyPages(); }
    CPrefsDlg(const CPrefsDlg &) = delete;
    CPrefsDlg &operator=(const CPrefsDlg &) = delete;

    // IDOK after OK, 0 after Cancel or closing, -1 when the dialog cannot
    // be created. The pages are gone when it returns.
    INT_PTR DoModal(HWND parent, int startPage);

    // While the dialog runs: a page (null when it does not exist), the
    // page shown last through the list.
    CPrefsPage *GetPage(int index) const;
    // Apply and OK's common step; false when the current page refused to
    // be left or a page's apply failed.
    bool ApplyAll();

    BEGIN_MSG_MAP(CPrefsDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_PREFS_PAGE_CHANGED, OnPageChanged)
    NOTIFY_HANDLER(IDC_PREF_PAGES, TVN_SELCHANGEDW, OnSelectPage)
    NOTIFY_HANDLER(IDC_PREF_PAGES, TVN_SELCHANGEDA, OnSelectPage)
    COMMAND_ID_HANDLER(IDC_APPLY, OnApply)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

private:
    LRESULT OnInitDialog(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPageChanged(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSelectPage(int, LPNMHDR, BOOL &);
    LRESULT OnApply(WORD, WORD, HWND, BOOL &);
    LRESULT OnOK(WORD, WORD, HWND, BOOL &);
    LRESULT OnCancel(WORD, WORD, HWND, BOOL &);

    void CreatePages();
    void Layout();
    void FillPageList();
    void ShowStartPage();
    void DestroyPages();
    CPrefsPage *PageOf(HWND page) const;
    // Chooses the page in the list, as a click does.
    void ChoosePage(HWND page);
    bool CanLeavePage(HWND page) const;
    void ShowPage(HWND page);

    int m_startPage = 0;
    std::unique_ptr<CPrefsPage> m_pages[PAGE_COUNT];
    HWND m_current = nullptr;
    // The first page that refused the last ApplyAll, or null.
    HWND m_refused = nullptr;
    bool m_reselecting = false;
    DialogFont m_font;
};

#endif
