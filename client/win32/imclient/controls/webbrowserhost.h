// The window of the web sign-in page (see weblogin.h): a host of the
// system's WebBrowser control that follows the browser's events, answers
// the control's ambient properties and document commands itself, and fits
// the identity provider's page into a window of the page's own size.
#ifndef WEBBROWSERHOST_H
#define WEBBROWSERHOST_H

#include <windows.h>
#include <comdef.h>
#include <docobj.h>
#include <exdisp.h>

#include "tqatlwin.h"

class CWebBrowserHost : public CAxHostWindow, public IOleCommandTarget {
public:
    CWebBrowserHost();
    ~CWebBrowserHost() override;

    // The host's interfaces, with the browser's event interface (served by
    // the one dispatch interface) and the document commands added.
    HRESULT _InternalQueryInterface(REFIID iid, void **ppv)
    {
        if (!ppv) return E_POINTER;
        if (iid == DIID_DWebBrowserEvents2)
            *ppv = static_cast<IDispatch *>(this);
        else if (iid == IID_IOleCommandTarget)
            *ppv = static_cast<IOleCommandTarget *>(this);
        else
            return CAxHostWindow::_InternalQueryInterface(iid, ppv);
        InternalAddRef();
        return S_OK;
    }

    BEGIN_MSG_MAP(CWebBrowserHost)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    CHAIN_MSG_MAP(CAxHostWindow)
    END_MSG_MAP()

    // Creates the hidden page window over `parent` with the browser in it,
    // and sends the browser to the sign-in address built from the endpoint,
    // client id and parameters. Null when the endpoint is not an https
    // address, or the window or the browser cannot be made (then no window
    // is left).
    HWND Open(HWND parent, const RECT &rect, const wchar_t *title);

    // The one dispatch interface of the host: the control's ambient
    // properties and the browser's events. Answers S_OK for every id.
    STDMETHOD(Invoke)(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                      EXCEPINFO *excep, UINT *argErr) override;
    HRESULT OnBrowserEvent(DISPID id, WORD flags, DISPPARAMS *params, VARIANT *result);

    // IOleCommandTarget: script errors of the page are not shown.
    STDMETHOD(QueryStatus)(const GUID *group, ULONG count, OLECMD *commands, OLECMDTEXT *text) override;
    STDMETHOD(Exec)(const GUID *group, DWORD id, DWORD option, VARIANT *in, VARIANT *out) override;

    // After the window's last message: the host lets go of itself and the
    // page is done.
    void OnFinalMessage(HWND hwnd) override;

    // The screen's horizontal pixels per inch over 96, read once.
    float GetDpiScale();

    // The four steps on every completed document, in this order.
    void InjectPageStyle();
    void HasCaptcha();
    void FitWindowToPage();
    void FitModalDialog();

    _bstr_t m_endpoint;
    _bstr_t m_clientId;
    _bstr_t m_token;
    _bstr_t m_parameters;
    bool m_done;
    bool m_captcha;
    bool m_fitted;
    UINT m_pageWidth;
    UINT m_pageHeight;
    int m_screenResolution;
    float m_scale;
    CComPtr<IWebBrowser> m_browser;

private:
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled);
    void OnNavigateError(DISPPARAMS *params);
};

// ---- the page's looks, as text --------------------------------------------------------

// A number as CSS writes it: "1", "1.25".
_bstr_t CssNumber(float value);
// The style text of one rule after the restyling of a completed document:
// the body scaled from its top left and not scrolled, the page container
// 500 pixels wide, the modal dialog without margins at 500 pixels.
_bstr_t RestyleRule(const wchar_t *selector, const wchar_t *style, float scale);
// A ".modal-dialog" rule's style text with the window's final size.
_bstr_t FitModalDialogRule(const wchar_t *style, UINT width, UINT height);
// The page window's place and size for the page container (and the footer
// below it, -1 when there is none), scaled, centred on the screen, and
// grown for a captcha to the right and downwards.
RECT PageWindowRect(long containerWidth, long containerHeight, long footerHeight, float scale, int screenWidth,
                    int screenHeight, bool captcha);

#endif
