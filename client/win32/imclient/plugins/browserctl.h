// The browser pane of a plug-in tab: a child window (class "TQBrowser")
// that hosts the system's WebBrowser control. Pages the program opens in
// it (NavigateBrowserPane, SetBrowserPaneBody, the start page) load in the
// pane; a link the user follows from a loaded page (a navigation with a
// Referer header) opens in a separate browser window, and only when it is
// a web or mail address. The pane's events come through CDispatchEventsM,
// connected to the control's default event interface.
//
// Without a browser (the control cannot be made, or gives no
// IWebBrowser2) the pane shows nothing and every operation does nothing.
#ifndef BROWSERCTL_H
#define BROWSERCTL_H

#include <windows.h>
#include <comdef.h>
#include <exdisp.h>

#include <string>
#include <vector>

#include "tqatlwin.h"

class CBrowserCtl;

// The pane's event sink: an IDispatch whose reference count is a plain
// number (the browser calls it on the GUI thread); it deletes itself at 0.
class CDispatchEventsM : public IDispatch {
public:
    explicit CDispatchEventsM(CBrowserCtl *owner) : m_refs(0), m_owner(owner) {}
    virtual ~CDispatchEventsM() {}

    STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override;
    STDMETHOD_(ULONG, AddRef)() override { return ++m_refs; }
    STDMETHOD_(ULONG, Release)() override;
    STDMETHOD(GetTypeInfoCount)(UINT *count) override;
    STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo **info) override;
    STDMETHOD(GetIDsOfNames)(REFIID iid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override;
    STDMETHOD(Invoke)(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                      EXCEPINFO *excep, UINT *argErr) override;

private:
    ULONG m_refs;
    CBrowserCtl *m_owner;
};

class CBrowserCtl
    : public CWindowImpl<CBrowserCtl, CWindow, CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0>> {
public:
    DECLARE_WND_CLASS_CURSOR(L"TQBrowser", 0, -1, nullptr)

    CBrowserCtl();
    ~CBrowserCtl() override;
    CBrowserCtl(const CBrowserCtl &) = delete;
    CBrowserCtl &operator=(const CBrowserCtl &) = delete;

    BEGIN_MSG_MAP(CBrowserCtl)
    MESSAGE_HANDLER(WM_CREATE, OnCreate)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    END_MSG_MAP()

    // The pane in `parent`, with an empty rectangle and control id 0.
    HWND Create(HWND parent);

    // The MSHTML delete command, the main window's Delete key while the
    // tab shows.
    void ExecDelete();
    // Posts WM_CHAR to the innermost first child of the pane.
    void SendChar(wchar_t ch);
    // The focus to the browser's own window, else the pane's.
    void FocusBrowser();
    // The focus to the previous or next text field of the shown page.
    void FocusAdjacentField(bool backward);

    // The browser's events (dispatch ids 250 BeforeNavigate2, 252
    // NavigateComplete2; the others are ignored).
    void OnBrowserEvent(DISPID id, DISPPARAMS *params);

    IWebBrowser2 *GetBrowser() const { return m_browser; }
    const IID &GetEventInterface() const { return m_eventIid; }
    DWORD GetAdviseCookie() const { return m_cookie; }
    bool GetPassFlag() const { return m_pass != 0; }
    const _bstr_t &GetCurrentUrl() const { return m_currentUrl; }

    friend void NavigateBrowserPane(CBrowserCtl *pane, const wchar_t *url);
    friend void SetBrowserPaneBody(CBrowserCtl *pane, const wchar_t *html);

private:
    LRESULT OnCreate(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &) { return 0; }
    void Disconnect();

    IID m_eventIid;
    CComPtr<IUnknown> m_container;
    HWND m_host;
    DWORD m_cookie;
    CDispatchEventsM *m_sink;
    CComPtr<IWebBrowser2> m_browser;
    int m_pass;
    _bstr_t m_currentUrl;
};

// Navigates the pane to the URL unless it is the current one.
void NavigateBrowserPane(CBrowserCtl *pane, const wchar_t *url);
// Replaces the body of the pane's current page by the HTML text.
void SetBrowserPaneBody(CBrowserCtl *pane, const wchar_t *html);

// The address of the start page: the program's HTML resource 205.
std::wstring BrowserStartPage();

// One element of a page as the field walk sees it.
struct PageField {
    bool textField; // a focusable text-edit control that is not hidden
    std::wstring name;
};
// The element to focus among `elements` (index; -1 for none): the previous
// text field before the one named like the active element (backward; the
// last when none), or the next after it (forward; the first when none).
// An active element without a name matches no field.
int PickAdjacentField(const std::vector<PageField> &elements, bool activeHasName, const std::wstring &activeName,
                      bool backward);

#endif
