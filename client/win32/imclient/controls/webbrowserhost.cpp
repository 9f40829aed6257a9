// The web sign-in page's window: opening it, the browser's events and the
// host's answers to the browser (see webbrowserhost.h).
#include "webbrowserhost.h"

#include <exdispid.h>
#include <mshtmdid.h>
#include <wininet.h>
// The document-host command group is defined here; the import libraries
// do not carry it.
#include <initguid.h>
#include <mshtmhst.h>

#include "core/tqclres.h"
#include "signin/weblogin.h"

namespace {

const wchar_t kWebBrowserClass[] = L"{8856F961-340A-11D0-A96B-00C04FD705A2}";

// The variant a browser event argument holds, through a reference.
const VARIANT *Unref(const VARIANT &v)
{
    return (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) ? v.pvarVal : &v;
}

bool SameObject(IUnknown *a, IUnknown *b)
{
    if (!a || !b) return false;
    CComPtr<IUnknown> ua, ub;
    a->QueryInterface(IID_IUnknown, (void **)&ua);
    b->QueryInterface(IID_IUnknown, (void **)&ub);
    return ua && ua == ub;
}

} // namespace

CWebBrowserHost::CWebBrowserHost()
    : m_done(false), m_captcha(false), m_fitted(false), m_pageWidth(0), m_pageHeight(0), m_screenResolution(-1),
      m_scale(-1.0f)
{
}

CWebBrowserHost::~CWebBrowserHost()
{
    m_browser.Release();
}

HWND CWebBrowserHost::Open(HWND parent, const RECT &rect, const wchar_t *title)
{
    m_done = m_captcha = m_fitted = false;
    m_pageWidth = m_pageHeight = 0;
    m_screenResolution = -1;
    m_scale = -1.0f;

    _bstr_t address;
    if (!BuildWebLoginAddress(m_endpoint, m_clientId, m_parameters, address)) return nullptr;
    if (!Create(parent, rect, title, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0)) return nullptr;

    HICON icon = (HICON)LoadImageW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(IDI_APP), IMAGE_ICON,
                                   GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED);
    if (icon) SetIcon(icon, FALSE);

    CComPtr<IUnknown> control;
    if (FAILED(CreateControlEx(kWebBrowserClass, m_hWnd, nullptr, &control, DIID_DWebBrowserEvents2,
                               static_cast<IDispatch *>(this))) ||
        FAILED(control.QueryInterface(&m_browser))) {
        // Without a browser the page could never end by itself.
        DestroyWindow();
        return nullptr;
    }
    // A new browser session: no cookie of an earlier sign-in is used.
    InternetSetOptionW(nullptr, INTERNET_OPTION_END_BROWSER_SESSION, nullptr, 0);
    VARIANT none;
    VariantInit(&none);
    m_browser->Navigate(_bstr_t(L"about:blank"), &none, &none, &none, &none);
    m_browser->Navigate(address, &none, &none, &none, &none);
    return m_hWnd;
}

LRESULT CWebBrowserHost::OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
    m_browser.Release();
    bHandled = FALSE;
    return 0;
}

void CWebBrowserHost::OnFinalMessage(HWND hwnd)
{
    m_done = true;
    // May delete this object: the last thing done.
    CAxHostWindow::OnFinalMessage(hwnd);
}

STDMETHODIMP CWebBrowserHost::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *, UINT *)
{
    return OnBrowserEvent(id, flags, params, result);
}

HRESULT CWebBrowserHost::OnBrowserEvent(DISPID id, WORD flags, DISPPARAMS *params, VARIANT *result)
{
    switch (id) {
    case DISPID_AMBIENT_DLCONTROL:
        // Pictures, and every page from the server, never from the cache.
        if (result) {
            VariantInit(result);
            result->vt = VT_I4;
            result->lVal = DLCTL_DLIMAGES | DLCTL_RESYNCHRONIZE | DLCTL_PRAGMA_NO_CACHE;
        }
        break;
    case DISPID_DOCUMENTCOMPLETE:
        InjectPageStyle();
        HasCaptcha();
        FitWindowToPage();
        FitModalDialog();
        break;
    case DISPID_NAVIGATEERROR:
        OnNavigateError(params);
        break;
    default:
        if ((flags & DISPATCH_PROPERTYGET) && result) {
            VariantInit(result);
            GetAmbientProperty(id, result);
        }
        break;
    }
    return S_OK;
}

// NavigateError(browser, address, frame name, status, cancel): the
// arguments arrive last first.
void CWebBrowserHost::OnNavigateError(DISPPARAMS *params)
{
    if (params && params->cArgs >= 5 && params->rgvarg) {
        const VARIANT *browser = Unref(params->rgvarg[4]);
        const VARIANT *address = Unref(params->rgvarg[3]);
        VARIANT &cancel = params->rgvarg[0];
        bool topLevel = browser->vt == VT_DISPATCH && SameObject(browser->pdispVal, m_browser);
        _bstr_t token;
        if (topLevel && address->vt == VT_BSTR && TakeAccessToken(address->bstrVal, token)) {
            m_token = token;
            if (cancel.vt == (VT_BYREF | VT_BOOL) && cancel.pboolVal) *cancel.pboolVal = VARIANT_TRUE;
            ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        }
    }
    // A failed navigation ends the page, with or without a token.
    m_done = true;
}

STDMETHODIMP CWebBrowserHost::QueryStatus(const GUID *, ULONG, OLECMD *, OLECMDTEXT *)
{
    return E_NOTIMPL;
}

STDMETHODIMP CWebBrowserHost::Exec(const GUID *group, DWORD id, DWORD, VARIANT *, VARIANT *out)
{
    if (group && *group == CGID_DocHostCommandHandler && id == OLECMDID_SHOWSCRIPTERROR && out) {
        // Keep running the page's scripts and show no error.
        VariantInit(out);
        out->vt = VT_BOOL;
        out->boolVal = VARIANT_TRUE;
    }
    return S_OK;
}

float CWebBrowserHost::GetDpiScale()
{
    if (m_scale < 0) {
        if (m_screenResolution < 0) {
            HDC screen = ::GetDC(nullptr);
            m_screenResolution = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 96;
            if (screen) ::ReleaseDC(nullptr, screen);
        }
        m_scale = (float)m_screenResolution / 96.0f;
    }
    return m_scale;
}
