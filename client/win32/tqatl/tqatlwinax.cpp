// The host window of an ActiveX control (see tqatlwinax.h).
#include "tqatlwinax.h"

#include <exdisp.h>
#include <olectl.h>

#include "tqatlbstr.h"

namespace {

// How a control name is read: a class id, a ProgID, or an address for the
// WebBrowser control.
HRESULT ControlClassOf(LPCOLESTR name, CLSID *clsid, bool *isAddress)
{
    *isAddress = false;
    if (name[0] == L'{')
        return CLSIDFromString(name, clsid);
    // A name that opens with a brace has to parse as a class id, so a malformed one is an error
    // and not an address. Other names are looked up as a ProgID first: "Shell.Explorer" is found
    // in the registry, while "about:blank" is not and so becomes an address.
    if (SUCCEEDED(CLSIDFromProgID(name, clsid)))
        return S_OK;
    *isAddress = true;
    *clsid = CLSID_WebBrowser;
    return S_OK;
}

// On WM_CREATE the window text names the control, and creating the host subclasses the window, so
// later messages reach CAxHostWindow first. With no host attached, messages get the default
// handling here.
LRESULT CALLBACK AxWinProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_CREATE) {
        int len = GetWindowTextLengthW(hwnd);
        // The string holds len characters and a terminator, which is why len + 1 is the size
        // passed on to GetWindowTextW.
        CComBSTR name(len, nullptr);
        GetWindowTextW(hwnd, name.m_str, len + 1);
        // AtlAxCreateControlEx refuses a null name but takes an empty one, which gives a host
        // without a control. Returning -1 on failure makes the system destroy the window, and the
        // CreateWindowEx call returns null.
        if (FAILED(AtlAxCreateControlEx(name.m_str ? name.m_str : L"", hwnd, nullptr, nullptr, nullptr)))
            return -1;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

} // namespace

CAxHostWindow::CAxHostWindow() : m_miscStatus(0), m_inPlaceActive(false), m_selfReference(false), m_sinkCookie(0) {}

CAxHostWindow::~CAxHostWindow()
{
    ReleaseControl();
}

UINT CAxHostWindow::GetHostMessage()
{
    // Registering the same string gives the same number throughout the session, so the asker and
    // the host agree on it without a shared constant. The static keeps the lookup to one, since
    // the message map calls this function while it dispatches.
    static UINT msg = RegisterWindowMessageW(L"TqAxGetHost");
    return msg;
}

UINT CAxHostWindow::GetControlMessage()
{
    static UINT msg = RegisterWindowMessageW(L"TqAxGetControl");
    return msg;
}

// Calling this again for the same window changes nothing, so a host can be given one control after
// another. A host already bound to a different window is refused.
HRESULT CAxHostWindow::BecomeHostOf(HWND hwnd)
{
    if (!::IsWindow(hwnd))
        return E_INVALIDARG;
    if (m_hWnd && m_hWnd != hwnd)
        return E_UNEXPECTED;
    // A derived class that created its own window already has m_hWnd set and receives its
    // messages, so only a foreign window is subclassed.
    if (!m_hWnd && !SubclassWindow(hwnd))
        return E_FAIL;
    // The flag limits the host to one reference on itself however often a control is created,
    // matching the single Release in OnFinalMessage.
    if (!m_selfReference) {
        m_selfReference = true;
        static_cast<IOleClientSite *>(this)->AddRef();
    }
    return S_OK;
}

// A failure after BecomeHostOf leaves the window hosted but without a control, and a later call
// can try again. The output pointer is filled only at the end, so it stays null on failure.
HRESULT CAxHostWindow::CreateControlEx(LPCOLESTR name, HWND hwnd, IStream *stream, IUnknown **control,
                                       REFIID iidSink, IUnknown *sink)
{
    if (control)
        *control = nullptr;
    HRESULT hr = BecomeHostOf(hwnd);
    if (FAILED(hr))
        return hr;
    // The old control goes before the new name is even read, so a bad name also leaves the window
    // empty.
    ReleaseControl();
    if (!name || !name[0])
        return S_OK;

    CLSID clsid;
    bool isAddress;
    hr = ControlClassOf(name, &clsid, &isAddress);
    if (FAILED(hr))
        return hr;
    hr = m_control.CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER);
    if (FAILED(hr))
        return hr;
    // For an address the stream is dropped and the browser starts from InitNew, as its content
    // comes from the navigation below.
    hr = ActivateControl(isAddress ? nullptr : stream);
    if (FAILED(hr)) {
        ReleaseControl();
        return hr;
    }
    // A sink that can't be connected doesn't fail the creation. m_sinkPoint stays set only if
    // Advise succeeded, so ReleaseControl can take a set pointer to mean a valid cookie.
    // Connecting before Navigate lets the sink see events of the first navigation.
    if (iidSink != IID_NULL && sink) {
        CComPtr<IConnectionPointContainer> container;
        if (SUCCEEDED(m_control.QueryInterface(&container)) &&
            SUCCEEDED(container->FindConnectionPoint(iidSink, &m_sinkPoint)) &&
            FAILED(m_sinkPoint->Advise(sink, &m_sinkCookie)))
            m_sinkPoint.Release();
    }
    if (isAddress) {
        CComPtr<IWebBrowser2> browser;
        if (SUCCEEDED(m_control.QueryInterface(&browser))) {
            CComBSTR url(name);
            VARIANT empty;
            VariantInit(&empty);
            // The empty variants stand for omitted optional arguments. The result is ignored, so a
            // failed navigation still leaves a hosted browser and a successful return.
            browser->Navigate(url, &empty, &empty, &empty, &empty);
        }
    }
    if (control)
        m_control.CopyTo(control);
    return S_OK;
}

HRESULT CAxHostWindow::AttachControl(IUnknown *control, HWND hwnd)
{
    if (!control)
        return E_POINTER;
    HRESULT hr = BecomeHostOf(hwnd);
    if (FAILED(hr))
        return hr;
    ReleaseControl();
    m_control = control;
    hr = ActivateControl(nullptr);
    if (FAILED(hr))
        ReleaseControl();
    return hr;
}

// Client site, initial state and in-place activation in the window's
// client area.
HRESULT CAxHostWindow::ActivateControl(IStream *stream)
{
    HRESULT hr = m_control.QueryInterface(&m_oleObject);
    if (FAILED(hr))
        return hr;
    m_miscStatus = 0;
    // The result is not checked: if the call fails with the status left at 0, the control is
    // treated as visible and gets its site after loading.
    m_oleObject->GetMiscStatus(DVASPECT_CONTENT, &m_miscStatus);
    IOleClientSite *site = static_cast<IOleClientSite *>(this);
    // A control with this flag wants its site before it loads or initialises, so that it can read
    // the ambient properties while doing so.
    bool siteFirst = (m_miscStatus & OLEMISC_SETCLIENTSITEFIRST) != 0;
    if (siteFirst)
        m_oleObject->SetClientSite(site);

    // IPersistStreamInit is preferred because it can also initialise a new control. IPersistStream
    // has no InitNew, so it is tried only when there is a stream, and a control with neither
    // interface ignores the stream without an error.
    CComPtr<IPersistStreamInit> init;
    if (SUCCEEDED(m_control.QueryInterface(&init))) {
        hr = stream ? init->Load(stream) : init->InitNew();
        if (FAILED(hr))
            return hr;
    } else if (stream) {
        CComPtr<IPersistStream> persist;
        if (SUCCEEDED(m_control.QueryInterface(&persist)) && FAILED(hr = persist->Load(stream)))
            return hr;
    }
    if (!siteFirst)
        m_oleObject->SetClientSite(site);

    if (!(m_miscStatus & OLEMISC_INVISIBLEATRUNTIME)) {
        RECT rc;
        GetClientRect(&rc);
        // The control calls back into this object during the verb: CanInPlaceActivate,
        // OnInPlaceActivate and GetWindowContext run before DoVerb returns, so m_hWnd must already
        // be set.
        hr = m_oleObject->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, m_hWnd, &rc);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// The order matters. The sink is disconnected first so that it hears nothing of the shutdown, then
// the control is deactivated and closed while it still has its site. Clearing the site drops the
// control's reference to the host, which would otherwise form a cycle. A second call finds the
// pointers empty and does nothing.
void CAxHostWindow::ReleaseControl()
{
    if (m_sinkPoint) {
        m_sinkPoint->Unadvise(m_sinkCookie);
        m_sinkPoint.Release();
        m_sinkCookie = 0;
    }
    if (m_inPlaceObject && m_inPlaceActive)
        m_inPlaceObject->InPlaceDeactivate();
    if (m_oleObject) {
        m_oleObject->Close(OLECLOSE_NOSAVE);
        m_oleObject->SetClientSite(nullptr);
    }
    m_activeObject.Release();
    m_inPlaceObject.Release();
    m_oleObject.Release();
    m_control.Release();
    m_inPlaceActive = false;
    m_miscStatus = 0;
}

HRESULT CAxHostWindow::QueryControl(REFIID iid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    return m_control ? m_control->QueryInterface(iid, ppv) : E_NOINTERFACE;
}

void CAxHostWindow::OnFinalMessage(HWND)
{
    // The flag is cleared before Release, because that call may delete this object.
    if (m_selfReference) {
        m_selfReference = false;
        static_cast<IOleClientSite *>(this)->Release();
    }
}

LRESULT CAxHostWindow::OnSize(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
    // Sizes that arrive before activation are skipped, as ActivateControl reads the client area
    // itself.
    if (m_inPlaceObject) {
        RECT rc;
        GetClientRect(&rc);
        m_inPlaceObject->SetObjectRects(&rc, &rc);
    }
    bHandled = FALSE;
    return 0;
}

LRESULT CAxHostWindow::OnSetFocus(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
    // Focus given to the host window is handed on to the control by making it UI-active.
    if (m_oleObject && m_inPlaceActive) {
        RECT rc;
        GetClientRect(&rc);
        m_oleObject->DoVerb(OLEIVERB_UIACTIVATE, nullptr, static_cast<IOleClientSite *>(this), 0, m_hWnd, &rc);
    }
    bHandled = FALSE;
    return 0;
}

LRESULT CAxHostWindow::OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled)
{
    // A parent gets WM_DESTROY before its child windows are destroyed, so the control is closed
    // while its own window still exists.
    ReleaseControl();
    bHandled = FALSE;
    return 0;
}

LRESULT CAxHostWindow::OnGetHost(UINT, WPARAM, LPARAM, BOOL &)
{
    // The class inherits IUnknown through several interfaces, so the cast has to pick one path.
    // The result is a raw pointer, of use only inside the process that owns the window.
    IUnknown *unk = static_cast<IOleClientSite *>(this);
    unk->AddRef();
    return (LRESULT)unk;
}

LRESULT CAxHostWindow::OnGetControl(UINT, WPARAM, LPARAM, BOOL &)
{
    IUnknown *unk = m_control;
    if (unk)
        unk->AddRef();
    return (LRESULT)unk;
}

HRESULT CAxHostWindow::GetAmbientProperty(DISPID id, VARIANT *out)
{
    switch (id) {
    case DISPID_AMBIENT_USERMODE:
        out->vt = VT_BOOL;
        out->boolVal = VARIANT_TRUE;
        return S_OK;
    case DISPID_AMBIENT_UIDEAD:
    case DISPID_AMBIENT_SHOWGRABHANDLES:
    case DISPID_AMBIENT_SHOWHATCHING:
        out->vt = VT_BOOL;
        out->boolVal = VARIANT_FALSE;
        return S_OK;
    default:
        // With this answer a control falls back on its own default for the property. A derived
        // class can override this method to answer more ids.
        return DISP_E_MEMBERNOTFOUND;
    }
}

// ---- IOleClientSite -------------------------------------------------------------

STDMETHODIMP CAxHostWindow::SaveObject()
{
    return E_NOTIMPL;
}

STDMETHODIMP CAxHostWindow::GetMoniker(DWORD, DWORD, IMoniker **out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CAxHostWindow::GetContainer(IOleContainer **out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP CAxHostWindow::ShowObject()
{
    return S_OK;
}

STDMETHODIMP CAxHostWindow::OnShowWindow(BOOL)
{
    return S_OK;
}

STDMETHODIMP CAxHostWindow::RequestNewObjectLayout()
{
    return E_NOTIMPL;
}

// ---- IOleWindow and IOleInPlaceSite ---------------------------------------------

STDMETHODIMP CAxHostWindow::GetWindow(HWND *out)
{
    if (!out)
        return E_POINTER;
    *out = m_hWnd;
    return m_hWnd ? S_OK : E_FAIL;
}

STDMETHODIMP CAxHostWindow::ContextSensitiveHelp(BOOL)
{
    return E_NOTIMPL;
}

STDMETHODIMP CAxHostWindow::CanInPlaceActivate()
{
    return m_hWnd ? S_OK : S_FALSE;
}

STDMETHODIMP CAxHostWindow::OnInPlaceActivate()
{
    m_inPlaceActive = true;
    // OnSize and OnPosRectChange place the control through this pointer, so they have no effect
    // until this callback has run.
    m_control.QueryInterface(&m_inPlaceObject);
    return S_OK;
}

STDMETHODIMP CAxHostWindow::OnUIActivate()
{
    return S_OK;
}

// The control owns the frame reference it gets here. A null document window tells it that frame
// and document are the same, and both rectangles are the full client area.
STDMETHODIMP CAxHostWindow::GetWindowContext(IOleInPlaceFrame **frame, IOleInPlaceUIWindow **doc, LPRECT pos,
                                             LPRECT clip, LPOLEINPLACEFRAMEINFO info)
{
    if (!frame || !doc || !pos || !clip || !info)
        return E_POINTER;
    *frame = static_cast<IOleInPlaceFrame *>(this);
    (*frame)->AddRef();
    *doc = nullptr;
    GetClientRect(pos);
    GetClientRect(clip);
    info->cb = sizeof(OLEINPLACEFRAMEINFO);
    info->fMDIApp = FALSE;
    info->hwndFrame = GetTopLevelParent();
    info->haccel = nullptr;
    info->cAccelEntries = 0;
    return S_OK;
}

STDMETHODIMP CAxHostWindow::Scroll(SIZE)
{
    return E_NOTIMPL;
}

STDMETHODIMP CAxHostWindow::OnUIDeactivate(BOOL)
{
    // After this GetInPlaceActiveObject returns null, so accelerators are no longer offered to the
    // control.
    m_activeObject.Release();
    return S_OK;
}

STDMETHODIMP CAxHostWindow::OnInPlaceDeactivate()
{
    m_inPlaceActive = false;
    m_inPlaceObject.Release();
    return S_OK;
}

STDMETHODIMP CAxHostWindow::DiscardUndoState()
{
    return S_OK;
}

STDMETHODIMP CAxHostWindow::DeactivateAndUndo()
{
    // The host keeps no undo state, so only the UI deactivation is carried out.
    if (m_inPlaceObject)
        m_inPlaceObject->UIDeactivate();
    return S_OK;
}

STDMETHODIMP CAxHostWindow::OnPosRectChange(LPCRECT pos)
{
    // The control gets whatever rectangle it asks for, but the host window keeps its size, and the
    // next WM_SIZE sets the control back to the client area.
    if (m_inPlaceObject && pos)
        m_inPlaceObject->SetObjectRects(pos, pos);
    return S_OK;
}

// ---- IOleInPlaceUIWindow and IOleInPlaceFrame -------------------------------

STDMETHODIMP CAxHostWindow::GetBorder(LPRECT)
{
    return INPLACE_E_NOTOOLSPACE;
}

STDMETHODIMP CAxHostWindow::RequestBorderSpace(LPCBORDERWIDTHS)
{
    return INPLACE_E_NOTOOLSPACE;
}

STDMETHODIMP CAxHostWindow::SetBorderSpace(LPCBORDERWIDTHS widths)
{
    // Null widths mean the control wants no tool space, which can be granted; a request for space
    // is refused.
    return widths ? INPLACE_E_NOTOOLSPACE : S_OK;
}

STDMETHODIMP CAxHostWindow::SetActiveObject(IOleInPlaceActiveObject *object, LPCOLESTR)
{
    m_activeObject = object;
    return S_OK;
}

STDMETHODIMP CAxHostWindow::InsertMenus(HMENU, LPOLEMENUGROUPWIDTHS)
{
    return S_OK;
}

STDMETHODIMP CAxHostWindow::SetMenu(HMENU, HOLEMENU, HWND)
{
    return S_OK;
}

STDMETHODIMP CAxHostWindow::RemoveMenus(HMENU)
{
    return S_OK;
}

STDMETHODIMP CAxHostWindow::SetStatusText(LPCOLESTR)
{
    return S_OK;
}

STDMETHODIMP CAxHostWindow::EnableModeless(BOOL)
{
    return S_OK;
}

STDMETHODIMP CAxHostWindow::TranslateAccelerator(LPMSG, WORD)
{
    // S_FALSE reports the key as not used, leaving it to the control.
    return S_FALSE;
}

// ---- IOleControlSite --------------------------------------------------------------

STDMETHODIMP CAxHostWindow::OnControlInfoChanged()
{
    return S_OK;
}

STDMETHODIMP CAxHostWindow::LockInPlaceActive(BOOL)
{
    return S_OK;
}

STDMETHODIMP CAxHostWindow::GetExtendedControl(IDispatch **out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CAxHostWindow::TransformCoords(POINTL *, POINTF *, DWORD)
{
    return E_NOTIMPL;
}

STDMETHODIMP CAxHostWindow::TranslateAccelerator(MSG *, DWORD)
{
    return S_FALSE;
}

STDMETHODIMP CAxHostWindow::OnFocus(BOOL)
{
    return S_OK;
}

STDMETHODIMP CAxHostWindow::ShowPropertyFrame()
{
    return E_NOTIMPL;
}

// ---- IDispatch --------------------------------------------------------------------

STDMETHODIMP CAxHostWindow::GetTypeInfoCount(UINT *count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP CAxHostWindow::GetTypeInfo(UINT, LCID, ITypeInfo **out)
{
    if (out)
        *out = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CAxHostWindow::GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *)
{
    // Ambient properties are asked for by fixed ids, so there are no names to resolve.
    return E_NOTIMPL;
}

STDMETHODIMP CAxHostWindow::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS *, VARIANT *result,
                                   EXCEPINFO *, UINT *)
{
    if (iid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    // The test is on the bit because callers may combine flags: DISPATCH_METHOD |
    // DISPATCH_PROPERTYGET is 3, and 3 & 2 passes, while a plain method call, 1 & 2, gives 0 and
    // is refused.
    if (!(flags & DISPATCH_PROPERTYGET))
        return DISP_E_MEMBERNOTFOUND;
    if (!result)
        return E_POINTER;
    // An id that GetAmbientProperty doesn't know thus leaves an empty variant behind.
    VariantInit(result);
    return GetAmbientProperty(id, result);
}

// ---- free functions -----------------------------------------------------------------

BOOL AtlAxWinInit()
{
    static const wchar_t *const names[] = {L"AtlAxWin140", L"AtlAxWinLic140"};
    for (const wchar_t *name : names) {
        WNDCLASSEXW wc = {};
        wc.cbSize = sizeof wc;
        // A class registered by an earlier call is skipped, so calling this function again
        // succeeds.
        if (GetClassInfoExW(tqatl::ModuleInstance(), name, &wc))
            continue;
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &AxWinProc;
        wc.hInstance = tqatl::ModuleInstance();
        wc.hCursor = LoadCursorW(nullptr, (LPCWSTR)IDC_ARROW);
        wc.lpszClassName = name;
        if (!RegisterClassExW(&wc))
            return FALSE;
    }
    return TRUE;
}

HRESULT AtlAxCreateControlEx(LPCOLESTR name, HWND hwnd, IStream *stream, IUnknown **container,
                             IUnknown **control, REFIID iidSink, IUnknown *sink)
{
    if (container)
        *container = nullptr;
    if (control)
        *control = nullptr;
    if (!name)
        return E_POINTER;
    // The window's host takes the new control when it has one already.
    CComPtr<IUnknown> existing;
    CComPtr<IOleClientSite> site;
    if (SUCCEEDED(AtlAxGetHost(hwnd, &existing))) {
        if (FAILED(existing.QueryInterface(&site)))
            return E_UNEXPECTED;
    } else {
        CComObject<CAxHostWindow> *made = nullptr;
        HRESULT hr = CComObject<CAxHostWindow>::CreateInstance(&made);
        if (FAILED(hr))
            return hr;
        // The local pointer keeps the new host alive during the call. Afterwards it lives by the
        // reference it took on itself in BecomeHostOf.
        site.Attach(made);
    }
    // The cast relies on whatever answered the host message being a CAxHostWindow.
    CAxHostWindow *host = static_cast<CAxHostWindow *>(site.p);
    HRESULT hr = host->CreateControlEx(name, hwnd, stream, control, iidSink, sink);
    if (SUCCEEDED(hr) && container)
        hr = site->QueryInterface(IID_IUnknown, (void **)container);
    return hr;
}

HRESULT AtlAxCreateControl(LPCOLESTR name, HWND hwnd, IStream *stream, IUnknown **container)
{
    return AtlAxCreateControlEx(name, hwnd, stream, container, nullptr);
}

// A window that doesn't know the message returns 0 from its default handling, which becomes
// E_FAIL. The reference added by OnGetHost passes to the caller, who must release it.
HRESULT AtlAxGetHost(HWND hwnd, IUnknown **host)
{
    if (!host)
        return E_POINTER;
    *host = ::IsWindow(hwnd) ? (IUnknown *)SendMessageW(hwnd, CAxHostWindow::GetHostMessage(), 0, 0) : nullptr;
    return *host ? S_OK : E_FAIL;
}

// E_FAIL covers both a window without a host and a host that currently has no control.
HRESULT AtlAxGetControl(HWND hwnd, IUnknown **control)
{
    if (!control)
        return E_POINTER;
    *control = ::IsWindow(hwnd) ? (IUnknown *)SendMessageW(hwnd, CAxHostWindow::GetControlMessage(), 0, 0) : nullptr;
    return *control ? S_OK : E_FAIL;
}
