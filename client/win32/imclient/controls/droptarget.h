// The client's base drop target: registered on a window, it accepts only
// copying and ignores what is dropped. The conversation windows' target
// derives from it and handles the drops.
#ifndef DROPTARGET_H
#define DROPTARGET_H

#include <windows.h>
#include <ole2.h>

class CDropTarget : public IDropTarget {
public:
    CDropTarget();
    virtual ~CDropTarget();
    CDropTarget(const CDropTarget &) = delete;
    CDropTarget &operator=(const CDropTarget &) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void **out) override;
    // Plain counts: drag and drop calls the target on the thread that
    // registered it. The release that reaches 0 deletes the object.
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP DragEnter(IDataObject *data, DWORD keys, POINTL pt, DWORD *effect) override;
    STDMETHODIMP DragOver(DWORD keys, POINTL pt, DWORD *effect) override;
    STDMETHODIMP DragLeave() override;
    STDMETHODIMP Drop(IDataObject *data, DWORD keys, POINTL pt, DWORD *effect) override;

    // Locks the object (the lock keeps it alive until Revoke) and registers
    // it for the window, replacing a target registered there before. True
    // when the registration succeeded; without one the lock is dropped again
    // (the object is not deleted then).
    bool Register(HWND hwnd);
    // Ends the registration and drops the lock, which may delete the object.
    HRESULT Revoke();

    ULONG RefCount() const { return m_refs; }

protected:
    // Deriving targets keep the dragged data object here; DragLeave
    // releases it.
    IUnknown *m_held;
    ULONG m_refs;
    HWND m_hwnd;
};

#endif
