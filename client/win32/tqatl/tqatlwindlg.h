// Dialog implementations: a class with a message map and an IDD (the id of
// its template in the resource module, tqatl::ResourceInstance) shown modal
// (DoModal, ended by EndDialog) or modeless (Create, ended by
// DestroyWindow).
//
// The template is read from the resource module, which may be a library
// loaded as data, and the dialog is created under the layer's own module,
// so that controls of the program's window classes in a template are found.
//
// A handled message's result goes back as the dialog procedure expects:
// directly for the messages that answer that way (WM_INITDIALOG,
// WM_CTLCOLOR..., and the like), else as the dialog's message result.
#ifndef TQATLWINDLG_H
#define TQATLWINDLG_H

#include <windows.h>

#include "tqatlwinimpl.h"

namespace tqatl {

// The template `id` of the resource module, or null when it has none.
const DLGTEMPLATE *LoadDialogTemplate(UINT id);

// The dialog procedure's side of an object.
class CDlgProcTarget : public CMessageTarget {
public:
    explicit CDlgProcTarget(HWND *handle) : CMessageTarget(handle) {}

    static INT_PTR CALLBACK StartDialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    static CDlgProcTarget *FromHandle(HWND hwnd);

protected:
    // DialogBoxIndirectParam's answer: -1 when the template is missing or
    // the dialog could not be made.
    INT_PTR RunModal(UINT idd, HWND parent, LPARAM init);
    HWND CreateModeless(UINT idd, HWND parent, LPARAM init);

private:
    INT_PTR Dispatch(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
};

} // namespace tqatl

template <class TBase = CWindow> class CDialogImplBaseT : public CWindowImplRoot<TBase>, public tqatl::CDlgProcTarget {
public:
    CDialogImplBaseT() : tqatl::CDlgProcTarget(&this->m_hWnd) {}

    // Called after the dialog's last message; the object may delete itself.
    virtual void OnFinalMessage(HWND) {}

private:
    BOOL RouteMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, LRESULT &result) override
    {
        return this->ProcessWindowMessage(hwnd, msg, wp, lp, result, 0);
    }
    void FinalMessage(HWND hwnd) override { OnFinalMessage(hwnd); }
};

template <class T, class TBase = CWindow> class CDialogImpl : public CDialogImplBaseT<TBase> {
public:
    INT_PTR DoModal(HWND parent = ::GetActiveWindow(), LPARAM init = 0)
    {
        if (this->m_hWnd)
            return -1;
        return this->RunModal(T::IDD, parent, init);
    }
    BOOL EndDialog(int result) { return ::EndDialog(this->m_hWnd, result); }

    HWND Create(HWND parent, LPARAM init = 0)
    {
        if (this->m_hWnd)
            return nullptr;
        return this->CreateModeless(T::IDD, parent, init);
    }
};

#endif
