// Window implementations: objects that own the window procedure of a window
// and hand its messages to a message map.
//
// A window is tied to its object through a window property, not a code
// thunk, so one mechanism serves every architecture. Each window has one
// property naming the object on top; an object that subclasses a window
// already handled by another object of the layer remembers that object and
// passes unhandled messages to it directly. The window procedure is the
// layer's one shared procedure.
//
//   CWindowImpl<T>        a window of its own class (DECLARE_WND_CLASS...) or
//                         of a superclass of another class
//                         (DECLARE_WND_SUPERCLASS), or an existing window
//                         taken over with SubclassWindow
//   CContainedWindowT<>   a window whose messages go to another object's
//                         message map under a map id (ALT_MSG_MAP)
//
// After the last message (WM_NCDESTROY) the object is detached and
// OnFinalMessage is called, which may delete the object.
#ifndef TQATLWINIMPL_H
#define TQATLWINIMPL_H

#include <windows.h>

#include "tqatlwinbase.h"
#include "tqatlwinmap.h"

namespace tqatl {

// What the window and dialog procedures need of an object: its message map
// call, with the message being processed at hand, and its final-message
// notification. The window handle lives in the object's CWindow part; the
// target keeps a pointer to it.
class CMessageTarget {
public:
    explicit CMessageTarget(HWND *handle) : m_phWnd(handle) {}
    virtual ~CMessageTarget() {}
    CMessageTarget(const CMessageTarget &) = delete;
    CMessageTarget &operator=(const CMessageTarget &) = delete;

    // The message being processed (null outside one).
    const MSG *GetCurrentMessage() const { return m_pCurrentMsg; }

protected:
    // Hands the message to the object's map; true when it was taken.
    virtual BOOL RouteMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT &result) = 0;
    virtual void FinalMessage(HWND hwnd) = 0;

    // RouteMessage with the message as the current one; *nested tells
    // whether it came while another message of the object was processed.
    // WM_NCDESTROY marks the window destroyed.
    BOOL RouteCurrent(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT &result, bool *nested);
    // True once, after the outermost message of the destroyed window: the
    // object has let go of the handle, and the caller ends with
    // FinalMessage (which may delete the object).
    bool LetGoAfter(bool nested);

    HWND *m_phWnd;
    bool m_destroyed = false;

private:
    const MSG *m_pCurrentMsg = nullptr;
};

// The shared window procedure's side of an object.
class CWndProcTarget : public CMessageTarget {
public:
    explicit CWndProcTarget(HWND *handle) : CMessageTarget(handle), m_pfnSuperWindowProc(::DefWindowProcW) {}

    // The procedure every window of the layer runs.
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    // The class procedure of the layer's window classes: ties the window to
    // the object being created on this thread, then runs WindowProc.
    static LRESULT CALLBACK StartWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    // The object handling `hwnd` on top, or null.
    static CWndProcTarget *FromHandle(HWND hwnd);

    // The default processing of this object: the object below it on the
    // same window, else the procedure it replaced.
    LRESULT DefWindowProc(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT DefWindowProc();

    // The procedure a window of the layer's superclass started with.
    WNDPROC m_pfnSuperWindowProc;

protected:
    // Registers this object as the one the next window created on this
    // thread by a class of the layer belongs to.
    void ExpectCreation();
    // Forgets it when no window took it (creation failed early).
    void CancelCreation();
    BOOL Subclass(HWND hwnd);
    HWND Unsubclass(BOOL force);

private:
    LRESULT Dispatch(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void Attach(HWND hwnd);

    CWndProcTarget *m_pBelow = nullptr;
};

// A window class of the layer: registered once under the layer's module on
// first use. A null name gets a name of its own ("TQ:" and the address of the
// record). With an original name it is a superclass: the class attributes of
// the original under the new name, unhandled messages going to the
// original's procedure. A null cursor id means no class cursor; a background
// of -1 no background brush.
struct CWndClassInfo {
    UINT style;
    int background;        // COLOR_xxx, or -1
    LPCWSTR cursorId;      // system cursor, or null
    LPCWSTR name;          // null: an automatic name
    LPCWSTR origName;      // superclass of this class, or null
    ATOM atom;
    WNDPROC origProc;
    wchar_t autoName[40];

    // The class atom (0 on failure); *superProc gets the procedure that
    // unhandled messages go to.
    ATOM Register(WNDPROC *superProc);
};

} // namespace tqatl

#define DECLARE_WND_CLASS_CURSOR(WndClassName, classStyle, bkgnd, cursor)                                    \
    static tqatl::CWndClassInfo &GetWndClassInfo()                                                           \
    {                                                                                                        \
        static tqatl::CWndClassInfo wc = {classStyle, bkgnd, cursor, WndClassName, nullptr, 0, nullptr, {0}};   \
        return wc;                                                                                           \
    }
#define DECLARE_WND_CLASS_EX(WndClassName, classStyle, bkgnd)                                                \
    DECLARE_WND_CLASS_CURSOR(WndClassName, classStyle, bkgnd, IDC_ARROW)
#define DECLARE_WND_CLASS(WndClassName)                                                                      \
    DECLARE_WND_CLASS_EX(WndClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)
#define DECLARE_WND_SUPERCLASS(WndClassName, OrigWndClassName)                                               \
    static tqatl::CWndClassInfo &GetWndClassInfo()                                                           \
    {                                                                                                        \
        static tqatl::CWndClassInfo wc = {0, -1, nullptr, WndClassName, OrigWndClassName, 0, nullptr, {0}};     \
        return wc;                                                                                           \
    }

// Default styles of a window class, used when Create is given none.
template <DWORD t_style = 0, DWORD t_exStyle = 0> class CWinTraits {
public:
    static DWORD GetWndStyle(DWORD style) { return style ? style : t_style; }
    static DWORD GetWndExStyle(DWORD exStyle) { return exStyle ? exStyle : t_exStyle; }
};
typedef CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0> CControlWinTraits;
typedef CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE>
    CFrameWinTraits;
typedef CWinTraits<WS_POPUP | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0> CPopupWinTraits;

template <class TBase = CWindow> class CWindowImplRoot : public TBase, public CMessageMap {
public:
    virtual ~CWindowImplRoot() {}
};

template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public CWindowImplRoot<TBase>, public tqatl::CWndProcTarget {
public:
    CWindowImplBaseT() : tqatl::CWndProcTarget(&this->m_hWnd) {}

    // Ties an existing window to this object; false when the object already
    // has one.
    BOOL SubclassWindow(HWND hwnd) { return Subclass(hwnd); }
    // Gives the window its previous procedure back; null when another
    // subclass was put on top since (unless forced) or there is no window.
    HWND UnsubclassWindow(BOOL force = FALSE) { return Unsubclass(force); }

    using tqatl::CWndProcTarget::DefWindowProc;

    // Called after the window's last message; the object may delete itself.
    virtual void OnFinalMessage(HWND) {}

protected:
    HWND CreateOfClass(ATOM atom, HWND parent, tqatl::RectArg rect, LPCWSTR name, DWORD style, DWORD exStyle,
                       tqatl::MenuOrId menuOrId, LPVOID param)
    {
        if (!atom || this->m_hWnd)
            return nullptr;
        const RECT &r = rect.rect ? *rect.rect : CWindow::rcDefault;
        ExpectCreation();
        HWND hwnd = ::CreateWindowExW(exStyle, MAKEINTATOM(atom), name, style, r.left, r.top, r.right - r.left,
                                      r.bottom - r.top, parent, menuOrId.value, tqatl::ModuleInstance(), param);
        CancelCreation();
        return hwnd;
    }

private:
    BOOL RouteMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT &result) override
    {
        return this->ProcessWindowMessage(hwnd, msg, wp, lp, result, 0);
    }
    void FinalMessage(HWND hwnd) override { OnFinalMessage(hwnd); }
};

template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits> {
public:
    DECLARE_WND_CLASS(nullptr)

    HWND Create(HWND parent, tqatl::RectArg rect = tqatl::RectArg(), LPCWSTR name = nullptr, DWORD style = 0,
                DWORD exStyle = 0, tqatl::MenuOrId menuOrId = tqatl::MenuOrId(), LPVOID param = nullptr)
    {
        ATOM atom = T::GetWndClassInfo().Register(&this->m_pfnSuperWindowProc);
        return this->CreateOfClass(atom, parent, rect, name, TWinTraits::GetWndStyle(style),
                                   TWinTraits::GetWndExStyle(exStyle), menuOrId, param);
    }
};

namespace tqatl {
// The layer's superclass of `className` for contained windows ("TQ:" and the
// name); *superProc gets the original procedure. 0 on failure.
ATOM RegisterContainedSuperclass(LPCWSTR className, WNDPROC *superProc);
} // namespace tqatl

// A window that belongs to a containing object: its messages go to that
// object's message map under the given map id.
template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CContainedWindowT : public TBase, public tqatl::CWndProcTarget {
public:
    CContainedWindowT(CMessageMap *object = nullptr, DWORD msgMapID = 0)
        : tqatl::CWndProcTarget(&this->m_hWnd), m_lpszClassName(nullptr), m_pObject(object),
          m_dwMsgMapID(msgMapID)
    {
    }
    CContainedWindowT(LPCWSTR className, CMessageMap *object, DWORD msgMapID = 0)
        : tqatl::CWndProcTarget(&this->m_hWnd), m_lpszClassName(className), m_pObject(object),
          m_dwMsgMapID(msgMapID)
    {
    }
    virtual ~CContainedWindowT() {}

    void SwitchMessageMap(DWORD msgMapID) { m_dwMsgMapID = msgMapID; }

    // Creates a window of the contained class (a superclass of the class
    // named at construction).
    HWND Create(HWND parent, tqatl::RectArg rect = tqatl::RectArg(), LPCWSTR name = nullptr, DWORD style = 0,
                DWORD exStyle = 0, tqatl::MenuOrId menuOrId = tqatl::MenuOrId(), LPVOID param = nullptr)
    {
        if (!m_lpszClassName || this->m_hWnd)
            return nullptr;
        ATOM atom = tqatl::RegisterContainedSuperclass(m_lpszClassName, &this->m_pfnSuperWindowProc);
        if (!atom)
            return nullptr;
        const RECT &r = rect.rect ? *rect.rect : CWindow::rcDefault;
        ExpectCreation();
        HWND hwnd = ::CreateWindowExW(TWinTraits::GetWndExStyle(exStyle), MAKEINTATOM(atom), name,
                                      TWinTraits::GetWndStyle(style), r.left, r.top, r.right - r.left,
                                      r.bottom - r.top, parent, menuOrId.value, tqatl::ModuleInstance(), param);
        CancelCreation();
        return hwnd;
    }
    BOOL SubclassWindow(HWND hwnd) { return Subclass(hwnd); }
    HWND UnsubclassWindow(BOOL force = FALSE) { return Unsubclass(force); }

    using tqatl::CWndProcTarget::DefWindowProc;

    LPCWSTR m_lpszClassName;
    CMessageMap *m_pObject;
    DWORD m_dwMsgMapID;

private:
    BOOL RouteMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT &result) override
    {
        return m_pObject && m_pObject->ProcessWindowMessage(hwnd, msg, wp, lp, result, m_dwMsgMapID);
    }
    void FinalMessage(HWND) override {}
};
typedef CContainedWindowT<CWindow> CContainedWindow;

#endif
