// The objects on top of the layer's windows and dialogs, found by window
// handle. Looking them up here costs no call into the system, unlike a
// window property, and the shared window procedure does it for every
// message. Held per module (each module has its own window procedure) and
// shared by its threads: a window may be subclassed from any thread.
#ifndef TQATLWINHANDLES_H
#define TQATLWINHANDLES_H

#include <windows.h>

namespace tqatl {

class CHandleTable {
public:
    // The object set for `hwnd`, or null.
    void *Find(HWND hwnd) const;
    void Set(HWND hwnd, void *object);
    // Removes the entry of `hwnd` when it names `object` (any object when
    // `object` is null).
    void Remove(HWND hwnd, const void *object = nullptr);

    constexpr CHandleTable() : m_lock(SRWLOCK_INIT), m_entries(nullptr) {}
    CHandleTable(const CHandleTable &) = delete;
    CHandleTable &operator=(const CHandleTable &) = delete;

private:
    struct Entries;
    mutable SRWLOCK m_lock;
    // Made on first use and never freed: windows may outlive static
    // destruction.
    Entries *m_entries;
};

// The table of the layer's windows and the table of its dialogs.
CHandleTable &WindowTargets();
CHandleTable &DialogTargets();

} // namespace tqatl

#endif
