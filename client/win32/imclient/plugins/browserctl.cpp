// The browser pane (see browserctl.h).
#include "browserctl.h"

#include <docobj.h>
#include <exdispid.h>
#include <mshtml.h>
#include <ocidl.h>

#include "plugins/plugincheck.h"
#include "tqatlwinax.h"

namespace {

// Hosts a WebBrowser control in a window and decides which navigations stay there. Creation
// connects a sink to the control's default event interface, and the sink hands event calls to the
// pane. While the pass flag is set, a navigation goes through and its address is recorded. A
// completed navigation clears the flag; after that, one with a Referer header is cancelled and, if
// its address is accepted, opened in a new window. The functions that load content set the flag
// before they touch the browser. Keys, focus and delete are passed on to the page.
const wchar_t kWebBrowserClass[] = L"{8856F961-340A-11D0-A96B-00C04FD705A2}";
// The MSHTML command group and its delete command.
const GUID kCommandGroupMshtml = {0xDE4BA900, 0x59CA, 0x11CF, {0x95, 0x92, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
const DWORD kDeleteCommand = 17;
const DISPID kBeforeNavigate2 = 250, kNavigateComplete2 = 252;
const long kOpenInNewWindow = 1; // navOpenInNewWindow

// An event argument through its reference.
VARIANT *Unref(VARIANT &v) { return (v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal) ? v.pvarVal : &v; }

// Returns a pointer into the variant's own string, so it must not be kept after the event. nullptr
// means that the argument is no string; a string argument with a null BSTR gives an empty text.
const wchar_t *TextOf(VARIANT &v)
{
    VARIANT *u = Unref(v);
    if (u->vt == VT_BSTR)
        return u->bstrVal ? u->bstrVal : L"";
    if (u->vt == (VT_BYREF | VT_BSTR) && u->pbstrVal)
        return *u->pbstrVal ? *u->pbstrVal : L"";
    return nullptr;
}

// The default source interface of a control, from its class information.
bool DefaultEventInterface(IUnknown *control, IID *iid)
{
    // IProvideClassInfo2 names the interface directly. Controls without it are handled below by
    // walking the interfaces listed in their class's type information.
    CComPtr<IProvideClassInfo2> info2;
    if (SUCCEEDED(control->QueryInterface(IID_IProvideClassInfo2, (void **)&info2)) && info2 &&
        SUCCEEDED(info2->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, iid)))
        return true;
    CComPtr<IProvideClassInfo> info;
    CComPtr<ITypeInfo> type;
    TYPEATTR *attr = nullptr;
    if (FAILED(control->QueryInterface(IID_IProvideClassInfo, (void **)&info)) || !info ||
        FAILED(info->GetClassInfo(&type)) || !type || FAILED(type->GetTypeAttr(&attr)))
        return false;
    bool found = false;
    for (UINT i = 0; i < attr->cImplTypes && !found; i++) {
        INT flags = 0;
        HREFTYPE ref = 0;
        CComPtr<ITypeInfo> implemented;
        TYPEATTR *implAttr = nullptr;
        // Both flags are needed: default alone marks the main interface that the control
        // implements, source alone an additional event interface. GetTypeAttr comes last in the
        // condition, so a skipped entry has no attributes to release.
        if (FAILED(type->GetImplTypeFlags(i, &flags)) || (flags & (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) !=
                                                             (IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE) ||
            FAILED(type->GetRefTypeOfImplType(i, &ref)) || FAILED(type->GetRefTypeInfo(ref, &implemented)) ||
            FAILED(implemented->GetTypeAttr(&implAttr)))
            continue;
        *iid = implAttr->guid;
        implemented->ReleaseTypeAttr(implAttr);
        found = true;
    }
    type->ReleaseTypeAttr(attr);
    return found;
}

// Returns null without a browser, before a document exists, or when the document shown is not
// HTML.
CComPtr<IHTMLDocument2> DocumentOf(IWebBrowser2 *browser)
{
    CComPtr<IDispatch> dispatch;
    CComPtr<IHTMLDocument2> document;
    if (browser && SUCCEEDED(browser->get_Document(&dispatch)) && dispatch)
        dispatch->QueryInterface(IID_IHTMLDocument2, (void **)&document);
    return document;
}

// An element's attribute as text; false when it has none.
bool AttributeText(IHTMLElement *element, const wchar_t *name, std::wstring &text)
{
    VARIANT v;
    VariantInit(&v);
    text.clear();
    // A value that is not a string counts as no attribute, and the text is then left empty.
    if (FAILED(element->getAttribute(_bstr_t(name), 0, &v)) || v.vt != VT_BSTR || !v.bstrVal) {
        VariantClear(&v);
        return false;
    }
    text = v.bstrVal;
    VariantClear(&v);
    return true;
}

} // namespace

// ---- the sink -------------------------------------------------------------------------------

STDMETHODIMP CDispatchEventsM::QueryInterface(REFIID iid, void **ppv)
{
    if (!ppv)
        return E_POINTER;
    // A connection point asks its sink for the event interface itself, so that identifier must be
    // answered too. Events arrive through Invoke, which is why the IDispatch pointer serves for
    // it.
    if (iid == IID_IUnknown || iid == IID_IDispatch || (m_owner && iid == m_owner->GetEventInterface())) {
        *ppv = static_cast<IDispatch *>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CDispatchEventsM::Release()
{
    // The count is kept in a local because the member is gone after the delete.
    ULONG left = --m_refs;
    if (!left)
        delete this;
    return left;
}

STDMETHODIMP CDispatchEventsM::GetTypeInfoCount(UINT *count)
{
    if (count)
        *count = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CDispatchEventsM::GetTypeInfo(UINT, LCID, ITypeInfo **info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CDispatchEventsM::GetIDsOfNames(REFIID, LPOLESTR *, UINT count, LCID, DISPID *ids)
{
    for (UINT i = 0; ids && i < count; i++)
        ids[i] = DISPID_UNKNOWN;
    return E_NOTIMPL;
}

STDMETHODIMP CDispatchEventsM::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS *params, VARIANT *result,
                                      EXCEPINFO *, UINT *)
{
    // IDispatch reserves this parameter, and it must be IID_NULL.
    if (iid != IID_NULL)
        return E_INVALIDARG;
    if (result)
        VariantInit(result);
    if (!(flags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    if (m_owner)
        m_owner->OnBrowserEvent(id, params);
    return S_OK;
}

// ---- the pane -------------------------------------------------------------------------------

CBrowserCtl::CBrowserCtl() : m_eventIid(IID_NULL), m_host(nullptr), m_cookie(0), m_sink(nullptr), m_pass(1) {}

CBrowserCtl::~CBrowserCtl()
{
    // Disconnect has to come before the browser is released, since it reaches the connection point
    // through it.
    Disconnect();
    m_browser.Release();
    m_container.Release();
    if (m_hWnd)
        DestroyWindow();
}

HWND CBrowserCtl::Create(HWND parent)
{
    RECT none = {0, 0, 0, 0};
    return CWindowImpl::Create(parent, none, nullptr, 0, 0, 0u);
}

std::wstring BrowserStartPage()
{
    wchar_t program[MAX_PATH] = L"";
    DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
    return L"res://" + std::wstring(program, n < MAX_PATH ? n : 0) + L"/205";
}

LRESULT CBrowserCtl::OnCreate(UINT, WPARAM, LPARAM, BOOL &)
{
    m_container.Release();
    m_host = m_hWnd;
    // The WebBrowser control on the start page; without a browser the pane
    // stays empty.
    CComPtr<IUnknown> created, control;
    // Failures return 0 as well, because -1 from WM_CREATE would destroy the window.
    if (FAILED(AtlAxCreateControlEx(BrowserStartPage().c_str(), m_host, nullptr, &m_container, &created)) ||
        FAILED(AtlAxGetControl(m_host, &control)) || !control)
        return 0;
    if (FAILED(control->QueryInterface(IID_IWebBrowser2, (void **)&m_browser)) || !m_browser)
        return 0;
    // Without the event interface or a connection the pane still works;
    // navigations are then never redirected.
    if (!DefaultEventInterface(control, &m_eventIid))
        return 0;
    CComPtr<IConnectionPointContainer> points;
    CComPtr<IConnectionPoint> point;
    m_sink = new CDispatchEventsM(this);
    // This is the pane's own reference, apart from those the connection point takes. It is given
    // back below when no connection is made, otherwise in Disconnect.
    m_sink->AddRef();
    if (SUCCEEDED(m_browser->QueryInterface(IID_IConnectionPointContainer, (void **)&points)) && points &&
        SUCCEEDED(points->FindConnectionPoint(m_eventIid, &point)) && point)
        point->Advise(m_sink, &m_cookie);
    if (!m_cookie) {
        m_sink->Release();
        m_sink = nullptr;
    }
    return 0;
}

void CBrowserCtl::Disconnect()
{
    // The cookie is valid only at the connection point that issued it, so the point is looked up
    // again with the stored event interface.
    if (m_cookie && m_browser) {
        CComPtr<IConnectionPointContainer> points;
        CComPtr<IConnectionPoint> point;
        if (SUCCEEDED(m_browser->QueryInterface(IID_IConnectionPointContainer, (void **)&points)) && points &&
            SUCCEEDED(points->FindConnectionPoint(m_eventIid, &point)) && point)
            point->Unadvise(m_cookie);
    }
    // The cookie and the sink are cleared even if the connection point was not found. A repeated
    // call then does nothing, which matters because both OnDestroy and the destructor call this.
    m_cookie = 0;
    if (m_sink) {
        m_sink->Release();
        m_sink = nullptr;
    }
}

LRESULT CBrowserCtl::OnDestroy(UINT, WPARAM, LPARAM, BOOL &handled)
{
    Disconnect();
    m_browser.Release();
    // Leaves the message unhandled so that its further processing still takes place.
    handled = FALSE;
    return 0;
}

void CBrowserCtl::OnBrowserEvent(DISPID id, DISPPARAMS *params)
{
    // The page has been reached, so the pass ends and links followed from it can be redirected.
    if (id == kNavigateComplete2) {
        m_pass = 0;
        return;
    }
    if (id != kBeforeNavigate2 || !params || params->cArgs < 7)
        return;
    // The arguments in reverse: 6 the browser, 5 URL, 4 flags, 3 target
    // frame, 2 post data, 1 headers, 0 cancel.
    VARIANT *args = params->rgvarg;
    const wchar_t *url = TextOf(args[5]);
    const wchar_t *headers = TextOf(args[1]);
    // Compares the first seven characters, case included: "Referer: x" matches, while the same
    // header behind another one does not.
    const bool referred = headers && !wcsncmp(headers, L"Referer", 7);
    // Setting the flag again matters when it was clear and no referrer came: navigations that
    // follow before completion then pass as well.
    if (m_pass || !referred) {
        m_pass = 1;
        m_currentUrl = url ? url : L"";
        return;
    }
    VARIANT *flags = Unref(args[4]);
    long current = flags->vt == VT_I4 ? flags->lVal : flags->vt == (VT_BYREF | VT_I4) && flags->plVal ? *flags->plVal : 0;
    // The Navigate2 call below sets this flag. A navigation that already carries it is left alone,
    // or a redirected link would be cancelled and issued again.
    if (current & kOpenInNewWindow)
        return;
    // A link followed from the page: not in the pane. It goes to a browser
    // window of its own, when it is a web or mail address.
    VARIANT &cancel = args[0];
    // The cancel is set before the address is examined, so a link that IsShellSafeLink rejects
    // opens nowhere.
    if (cancel.vt == (VT_BYREF | VT_BOOL) && cancel.pboolVal)
        *cancel.pboolVal = VARIANT_TRUE;
    if (!m_browser || !url || !IsShellSafeLink(url))
        return;
    VARIANT newFlags;
    VariantInit(&newFlags);
    newFlags.vt = VT_I4;
    // The other flags are kept: 0 becomes 1, and 4 becomes 5. Frame, post data and headers are
    // handed on as they came.
    newFlags.lVal = current | kOpenInNewWindow;
    VARIANT address;
    VariantInit(&address);
    address.vt = VT_BSTR;
    address.bstrVal = SysAllocString(url);
    m_browser->Navigate2(&address, &newFlags, Unref(args[3]), Unref(args[2]), Unref(args[1]));
    VariantClear(&address);
}

void NavigateBrowserPane(CBrowserCtl *pane, const wchar_t *url)
{
    if (!pane || !pane->m_browser || !url)
        return;
    // With an address recorded, the same one is not loaded again. With none recorded, only an
    // empty address is skipped, so an empty one does navigate once a page has been recorded.
    if (pane->m_currentUrl.length() ? !wcscmp(pane->m_currentUrl, url) : !*url)
        return;
    // Must be set before the call, because the event it raises is judged by this flag.
    pane->m_pass = 1;
    VARIANT none;
    VariantInit(&none);
    pane->m_browser->Navigate(_bstr_t(url), &none, &none, &none, &none);
}

void SetBrowserPaneBody(CBrowserCtl *pane, const wchar_t *html)
{
    if (!pane || !pane->m_browser)
        return;
    // Replaces the markup inside the loaded document and leaves m_currentUrl as it was, so
    // navigating to the recorded address afterwards does nothing. Without a document body the text
    // is dropped.
    pane->m_pass = 1;
    CComPtr<IHTMLDocument2> document = DocumentOf(pane->m_browser);
    CComPtr<IHTMLElement> body;
    if (document && SUCCEEDED(document->get_body(&body)) && body)
        body->put_innerHTML(_bstr_t(html ? html : L""));
}

void CBrowserCtl::ExecDelete()
{
    CComPtr<IOleCommandTarget> target;
    if (m_browser && SUCCEEDED(m_browser->QueryInterface(IID_IOleCommandTarget, (void **)&target)) && target)
        target->Exec(&kCommandGroupMshtml, kDeleteCommand, 0, nullptr, nullptr);
}

void CBrowserCtl::SendChar(wchar_t ch)
{
    HWND inner = m_hWnd;
    // Follows the first child at each level down to the innermost window, which is where the
    // control takes its keyboard input. Without children the pane itself gets the character.
    for (HWND child = inner ? ::GetWindow(inner, GW_CHILD) : nullptr; child; child = ::GetWindow(child, GW_CHILD))
        inner = child;
    if (inner)
        ::PostMessageW(inner, WM_CHAR, ch, 1);
}

void CBrowserCtl::FocusBrowser()
{
    // Falls back to the pane's own window when there is no browser or it reports no window.
    SHANDLE_PTR window = 0;
    if (m_browser && SUCCEEDED(m_browser->get_HWND(&window)) && window)
        ::SetFocus((HWND)window);
    else if (m_hWnd)
        ::SetFocus(m_hWnd);
}

// Finds the text field before or after the active one, going round at the ends; -1 means there is
// no text field. With text fields at 0, 2 and 3 and the active name at 2, forward gives 3 and
// backward 0. With the active name at 0, backward finds no previous field and gives 3.
int PickAdjacentField(const std::vector<PageField> &elements, bool activeHasName, const std::wstring &activeName,
                      bool backward)
{
    int first = -1, previous = -1, next = -1, last = -1;
    bool matched = false;
    for (size_t i = 0; i < elements.size(); i++) {
        const PageField &e = elements[i];
        if (!e.textField)
            continue;
        if (first < 0)
            first = (int)i;
        // The first field with the active name counts, ignoring case, and later ones of that name
        // are ordinary neighbours. Without a match, previous ends up as the last field and next
        // stays -1, so backward gives the last field and forward the first.
        if (!matched) {
            if (activeHasName && !_wcsicmp(e.name.c_str(), activeName.c_str()))
                matched = true;
            else
                previous = (int)i;
        } else if (next < 0) {
            next = (int)i;
        }
        last = (int)i;
    }
    if (backward)
        return previous >= 0 ? previous : last;
    return next >= 0 ? next : first;
}

void CBrowserCtl::FocusAdjacentField(bool backward)
{
    CComPtr<IHTMLDocument2> document = DocumentOf(m_browser);
    CComPtr<IHTMLElement> body, active;
    CComPtr<IDispatch> all;
    if (!document || FAILED(document->get_body(&body)) || !body ||
        FAILED(body->get_all(&all)) || !all)
        return;
    CComPtr<IHTMLElementCollection> collection;
    long count = 0;
    if (FAILED(all->QueryInterface(IID_IHTMLElementCollection, (void **)&collection)) || !collection ||
        FAILED(collection->get_length(&count)))
        return;
    std::wstring activeName;
    // An active element without a name cannot be found in the list, so the move starts from one
    // end of the page.
    bool activeHasName = SUCCEEDED(document->get_activeElement(&active)) && active &&
                         AttributeText(active, L"name", activeName);
    std::vector<PageField> fields;
    std::vector<CComPtr<IHTMLControlElement>> controls;
    for (long i = 0; i < count; i++) {
        VARIANT index, none;
        VariantInit(&index);
        VariantInit(&none);
        index.vt = VT_I4;
        index.lVal = i;
        CComPtr<IDispatch> item;
        CComPtr<IHTMLElement> element;
        CComPtr<IHTMLControlElement> control;
        PageField field = {false, L""};
        if (SUCCEEDED(collection->item(index, none, &item)) && item &&
            SUCCEEDED(item->QueryInterface(IID_IHTMLElement, (void **)&element)) && element) {
            VARIANT_BOOL edit = VARIANT_FALSE;
            std::wstring type;
            AttributeText(element, L"name", field.name);
            // A field must be able to take the focus, accept text and not be hidden. An element
            // without a type attribute is not taken as hidden.
            field.textField = SUCCEEDED(element->QueryInterface(IID_IHTMLControlElement, (void **)&control)) &&
                              control && SUCCEEDED(element->get_isTextEdit(&edit)) && edit == VARIANT_TRUE &&
                              !(AttributeText(element, L"type", type) && !_wcsicmp(type.c_str(), L"hidden"));
        }
        // An entry is added even for an element that could not be read, which keeps both vectors
        // at the same index; the chosen position is used directly in controls.
        fields.push_back(field);
        controls.push_back(control);
    }
    int chosen = PickAdjacentField(fields, activeHasName, activeName, backward);
    if (chosen >= 0 && controls[chosen])
        controls[chosen]->focus();
}
