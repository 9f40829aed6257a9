// The banner at the top of dialogs and wizard pages: a title image on the
// left, a middle image tiled across, an image on the right, and a wrapped
// text between them. It takes over a placeholder control of the dialog and
// draws itself in its place.
#ifndef DLGHEADER_H
#define DLGHEADER_H

#include <comdef.h>

#include "bitmapimage.h"
#include "tqatlwin.h"

class CDlgHeader : public CWindowImpl<CDlgHeader> {
public:
    CDlgHeader();

    BEGIN_MSG_MAP(CDlgHeader)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
    MESSAGE_HANDLER(WM_NCPAINT, OnNcPaint)
    MESSAGE_HANDLER(WM_SETTEXT, OnSetText)
    END_MSG_MAP()

    // The title image's bitmap id (0: the default, 3086).
    void SetTitleId(UINT id) { m_titleId = id; }
    // Takes over the dialog's control `placeholderId`: the banner gets its
    // place and width, the right image's height and the control's text.
    void Create(HWND dialog, int placeholderId);
    void SetText(const wchar_t *text);
    const _bstr_t &GetText() const { return m_text; }

private:
    LRESULT OnEraseBackground(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPrintClient(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnNcPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnSetText(UINT, WPARAM, LPARAM, BOOL &bHandled);
    void Paint(HDC dc);

    BitmapImage m_title;
    BitmapImage m_middle;
    BitmapImage m_right;
    UINT m_titleId;
    _bstr_t m_text;
};

#endif
