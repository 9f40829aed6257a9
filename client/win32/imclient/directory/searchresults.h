// The list in which the search wizards' results page shows the users found
// in the directory: an owner-drawn report list view, one row per user (its
// data the user's contact, one reference held by the row), with up to seven
// columns the user chooses, orders and sizes. The layout is kept in the
// settings "SearchColumnOrder" (the titles) and "SearchColumnWidths". The
// list's header paints itself with the sort column's arrow and offers the
// column chooser; a hover card shows a user's name, e-mail address and
// telephone number. One instance serves every results page
// (g_searchResults); each page attaches it to its list control.
#ifndef SEARCHRESULTS_H
#define SEARCHRESULTS_H

#include <windows.h>
#include <comdef.h>
#include <commctrl.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "contacts/contactitem.h"
#include "controls/searchcolumn.h"
#include "tqatlwin.h"
#include "tqcontract.h"

class CSearchResults;

class CResultsHeader : public CWindowImpl<CResultsHeader> {
public:
    BEGIN_MSG_MAP(CResultsHeader)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnButtonDown)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnButtonUp)
    MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnDoubleClick)
    MESSAGE_HANDLER(WM_NCHITTEST, OnHitTest)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    MESSAGE_HANDLER(WM_RBUTTONUP, OnRightButtonUp)
    END_MSG_MAP()
    virtual ~CResultsHeader() {}

    void Attach(HWND header, CSearchResults *list);
    void Paint(HDC dc);

private:
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnButtonDown(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnButtonUp(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDoubleClick(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnHitTest(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSetCursor(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnRightButtonUp(UINT, WPARAM, LPARAM, BOOL &);
    // The column whose divider is at the point, or -1.
    int DividerAt(POINT pt);

    bool m_overHidden = false;
    CSearchResults *m_list = nullptr;
    int m_pressed = -1;
};

class CResultsTip : public CWindowImpl<CResultsTip> {
public:
    DECLARE_WND_CLASS_CURSOR(L"TQResultsTip", CS_SAVEBITS, COLOR_INFOBK, IDC_ARROW)
    enum { TIMER_HIDE = 89, SHOW_MS = 10000 };

    BEGIN_MSG_MAP(CResultsTip)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()
    virtual ~CResultsTip();

    // The card's text for a contact: its display name, then the values of
    // its "mail" and "telephoneNumber" attributes on lines of their own.
    static _bstr_t TextFor(ITQContact *contact);
    void ShowForContact(ITQContact *contact);
    void Hide();
    bool IsShown() const { return m_shown; }
    const _bstr_t &Text() const { return m_text; }

private:
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL &)
    {
        Hide();
        return 0;
    }
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);

    bool m_shown = false;
    _bstr_t m_text;
    HFONT m_font = nullptr;
    UINT_PTR m_timer = 0;
};

class CSearchResults : public CWindowImpl<CSearchResults> {
public:
    // Column types: the ids of their titles' strings, in the chooser's
    // order.
    static const int kTypes[7];
    enum { TIMER_HOVER = 96, HIDDEN_WIDTH = 0, PRESENCE_WIDTH = 20, MAX_WIDTH = 2000, DEFAULT_WIDTH = 60 };

    BEGIN_MSG_MAP(CSearchResults)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    MESSAGE_HANDLER(WM_MOUSELEAVE, OnMouseLeave)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnButton)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnButton)
    MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnDoubleClick)
    MESSAGE_HANDLER(WM_CONTEXTMENU, OnContextMenu)
    MESSAGE_HANDLER(WM_KEYDOWN, OnKeyDown)
    MESSAGE_HANDLER(WM_COMMAND, OnCommand)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()
    virtual ~CSearchResults() {}

    // Takes over the page's list control.
    bool Create(HWND page, int controlId);
    HWND Header() const { return m_header.m_hWnd; }

    // Columns.
    void SetupColumns();
    void InsertColumn(int type, int width);
    void RemoveColumn(int type);
    void OnToggleColumn(UINT command);
    // The shown columns (the hidden first one left out) in display order.
    std::vector<SearchColumnEntry> ShownColumns();
    int ColumnOfType(int type);
    int TypeOfColumn(int column);
    void SaveColumnLayout();
    // The chooser: the seven titles, shown ones checked.
    void ShowColumnChooser(POINT screen);
    int GetBestColumnWidth(int column);

    // Sorting.
    void SortByColumn(int column);
    void SortByFirstColumn();
    void Sort();
    void SetRedraw(bool off);
    int SortType() const { return m_sortType; }
    bool SortAscending() const { return m_ascending; }
    // The key of a row for a column type (the presence column's is a
    // letter).
    static std::wstring CellKey(ITQContact *contact, int type);

    void SelectAll();
    void OnDrawItem(const DRAWITEMSTRUCT *draw);
    void OnMeasureItem(MEASUREITEMSTRUCT *measure);
    ITQContact *HitTest(int x, int y, RECT *bounds);
    ITQContact *ContactAt(int row);
    CResultsTip &Tip() { return m_tip; }

private:
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMouseLeave(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnTimer(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnButton(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDoubleClick(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnContextMenu(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnKeyDown(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnCommand(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    bool LoadColumnOrder(std::vector<int> &order);
    bool LoadColumnWidths(std::vector<int> &widths);
    void FitColumns();
    static int CALLBACK CompareResultRows(LPARAM a, LPARAM b, LPARAM self);

    int m_sortType = 0;
    UINT_PTR m_hoverTimer = 0;
    bool m_ascending = true;
    bool m_suspended = false;
    bool m_tracking = false;
    CResultsHeader m_header;
    CResultsTip m_tip;
    RECT m_cardRow = {0, 0, 0, 0};
    // The keys of the rows while a sort runs.
    std::unordered_map<LPARAM, std::wstring> m_keys;
};

extern CSearchResults g_searchResults;

#endif
