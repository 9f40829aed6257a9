// A WebBrowser control for the tests of the windows that host one (the
// browser pane, the web sign-in's page), registered as the class object of
// the system's browser while its factory lives (the seam through which a
// host gets its control): it records where it is sent and the commands it
// is given, names its default event interface, takes the host's sink
// through its connection point and lets the test raise the events. It has
// no document: under this Wine the real browser loads no page either.
#ifndef FAKEBROWSER_H
#define FAKEBROWSER_H

#include <windows.h>
#include <docobj.h>
#include <exdisp.h>
#include <exdispid.h>
#include <ocidl.h>

#include <functional>
#include <string>
#include <vector>

#include "tqatlptr.h"

// Defines a method that fails with E_NOTIMPL and leaves its output arguments untouched. The
// override makes the compiler reject a signature that differs from the interface's.
#define FAKE_BROWSER_NOTIMPL(name, ...)                                                                      \
    STDMETHODIMP name(__VA_ARGS__) override { return E_NOTIMPL; }

// One object plays the control, its connection point container and the connection point itself. A
// host creates it through the factory, sets its site and advises its sink; the test then reads
// what was recorded and raises events into that sink. The test owns the object, whatever the
// reference count says.
class FakeBrowser : public IWebBrowser2, public IOleObject, public IConnectionPointContainer, public IConnectionPoint,
                    public IProvideClassInfo2, public IOleCommandTarget {
public:
    // Flags and headers come only from Navigate2. Navigate records 0 and an empty text for them.
    struct Navigation {
        std::wstring url;
        long flags;
        std::wstring headers;
    };
    std::vector<Navigation> navigations;
    // Navigate2 does not call this.
    std::function<void(const std::wstring &)> onNavigate; // after each Navigate
    std::vector<DWORD> commands; // Exec ids of the MSHTML group
    // Null until a host advises and again after Unadvise. While it is null the Raise methods send
    // nothing and report no cancel.
    CComPtr<IDispatch> sink;
    CComPtr<IOleClientSite> site;
    // Starts at 1 for the test's own hold, so a count back at 1 shows that the hosts have released
    // all they took.
    ULONG refs = 1;
    // The cookie of the last Unadvise, 0 before one. Advise hands out 7, so 7 here means the host
    // gave back what it got.
    DWORD unadvised = 0;
    // When false, QueryInterface refuses both class info interfaces, and a host cannot learn the
    // event interface that way.
    bool classInfo = true; // names its event interface

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void **ppv) override
    {
        // Each base has its own table of methods, so the cast must pick the base that was asked
        // for. IUnknown goes through IWebBrowser2 every time, because COM compares objects by that
        // pointer. IConnectionPoint is not answered here; FindConnectionPoint hands it out.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IWebBrowser || iid == IID_IWebBrowserApp ||
            iid == IID_IWebBrowser2)
            *ppv = static_cast<IWebBrowser2 *>(this);
        else if (iid == IID_IOleObject)
            *ppv = static_cast<IOleObject *>(this);
        else if (iid == IID_IConnectionPointContainer)
            *ppv = static_cast<IConnectionPointContainer *>(this);
        else if ((iid == IID_IProvideClassInfo || iid == IID_IProvideClassInfo2) && classInfo)
            *ppv = static_cast<IProvideClassInfo2 *>(this);
        else if (iid == IID_IOleCommandTarget)
            *ppv = static_cast<IOleCommandTarget *>(this);
        else
            *ppv = nullptr;
        if (*ppv)
            AddRef();
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Only counts and never deletes, so the object can live on the stack or as a member of a test.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }

    // Raises BeforeNavigate2 as the browser does: the arguments in reverse,
    // each through a reference. Whether the pane cancelled it.
    bool RaiseBeforeNavigate(const wchar_t *url, const wchar_t *headers, long flags = 0)
    {
        VARIANT args[7], address, flagValue, target, post, head;
        VARIANT_BOOL cancel = VARIANT_FALSE;
        // These own the strings. The variants below merely borrow them and are never cleared, so
        // each string is freed once.
        _bstr_t urlText(url), headerText(headers ? headers : L"");
        VariantInit(&address);
        address.vt = VT_BSTR;
        address.bstrVal = urlText;
        VariantInit(&flagValue);
        flagValue.vt = VT_I4;
        flagValue.lVal = flags;
        VariantInit(&target);
        VariantInit(&post);
        VariantInit(&head);
        // Without headers the variant stays VT_EMPTY, so a sink can tell no headers from an empty
        // text.
        if (headers) {
            head.vt = VT_BSTR;
            head.bstrVal = headerText;
        }
        args[6].vt = VT_DISPATCH;
        args[6].pdispVal = static_cast<IWebBrowser2 *>(this);
        // The event's parameters are object, address, flags, target, post data, headers, cancel,
        // and IDispatch takes them last first. So headers land in args[1], the address in args[5]
        // and the object in args[6].
        VARIANT *refs[] = {&head, &post, &target, &flagValue, &address};
        for (int i = 0; i < 5; i++) {
            args[i + 1].vt = VT_BYREF | VT_VARIANT;
            args[i + 1].pvarVal = refs[i];
        }
        // The sink writes its decision through this pointer into the local, which is read after
        // Invoke returns.
        args[0].vt = VT_BYREF | VT_BOOL;
        args[0].pboolVal = &cancel;
        DISPPARAMS params = {args, nullptr, 7, 0};
        if (sink)
            sink->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        return cancel == VARIANT_TRUE;
    }
    void RaiseNavigateComplete()
    {
        // The event goes out with no arguments at all, so a sink handling it here finds a count of
        // 0.
        DISPPARAMS none = {nullptr, nullptr, 0, 0};
        if (sink)
            sink->Invoke(DISPID_NAVIGATECOMPLETE2, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr);
    }
    // Raises NavigateError for `address`, from the browser itself or from a
    // frame; whether the host cancelled it.
    bool RaiseNavigateError(const wchar_t *address, bool topLevel)
    {
        // A second object stands for the frame, so the sink sees a source different from the
        // browser itself. It lives only for this call; a sink must not keep the pointer.
        FakeBrowser frame;
        VARIANT args[5], url, target, status;
        VARIANT_BOOL cancel = VARIANT_FALSE;
        for (VARIANT &v : args)
            VariantInit(&v);
        _bstr_t text(address);
        VariantInit(&url);
        url.vt = VT_BSTR;
        url.bstrVal = text;
        VariantInit(&target);
        VariantInit(&status);
        status.vt = VT_I4;
        status.lVal = (LONG)0x800C0005; // the resource was not found
        args[4].vt = VT_DISPATCH;
        args[4].pdispVal = static_cast<IWebBrowser2 *>(topLevel ? this : &frame);
        // Last first again: status in args[1], target in args[2], address in args[3], with the
        // source object in args[4] and cancel in args[0]. The target stays VT_EMPTY.
        VARIANT *refs[] = {&status, &target, &url};
        for (int i = 0; i < 3; i++) {
            args[i + 1].vt = VT_BYREF | VT_VARIANT;
            args[i + 1].pvarVal = refs[i];
        }
        args[0].vt = VT_BYREF | VT_BOOL;
        args[0].pboolVal = &cancel;
        DISPPARAMS params = {args, nullptr, 5, 0};
        if (sink)
            sink->Invoke(DISPID_NAVIGATEERROR, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        return cancel == VARIANT_TRUE;
    }
    // The host's window, through the site it gave the control.
    HWND PageWindow()
    {
        // Stays null when no site is set or the site offers no IOleWindow.
        HWND hwnd = nullptr;
        CComPtr<IOleWindow> window;
        if (site && SUCCEEDED(site.QueryInterface(&window)))
            window->GetWindow(&hwnd);
        return hwnd;
    }
    // The addresses it was sent to, in order.
    std::vector<std::wstring> Urls() const
    {
        std::vector<std::wstring> urls;
        for (const Navigation &n : navigations)
            urls.push_back(n.url);
        return urls;
    }

    // IDispatch
    FAKE_BROWSER_NOTIMPL(GetTypeInfoCount, UINT *)
    FAKE_BROWSER_NOTIMPL(GetTypeInfo, UINT, LCID, ITypeInfo **)
    FAKE_BROWSER_NOTIMPL(GetIDsOfNames, REFIID, LPOLESTR *, UINT, LCID, DISPID *)
    FAKE_BROWSER_NOTIMPL(Invoke, DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *)
    // IWebBrowser
    FAKE_BROWSER_NOTIMPL(GoBack)
    FAKE_BROWSER_NOTIMPL(GoForward)
    FAKE_BROWSER_NOTIMPL(GoHome)
    FAKE_BROWSER_NOTIMPL(GoSearch)
    // As the browser does, the navigation asks its sink first.
    STDMETHODIMP Navigate(BSTR url, VARIANT *, VARIANT *, VARIANT *, VARIANT *) override
    {
        // Recorded before the sink is asked, so an address the host cancels is in the list too.
        // The answer is not used: the call succeeds and onNavigate runs either way.
        navigations.push_back({url ? url : L"", 0, L""});
        RaiseBeforeNavigate(url ? url : L"", nullptr);
        if (onNavigate)
            onNavigate(navigations.back().url);
        return S_OK;
    }
    FAKE_BROWSER_NOTIMPL(Refresh)
    FAKE_BROWSER_NOTIMPL(Refresh2, VARIANT *)
    FAKE_BROWSER_NOTIMPL(Stop)
    FAKE_BROWSER_NOTIMPL(get_Application, IDispatch **)
    FAKE_BROWSER_NOTIMPL(get_Parent, IDispatch **)
    FAKE_BROWSER_NOTIMPL(get_Container, IDispatch **)
    STDMETHODIMP get_Document(IDispatch **out) override
    {
        *out = nullptr;
        // A success code with a null document, so a host has to test the pointer and not just the
        // result.
        return S_FALSE;
    }
    FAKE_BROWSER_NOTIMPL(get_TopLevelContainer, VARIANT_BOOL *)
    FAKE_BROWSER_NOTIMPL(get_Type, BSTR *)
    FAKE_BROWSER_NOTIMPL(get_Left, LONG *)
    FAKE_BROWSER_NOTIMPL(put_Left, LONG)
    FAKE_BROWSER_NOTIMPL(get_Top, LONG *)
    FAKE_BROWSER_NOTIMPL(put_Top, LONG)
    FAKE_BROWSER_NOTIMPL(get_Width, LONG *)
    FAKE_BROWSER_NOTIMPL(put_Width, LONG)
    FAKE_BROWSER_NOTIMPL(get_Height, LONG *)
    FAKE_BROWSER_NOTIMPL(put_Height, LONG)
    FAKE_BROWSER_NOTIMPL(get_LocationName, BSTR *)
    FAKE_BROWSER_NOTIMPL(get_LocationURL, BSTR *)
    FAKE_BROWSER_NOTIMPL(get_Busy, VARIANT_BOOL *)
    // IWebBrowserApp
    FAKE_BROWSER_NOTIMPL(Quit)
    FAKE_BROWSER_NOTIMPL(ClientToWindow, int *, int *)
    FAKE_BROWSER_NOTIMPL(PutProperty, BSTR, VARIANT)
    FAKE_BROWSER_NOTIMPL(GetProperty, BSTR, VARIANT *)
    FAKE_BROWSER_NOTIMPL(get_Name, BSTR *)
    FAKE_BROWSER_NOTIMPL(get_HWND, SHANDLE_PTR *)
    FAKE_BROWSER_NOTIMPL(get_FullName, BSTR *)
    FAKE_BROWSER_NOTIMPL(get_Path, BSTR *)
    FAKE_BROWSER_NOTIMPL(get_Visible, VARIANT_BOOL *)
    FAKE_BROWSER_NOTIMPL(put_Visible, VARIANT_BOOL)
    FAKE_BROWSER_NOTIMPL(get_StatusBar, VARIANT_BOOL *)
    FAKE_BROWSER_NOTIMPL(put_StatusBar, VARIANT_BOOL)
    FAKE_BROWSER_NOTIMPL(get_StatusText, BSTR *)
    FAKE_BROWSER_NOTIMPL(put_StatusText, BSTR)
    FAKE_BROWSER_NOTIMPL(get_ToolBar, int *)
    FAKE_BROWSER_NOTIMPL(put_ToolBar, int)
    FAKE_BROWSER_NOTIMPL(get_MenuBar, VARIANT_BOOL *)
    FAKE_BROWSER_NOTIMPL(put_MenuBar, VARIANT_BOOL)
    FAKE_BROWSER_NOTIMPL(get_FullScreen, VARIANT_BOOL *)
    FAKE_BROWSER_NOTIMPL(put_FullScreen, VARIANT_BOOL)
    // IWebBrowser2
    STDMETHODIMP Navigate2(VARIANT *url, VARIANT *flags, VARIANT *, VARIANT *, VARIANT *headers) override
    {
        // Only a plain string or a VT_I4 is taken over; an argument of another type, or a missing
        // one, leaves the default. Unlike Navigate this raises no event, so a test that wants
        // BeforeNavigate2 raises it itself.
        Navigation n = {L"", 0, L""};
        if (url && url->vt == VT_BSTR && url->bstrVal)
            n.url = url->bstrVal;
        if (flags && flags->vt == VT_I4)
            n.flags = flags->lVal;
        if (headers && headers->vt == VT_BSTR && headers->bstrVal)
            n.headers = headers->bstrVal;
        navigations.push_back(n);
        return S_OK;
    }
    FAKE_BROWSER_NOTIMPL(QueryStatusWB, OLECMDID, OLECMDF *)
    FAKE_BROWSER_NOTIMPL(ExecWB, OLECMDID, OLECMDEXECOPT, VARIANT *, VARIANT *)
    FAKE_BROWSER_NOTIMPL(ShowBrowserBar, VARIANT *, VARIANT *, VARIANT *)
    FAKE_BROWSER_NOTIMPL(get_ReadyState, READYSTATE *)
    FAKE_BROWSER_NOTIMPL(get_Offline, VARIANT_BOOL *)
    FAKE_BROWSER_NOTIMPL(put_Offline, VARIANT_BOOL)
    FAKE_BROWSER_NOTIMPL(get_Silent, VARIANT_BOOL *)
    FAKE_BROWSER_NOTIMPL(put_Silent, VARIANT_BOOL)
    FAKE_BROWSER_NOTIMPL(get_RegisterAsBrowser, VARIANT_BOOL *)
    FAKE_BROWSER_NOTIMPL(put_RegisterAsBrowser, VARIANT_BOOL)
    FAKE_BROWSER_NOTIMPL(get_RegisterAsDropTarget, VARIANT_BOOL *)
    FAKE_BROWSER_NOTIMPL(put_RegisterAsDropTarget, VARIANT_BOOL)
    FAKE_BROWSER_NOTIMPL(get_TheaterMode, VARIANT_BOOL *)
    FAKE_BROWSER_NOTIMPL(put_TheaterMode, VARIANT_BOOL)
    FAKE_BROWSER_NOTIMPL(get_AddressBar, VARIANT_BOOL *)
    FAKE_BROWSER_NOTIMPL(put_AddressBar, VARIANT_BOOL)
    FAKE_BROWSER_NOTIMPL(get_Resizable, VARIANT_BOOL *)
    FAKE_BROWSER_NOTIMPL(put_Resizable, VARIANT_BOOL)
    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite *s) override
    {
        // Holds a reference to the host's site until the host sets another or null. A host that
        // counts on being released must therefore clear the site.
        site = s;
        return S_OK;
    }
    STDMETHODIMP GetClientSite(IOleClientSite **out) override { return site.CopyTo(out); }
    STDMETHODIMP Close(DWORD) override { return S_OK; }
    // Reports success without creating a window or calling the site, so activation passes but
    // shows nothing.
    STDMETHODIMP DoVerb(LONG, LPMSG, IOleClientSite *, LONG, HWND, LPCRECT) override { return S_OK; }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD *status) override
    {
        *status = 0;
        return S_OK;
    }
    FAKE_BROWSER_NOTIMPL(SetHostNames, LPCOLESTR, LPCOLESTR)
    FAKE_BROWSER_NOTIMPL(SetMoniker, DWORD, IMoniker *)
    FAKE_BROWSER_NOTIMPL(GetMoniker, DWORD, DWORD, IMoniker **)
    FAKE_BROWSER_NOTIMPL(InitFromData, IDataObject *, BOOL, DWORD)
    FAKE_BROWSER_NOTIMPL(GetClipboardData, DWORD, IDataObject **)
    FAKE_BROWSER_NOTIMPL(EnumVerbs, IEnumOLEVERB **)
    FAKE_BROWSER_NOTIMPL(Update)
    FAKE_BROWSER_NOTIMPL(IsUpToDate)
    FAKE_BROWSER_NOTIMPL(GetUserClassID, CLSID *)
    FAKE_BROWSER_NOTIMPL(GetUserType, DWORD, LPOLESTR *)
    FAKE_BROWSER_NOTIMPL(SetExtent, DWORD, SIZEL *)
    FAKE_BROWSER_NOTIMPL(GetExtent, DWORD, SIZEL *)
    FAKE_BROWSER_NOTIMPL(Advise, IAdviseSink *, DWORD *)
    FAKE_BROWSER_NOTIMPL(EnumAdvise, IEnumSTATDATA **)
    FAKE_BROWSER_NOTIMPL(SetColorScheme, LOGPALETTE *)
    // IConnectionPointContainer
    FAKE_BROWSER_NOTIMPL(EnumConnectionPoints, IEnumConnectionPoints **)
    STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint **out) override
    {
        *out = nullptr;
        // Only the newer event set is offered; asking for any other ends in CONNECT_E_NOCONNECTION
        // with a null result.
        if (iid != DIID_DWebBrowserEvents2)
            return CONNECT_E_NOCONNECTION;
        *out = this;
        // The connection point is this same object, so the host's reference to it counts in refs.
        AddRef();
        return S_OK;
    }
    // IConnectionPoint
    FAKE_BROWSER_NOTIMPL(GetConnectionInterface, IID *)
    FAKE_BROWSER_NOTIMPL(GetConnectionPointContainer, IConnectionPointContainer **)
    FAKE_BROWSER_NOTIMPL(EnumConnections, IEnumConnections **)
    STDMETHODIMP Advise(IUnknown *s, DWORD *cookie) override
    {
        // There is room for one sink, and a new one replaces the old. The pointer must be empty
        // before QueryInterface writes into it, or the old reference would be lost.
        sink.Release();
        *cookie = 7;
        // The sink has to answer for the event interface itself. If it does not, the host gets its
        // error code and no sink is kept.
        return s->QueryInterface(DIID_DWebBrowserEvents2, (void **)&sink);
    }
    STDMETHODIMP Unadvise(DWORD cookie) override
    {
        // The cookie is noted but not compared, so any value disconnects the sink.
        unadvised = cookie;
        sink.Release();
        return S_OK;
    }
    // IProvideClassInfo2
    FAKE_BROWSER_NOTIMPL(GetClassInfo, ITypeInfo **)
    STDMETHODIMP GetGUID(DWORD kind, GUID *guid) override
    {
        // Names the event interface only for the default source kind; the others are refused.
        if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID)
            return E_INVALIDARG;
        *guid = DIID_DWebBrowserEvents2;
        return S_OK;
    }
    // IOleCommandTarget
    FAKE_BROWSER_NOTIMPL(QueryStatus, const GUID *, ULONG, OLECMD *, OLECMDTEXT *)
    STDMETHODIMP Exec(const GUID *group, DWORD id, DWORD, VARIANT *, VARIANT *) override
    {
        static const GUID kMshtml = {0xDE4BA900, 0x59CA, 0x11CF, {0x95, 0x92, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
        // Commands of other groups, or of none, also succeed but leave no trace in the list.
        if (group && *group == kMshtml)
            commands.push_back(id);
        return S_OK;
    }
};

// Hands out the fake for the browser's class id while it lives.
class FakeBrowserFactory : public IClassFactory {
public:
    // The browser is borrowed and must outlive the factory. COM has to be initialised on the
    // thread before this runs.
    explicit FakeBrowserFactory(FakeBrowser *b) : browser(b)
    {
        // Multiple use keeps the registration in force after the first creation, so a test can
        // open several hosts in turn.
        CoRegisterClassObject(CLSID_WebBrowser, this, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    }
    // COM still holds the factory's address until this call, so the registration must end before
    // the object does.
    ~FakeBrowserFactory() { CoRevokeClassObject(cookie); }
    STDMETHODIMP QueryInterface(REFIID iid, void **ppv) override
    {
        *ppv = (iid == IID_IUnknown || iid == IID_IClassFactory) ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // Fixed counts: the factory's life is its scope in the test, and references neither extend nor
    // end it. That is why QueryInterface does not count either.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown *, REFIID iid, void **ppv) override
    {
        // Every creation yields the same browser, so hosts opened under one factory share its
        // records, site and sink. QueryInterface adds the caller's reference. The outer object is
        // ignored, as there is no aggregation.
        return browser->QueryInterface(iid, ppv);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
    FakeBrowser *browser;
    DWORD cookie = 0;
};

#endif
