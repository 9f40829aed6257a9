// CConvDropTarget: the drop target of a conversation window's transcript and
// compose area. A dropped file list becomes one message 1041 per file to the
// window (send this file); contacts dragged from the client's own contact
// list become one message 1069 (invite them). Nothing else is taken.
#ifndef CONVDROP_H
#define CONVDROP_H

#include <windows.h>
#include <ole2.h>

#include <string>
#include <vector>

#include "controls/droptarget.h"

class CConvDropTarget : public CDropTarget {
public:
    explicit CConvDropTarget(HWND owner);

    STDMETHODIMP DragEnter(IDataObject *data, DWORD keys, POINTL pt, DWORD *effect) override;
    STDMETHODIMP DragOver(DWORD keys, POINTL pt, DWORD *effect) override;
    STDMETHODIMP DragLeave() override;
    STDMETHODIMP Drop(IDataObject *data, DWORD keys, POINTL pt, DWORD *effect) override;


private:
    UINT m_contactFormat;
    UINT m_dropFormat;
    HWND m_owner;
};

// The full paths of a file list (a DROPFILES block of `size` bytes). Empty
// when the block is too small, its list starts outside it, or the list does
// not end (an empty name) inside it.
std::vector<std::wstring> DroppedFileNames(HGLOBAL block);

#endif
