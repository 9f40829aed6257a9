// CConvSideBack: the side panel's own background, shown where neither side
// pane covers it (below the tasks pane while the participant pane is
// collapsed to its header): the window colour in the Windows-colours mode,
// otherwise the workspace colour with the client's background picture in
// the bottom-right corner.
#ifndef CONVLAYOUTSIDE_H
#define CONVLAYOUTSIDE_H

#include <windows.h>

#include "tqatlwin.h"

class CConvSideBack : public CWindowImpl<CConvSideBack> {
public:
    // A "static" child of `parent`, taken over for its painting.
    bool CreateBack(HWND parent);
    void SetColor(COLORREF workspace);
    COLORREF GetFillColor() const;

    BEGIN_MSG_MAP(CConvSideBack)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBkgnd)
    END_MSG_MAP()

private:
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPrintClient(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM, BOOL &) { return 1; }
    void Draw(HDC dc);

    COLORREF m_workspace = 0;
};

#endif
