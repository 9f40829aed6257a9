// The host window of an ActiveX control: a COM object that is also the
// window the control lives in. It is the control's client site, in-place
// site and frame, answers the ambient properties, keeps the control sized
// to the window and takes the control down when the window goes.
//
// A host takes over an existing window (AtlAxCreateControlEx), or a class
// derived from it creates a window of its own and then hosts a control in
// it (CreateControlEx on that window). While it is the host of a window it
// holds a reference to itself, released after the window's last message.
//
// The control is named by a class id in braces, a ProgID, or else an
// address, which gives the WebBrowser control navigated there.
//
// AtlAxWinInit registers the window classes "AtlAxWin140" and
// "AtlAxWinLic140": a window of either hosts the control its window text
// names (the second takes no licence key here).
#ifndef TQATLWINAX_H
#define TQATLWINAX_H

#include <windows.h>
#include <ocidl.h>
#include <oleidl.h>

#include "tqatlobject.h"
#include "tqatlptr.h"
#include "tqatlwinimpl.h"

class CAxHostWindow : public CComObjectRootEx<CComSingleThreadModel>,
                      public CWindowImpl<CAxHostWindow>,
                      public IOleClientSite,
                      public IOleInPlaceSite,
                      public IOleInPlaceFrame,
                      public IOleControlSite,
                      public IDispatch {
public:
    CAxHostWindow();
    virtual ~CAxHostWindow();

    BEGIN_COM_MAP(CAxHostWindow)
    COM_INTERFACE_ENTRY(IOleClientSite)
    COM_INTERFACE_ENTRY(IOleInPlaceSite)
    COM_INTERFACE_ENTRY2(IOleWindow, IOleInPlaceSite)
    COM_INTERFACE_ENTRY(IOleInPlaceFrame)
    COM_INTERFACE_ENTRY(IOleInPlaceUIWindow)
    COM_INTERFACE_ENTRY(IOleControlSite)
    COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    BEGIN_MSG_MAP(CAxHostWindow)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_SETFOCUS, OnSetFocus)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(GetHostMessage(), OnGetHost)
    MESSAGE_HANDLER(GetControlMessage(), OnGetControl)
    END_MSG_MAP()

    // Makes this object the host of `hwnd` (taking it over unless it is
    // this object's own window) and creates the named control in it. An
    // empty name leaves the host without a control. When iidSink is not
    // IID_NULL the sink is connected to the control's connection point for
    // it until the control is released.
    HRESULT CreateControlEx(LPCOLESTR name, HWND hwnd, IStream *stream, IUnknown **control = nullptr,
                            REFIID iidSink = IID_NULL, IUnknown *sink = nullptr);
    // Hosts a control made elsewhere.
    HRESULT AttachControl(IUnknown *control, HWND hwnd);
    HRESULT QueryControl(REFIID iid, void **ppv);
    // Deactivates, closes and releases the control (and its sink connection).
    void ReleaseControl();
    // The control's active object while it is UI-active (for keyboard
    // accelerators), or null; not referenced.
    IOleInPlaceActiveObject *GetInPlaceActiveObject() const { return m_activeObject; }

    // Ambient properties: user mode on, the other design-time ones off.
    virtual HRESULT GetAmbientProperty(DISPID id, VARIANT *out);

    // Releases the host's own reference; a derived class that overrides it
    // calls it.
    void OnFinalMessage(HWND) override;

    // The private messages that ask a host window for the host and for its
    // control (LRESULT: a new reference, or null).
    static UINT GetHostMessage();
    static UINT GetControlMessage();

    // IOleClientSite
    STDMETHOD(SaveObject)() override;
    STDMETHOD(GetMoniker)(DWORD assign, DWORD which, IMoniker **out) override;
    STDMETHOD(GetContainer)(IOleContainer **out) override;
    STDMETHOD(ShowObject)() override;
    STDMETHOD(OnShowWindow)(BOOL show) override;
    STDMETHOD(RequestNewObjectLayout)() override;
    // IOleWindow
    STDMETHOD(GetWindow)(HWND *out) override;
    STDMETHOD(ContextSensitiveHelp)(BOOL enter) override;
    // IOleInPlaceSite
    STDMETHOD(CanInPlaceActivate)() override;
    STDMETHOD(OnInPlaceActivate)() override;
    STDMETHOD(OnUIActivate)() override;
    STDMETHOD(GetWindowContext)(IOleInPlaceFrame **frame, IOleInPlaceUIWindow **doc, LPRECT pos, LPRECT clip,
                                LPOLEINPLACEFRAMEINFO info) override;
    STDMETHOD(Scroll)(SIZE extent) override;
    STDMETHOD(OnUIDeactivate)(BOOL undoable) override;
    STDMETHOD(OnInPlaceDeactivate)() override;
    STDMETHOD(DiscardUndoState)() override;
    STDMETHOD(DeactivateAndUndo)() override;
    STDMETHOD(OnPosRectChange)(LPCRECT pos) override;
    // IOleInPlaceUIWindow
    STDMETHOD(GetBorder)(LPRECT out) override;
    STDMETHOD(RequestBorderSpace)(LPCBORDERWIDTHS widths) override;
    STDMETHOD(SetBorderSpace)(LPCBORDERWIDTHS widths) override;
    STDMETHOD(SetActiveObject)(IOleInPlaceActiveObject *object, LPCOLESTR name) override;
    // IOleInPlaceFrame
    STDMETHOD(InsertMenus)(HMENU shared, LPOLEMENUGROUPWIDTHS widths) override;
    STDMETHOD(SetMenu)(HMENU shared, HOLEMENU ole, HWND active) override;
    STDMETHOD(RemoveMenus)(HMENU shared) override;
    STDMETHOD(SetStatusText)(LPCOLESTR text) override;
    STDMETHOD(EnableModeless)(BOOL enable) override;
    STDMETHOD(TranslateAccelerator)(LPMSG msg, WORD id) override;
    // IOleControlSite
    STDMETHOD(OnControlInfoChanged)() override;
    STDMETHOD(LockInPlaceActive)(BOOL lock) override;
    STDMETHOD(GetExtendedControl)(IDispatch **out) override;
    STDMETHOD(TransformCoords)(POINTL *himetric, POINTF *container, DWORD flags) override;
    STDMETHOD(TranslateAccelerator)(MSG *msg, DWORD modifiers) override;
    STDMETHOD(OnFocus)(BOOL gotFocus) override;
    STDMETHOD(ShowPropertyFrame)() override;
    // IDispatch: the ambient properties
    STDMETHOD(GetTypeInfoCount)(UINT *count) override;
    STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo **out) override;
    STDMETHOD(GetIDsOfNames)(REFIID iid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override;
    STDMETHOD(Invoke)(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                      EXCEPINFO *excep, UINT *argErr) override;

protected:
    LRESULT OnSize(UINT, WPARAM, LPARAM, BOOL &bHandled);
    LRESULT OnSetFocus(UINT, WPARAM, LPARAM, BOOL &bHandled);
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &bHandled);
    LRESULT OnGetHost(UINT, WPARAM, LPARAM, BOOL &bHandled);
    LRESULT OnGetControl(UINT, WPARAM, LPARAM, BOOL &bHandled);

    CComPtr<IUnknown> m_control;
    CComPtr<IOleObject> m_oleObject;
    CComPtr<IOleInPlaceObject> m_inPlaceObject;
    CComPtr<IOleInPlaceActiveObject> m_activeObject;
    DWORD m_miscStatus;
    bool m_inPlaceActive;

private:
    HRESULT BecomeHostOf(HWND hwnd);
    HRESULT ActivateControl(IStream *stream);

    bool m_selfReference;
    CComPtr<IConnectionPoint> m_sinkPoint;
    DWORD m_sinkCookie;
};

BOOL AtlAxWinInit();
HRESULT AtlAxCreateControlEx(LPCOLESTR name, HWND hwnd, IStream *stream, IUnknown **container,
                             IUnknown **control, REFIID iidSink = IID_NULL, IUnknown *sink = nullptr);
HRESULT AtlAxCreateControl(LPCOLESTR name, HWND hwnd, IStream *stream, IUnknown **container);
// The host of a window and its control (new references); E_FAIL when the
// window has no host or no control.
HRESULT AtlAxGetHost(HWND hwnd, IUnknown **host);
HRESULT AtlAxGetControl(HWND hwnd, IUnknown **control);

#endif
