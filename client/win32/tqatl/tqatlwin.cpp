// The window half of the layer: the module instances, CWindow's larger
// members, the shared window procedure and the window classes.
#include "tqatlwinimpl.h"

#include <stdio.h>
#include <string.h>

#include <map>
#include <string>
#include <unordered_map>

#include "tqatlsync.h"
#include "tqatlwinhandles.h"

// Ties window handles to C++ objects and passes window messages to them. A class registered here
// starts with StartWindowProc, which takes the object that ExpectCreation left in t_creating on
// the same thread, enters it in the handle table and switches the window to WindowProc. From then
// on WindowProc finds the object by handle and Dispatch runs its handlers. Objects that subclass
// the same window form a chain through m_pBelow with the top one in the table, and unhandled
// messages go down it to the underlying procedure. CWindow's helpers for creation, styles,
// coordinates and centring follow.
RECT CWindow::rcDefault = {CW_USEDEFAULT, CW_USEDEFAULT, 0, 0};

namespace tqatl {

namespace {

HINSTANCE g_resourceInstance;
// Window classes are registered on whichever thread first needs them.
CComCriticalSection g_classLock;
// The object the next window of a layer class created on this thread
// belongs to.
thread_local CWndProcTarget *t_creating;

} // namespace

// ---- the objects of the windows, by handle ----------------------------------

struct CHandleTable::Entries {
    std::unordered_map<HWND, void *> map;
};

void *CHandleTable::Find(HWND hwnd) const
{
    AcquireSRWLockShared(&m_lock);
    void *found = nullptr;
    if (m_entries) {
        auto it = m_entries->map.find(hwnd);
        if (it != m_entries->map.end())
            found = it->second;
    }
    ReleaseSRWLockShared(&m_lock);
    return found;
}

void CHandleTable::Set(HWND hwnd, void *object)
{
    AcquireSRWLockExclusive(&m_lock);
    if (!m_entries)
        m_entries = new Entries();
    m_entries->map[hwnd] = object;
    ReleaseSRWLockExclusive(&m_lock);
}

// With an object given, the entry goes only if it still names that object. When WM_NCDESTROY
// passes down a chain of subclassing objects, a lower one can finish first and must not take out
// the entry of the one above it.
void CHandleTable::Remove(HWND hwnd, const void *object)
{
    AcquireSRWLockExclusive(&m_lock);
    if (m_entries) {
        auto it = m_entries->map.find(hwnd);
        if (it != m_entries->map.end() && (!object || it->second == object))
            m_entries->map.erase(it);
    }
    ReleaseSRWLockExclusive(&m_lock);
}

CHandleTable &WindowTargets()
{
    static CHandleTable table;
    return table;
}

CHandleTable &DialogTargets()
{
    static CHandleTable table;
    return table;
}

HINSTANCE ModuleInstance()
{
    static HINSTANCE inst;
    if (!inst) {
        HMODULE m = nullptr;
        // The address of a function in this code leads to the module it was linked into, a DLL
        // included, where GetModuleHandleW(nullptr) would give the program's. The reference count
        // is left alone, so there is nothing to free.
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           (LPCWSTR)&ModuleInstance, &m);
        inst = m ? m : GetModuleHandleW(nullptr);
    }
    return inst;
}

HINSTANCE ResourceInstance()
{
    return g_resourceInstance ? g_resourceInstance : ModuleInstance();
}

void SetResourceInstance(HINSTANCE inst)
{
    g_resourceInstance = inst;
}

// ---- the shared window procedure --------------------------------------------

CWndProcTarget *CWndProcTarget::FromHandle(HWND hwnd)
{
    return (CWndProcTarget *)WindowTargets().Find(hwnd);
}

void CWndProcTarget::ExpectCreation()
{
    t_creating = this;
}

// For a creation that failed before its first message: without this, the next window of a layer
// class made on this thread would be given to this object.
void CWndProcTarget::CancelCreation()
{
    if (t_creating == this)
        t_creating = nullptr;
}

void CWndProcTarget::Attach(HWND hwnd)
{
    *m_phWnd = hwnd;
    m_destroyed = false;
    WindowTargets().Set(hwnd, this);
}

LRESULT CALLBACK CWndProcTarget::StartWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    CWndProcTarget *target = t_creating;
    if (!target) {
        // A window of a layer class made without an object (from a dialog
        // template, say) gets the plain default processing.
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
    // Cleared before the first message is handled, because a handler may create further windows,
    // which set t_creating for themselves.
    t_creating = nullptr;
    target->m_pBelow = nullptr;
    target->Attach(hwnd);
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)&WindowProc);
    return target->Dispatch(hwnd, msg, wp, lp);
}

LRESULT CALLBACK CWndProcTarget::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    CWndProcTarget *target = FromHandle(hwnd);
    if (!target)
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    return target->Dispatch(hwnd, msg, wp, lp);
}

// Runs the handlers with m_pCurrentMsg pointing at this message and puts the previous one back
// afterwards, so an interrupted handler sees its own message again. *nested says that such a
// handler was running: a WM_COMMAND handler that calls DestroyWindow brings in WM_NCDESTROY with
// nested true. The object must still exist when RouteMessage returns, as members are written after
// it.
BOOL CMessageTarget::RouteCurrent(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT &result, bool *nested)
{
    MSG m = {};
    m.hwnd = hwnd;
    m.message = msg;
    m.wParam = wp;
    m.lParam = lp;
    const MSG *outer = m_pCurrentMsg;
    m_pCurrentMsg = &m;
    result = 0;
    BOOL handled = RouteMessage(hwnd, msg, wp, lp, result);
    m_pCurrentMsg = outer;
    *nested = outer != nullptr;
    if (msg == WM_NCDESTROY)
        m_destroyed = true;
    return handled;
}

// In the WM_COMMAND example the inner WM_NCDESTROY call gets false and the object stays attached;
// the outer call has nested false, finds m_destroyed set and lets go. True tells the caller to
// drop its table entry and finish.
bool CMessageTarget::LetGoAfter(bool nested)
{
    if (!m_destroyed || nested)
        return false;
    *m_phWnd = nullptr;
    m_destroyed = false;
    return true;
}

LRESULT CWndProcTarget::Dispatch(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    LRESULT result;
    bool nested;
    if (!RouteCurrent(hwnd, msg, wp, lp, result, &nested))
        result = DefWindowProc(msg, wp, lp);
    // The object lets go of the window once the outermost message of the
    // destroyed window has returned; it may be deleted by OnFinalMessage.
    if (LetGoAfter(nested)) {
        WindowTargets().Remove(hwnd, this);
        m_pBelow = nullptr;
        m_pfnSuperWindowProc = ::DefWindowProcW;
        FinalMessage(hwnd);
    }
    return result;
}

LRESULT CWndProcTarget::DefWindowProc(UINT msg, WPARAM wp, LPARAM lp)
{
    if (m_pBelow)
        return m_pBelow->Dispatch(*m_phWnd, msg, wp, lp);
    // CallWindowProcW is needed instead of a plain call, since GetWindowLongPtrW may have given a
    // handle that only this function can resolve, as it does for some ANSI windows.
    return ::CallWindowProcW(m_pfnSuperWindowProc, *m_phWnd, msg, wp, lp);
}

LRESULT CWndProcTarget::DefWindowProc()
{
    const MSG *m = GetCurrentMessage();
    return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
}

BOOL CWndProcTarget::Subclass(HWND hwnd)
{
    if (*m_phWnd || !::IsWindow(hwnd))
        return FALSE;
    WNDPROC current = (WNDPROC)GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
    m_pBelow = nullptr;
    if (current == &WindowProc) {
        // Another object of the layer handles the window: this one goes on
        // top of it.
        m_pBelow = FromHandle(hwnd);
        m_pfnSuperWindowProc = ::DefWindowProcW;
    } else {
        m_pfnSuperWindowProc = current;
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)&WindowProc);
    }
    Attach(hwnd);
    return TRUE;
}

HWND CWndProcTarget::Unsubclass(BOOL force)
{
    HWND hwnd = *m_phWnd;
    if (!hwnd)
        return nullptr;
    CWndProcTarget *top = FromHandle(hwnd);
    // Without force the object leaves only if it is the top of the chain and WindowProc is still
    // the window's procedure; otherwise something installed later may still pass messages to it,
    // and the answer is null.
    bool onTop = top == this && (WNDPROC)GetWindowLongPtrW(hwnd, GWLP_WNDPROC) == &WindowProc;
    if (!onTop && !force)
        return nullptr;
    if (top == this) {
        if (m_pBelow) {
            WindowTargets().Set(hwnd, m_pBelow);
        } else {
            SetWindowLongPtrW(hwnd, GWLP_WNDPROC, (LONG_PTR)m_pfnSuperWindowProc);
            WindowTargets().Remove(hwnd, this);
        }
    } else {
        // Taken out of the middle of the layer's objects on the window: the
        // one above it takes over what came below.
        for (CWndProcTarget *t = top; t; t = t->m_pBelow) {
            if (t->m_pBelow == this) {
                t->m_pBelow = m_pBelow;
                // With objects A over B over a procedure P, taking B out leaves A with nothing
                // below it. A was given DefWindowProcW when it was put on top of B, so it has to
                // inherit P here or P would be skipped.
                if (!m_pBelow)
                    t->m_pfnSuperWindowProc = m_pfnSuperWindowProc;
                break;
            }
        }
    }
    *m_phWnd = nullptr;
    m_pBelow = nullptr;
    m_pfnSuperWindowProc = ::DefWindowProcW;
    return hwnd;
}

// ---- window classes -------------------------------------------------------------

namespace {

// Registers `wc` unless a class of that name exists already in the module;
// the class atom or 0.
ATOM RegisterOrFind(WNDCLASSEXW &wc)
{
    ATOM atom = RegisterClassExW(&wc);
    if (!atom && GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
        WNDCLASSEXW existing = {};
        existing.cbSize = sizeof existing;
        atom = (ATOM)GetClassInfoExW(wc.hInstance, wc.lpszClassName, &existing);
    }
    return atom;
}

// A superclass of `origName` named `name`: the original's attributes with
// the layer's start procedure; *origProc gets the original procedure.
ATOM RegisterSuperclass(LPCWSTR origName, LPCWSTR name, WNDPROC *origProc)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(nullptr, origName, &wc) && !GetClassInfoExW(ModuleInstance(), origName, &wc))
        return 0;
    *origProc = wc.lpfnWndProc;
    wc.lpfnWndProc = &CWndProcTarget::StartWindowProc;
    wc.hInstance = ModuleInstance();
    wc.lpszClassName = name;
    wc.lpszMenuName = nullptr;
    // A global class of the system is made local to this module.
    wc.style &= ~CS_GLOBALCLASS;
    return RegisterOrFind(wc);
}

} // namespace

ATOM CWndClassInfo::Register(WNDPROC *superProc)
{
    CComCritSecLock<CComCriticalSection> lock(g_classLock);
    // The lock covers the test and the registration, so two threads that need the class at once
    // register it once. A failure leaves atom 0 and the next call tries again.
    if (!atom) {
        LPCWSTR className = name;
        if (!className) {
            swprintf(autoName, sizeof autoName / sizeof autoName[0], L"TQ:%p", (void *)this);
            className = autoName;
        }
        if (origName) {
            atom = RegisterSuperclass(origName, className, &origProc);
        } else {
            WNDCLASSEXW wc = {};
            wc.cbSize = sizeof wc;
            wc.style = style;
            wc.lpfnWndProc = &CWndProcTarget::StartWindowProc;
            wc.hInstance = ModuleInstance();
            wc.hCursor = cursorId ? LoadCursorW(nullptr, cursorId) : nullptr;
            // A system colour is passed as its index + 1, so that index 0 does not read as no
            // brush: COLOR_WINDOW, 5, becomes 6. A negative value asks for no background brush.
            wc.hbrBackground = background < 0 ? nullptr : (HBRUSH)(INT_PTR)(background + 1);
            wc.lpszClassName = className;
            atom = RegisterOrFind(wc);
        }
    }
    if (atom && origName && origProc)
        *superProc = origProc;
    return atom;
}

ATOM RegisterContainedSuperclass(LPCWSTR className, WNDPROC *superProc)
{
    struct Entry {
        ATOM atom;
        WNDPROC proc;
    };
    static std::map<std::wstring, Entry> *classes = new std::map<std::wstring, Entry>();
    CComCritSecLock<CComCriticalSection> lock(g_classLock);
    // The map tells case apart while window class names do not: Edit after EDIT makes a second
    // entry, whose registration meets the existing class and uses its atom.
    auto it = classes->find(className);
    if (it == classes->end()) {
        std::wstring name = std::wstring(L"TQ:") + className;
        Entry e = {0, nullptr};
        e.atom = RegisterSuperclass(className, name.c_str(), &e.proc);
        if (!e.atom)
            return 0;
        it = classes->emplace(className, e).first;
    }
    *superProc = it->second.proc;
    return it->second.atom;
}

} // namespace tqatl

// ---- CWindow ----------------------------------------------------------------------

HWND CWindow::Create(LPCWSTR className, HWND parent, tqatl::RectArg rect, LPCWSTR name, DWORD style, DWORD exStyle,
                     tqatl::MenuOrId menuOrId, LPVOID param)
{
    // rcDefault gives a width of 0 - CW_USEDEFAULT, which wraps around in 32 bits to
    // CW_USEDEFAULT, so the system picks the size as well as the position.
    const RECT &r = rect.rect ? *rect.rect : rcDefault;
    m_hWnd = ::CreateWindowExW(exStyle, className, name, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                               parent, menuOrId.value, tqatl::ModuleInstance(), param);
    return m_hWnd;
}

BOOL CWindow::DestroyWindow()
{
    if (!::DestroyWindow(m_hWnd))
        return FALSE;
    m_hWnd = nullptr;
    return TRUE;
}

static BOOL ModifyLong(HWND hwnd, int index, DWORD remove, DWORD add, UINT swpFlags)
{
    DWORD old = (DWORD)GetWindowLongPtrW(hwnd, index);
    // add wins over remove where both name a bit: from 5, removing 4 and adding 6 gives (5 & ~4) |
    // 6 = 7. An unchanged result answers FALSE.
    DWORD now = (old & ~remove) | add;
    if (now == old)
        return FALSE;
    SetWindowLongPtrW(hwnd, index, (LONG_PTR)now);
    if (swpFlags)
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | swpFlags);
    return TRUE;
}

BOOL CWindow::ModifyStyle(DWORD remove, DWORD add, UINT swpFlags)
{
    return ModifyLong(m_hWnd, GWL_STYLE, remove, add, swpFlags);
}

BOOL CWindow::ModifyStyleEx(DWORD remove, DWORD add, UINT swpFlags)
{
    return ModifyLong(m_hWnd, GWL_EXSTYLE, remove, add, swpFlags);
}

HWND CWindow::GetTopLevelParent() const
{
    HWND h = m_hWnd;
    // GetParent answers the owner for a popup, so the WS_CHILD test is what ends the climb at the
    // top-level window instead of going on to its owner.
    while (h && (::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD)) {
        HWND parent = ::GetParent(h);
        if (!parent)
            break;
        h = parent;
    }
    return h;
}

// MapWindowPoints answers 0 both for a failure and for no offset.
static BOOL MapRect(HWND from, HWND to, RECT *r)
{
    // Clearing the error first makes a nonzero code afterwards the mark of a real failure; a stale
    // one from an earlier call would look the same.
    SetLastError(0);
    return ::MapWindowPoints(from, to, (POINT *)r, 2) != 0 || GetLastError() == 0;
}

BOOL CWindow::ScreenToClient(RECT *r) const
{
    return MapRect(nullptr, m_hWnd, r);
}

BOOL CWindow::ClientToScreen(RECT *r) const
{
    return MapRect(m_hWnd, nullptr, r);
}

BOOL CWindow::CenterWindow(HWND over)
{
    DWORD style = GetStyle();
    bool child = (style & WS_CHILD) != 0;
    if (!over)
        over = child ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);

    RECT self;
    ::GetWindowRect(m_hWnd, &self);
    int w = self.right - self.left, h = self.bottom - self.top;

    RECT area, around;
    if (child) {
        HWND parent = ::GetParent(m_hWnd);
        ::GetClientRect(parent, &area);
        around = area;
        // SetWindowPos takes a child's position in its parent's client coordinates, so the screen
        // rectangle of over is mapped there.
        if (over && over != parent) {
            ::GetWindowRect(over, &around);
            ::MapWindowPoints(nullptr, parent, (POINT *)&around, 2);
        }
    } else {
        HMONITOR mon = MonitorFromWindow(over && ::IsWindowVisible(over) ? over : m_hWnd, MONITOR_DEFAULTTONEAREST);
        MONITORINFO mi = {};
        mi.cbSize = sizeof mi;
        if (!GetMonitorInfoW(mon, &mi))
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &mi.rcWork, 0);
        area = mi.rcWork;
        // A minimised window's rectangle lies off the screen, so it is no use as a centre and the
        // work area takes its place.
        if (over && ::IsWindowVisible(over) && !::IsIconic(over))
            ::GetWindowRect(over, &around);
        else
            around = area;
    }
    int x = (around.left + around.right) / 2 - w / 2;
    int y = (around.top + around.bottom) / 2 - h / 2;
    if (!child) {
        // The right and bottom edges are corrected before left and top, so a window larger than
        // the work area keeps its upper left corner in view: with an area from 0 to 800 and w
        // 1000, x becomes -200, then 0.
        if (x + w > area.right)
            x = area.right - w;
        if (x < area.left)
            x = area.left;
        if (y + h > area.bottom)
            y = area.bottom - h;
        if (y < area.top)
            y = area.top;
    }
    return ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}
