// A two-state picture in the conversation window's status line that shows
// an explanatory text in a small pop-up below itself while the pointer is
// over it. The owner creates a "static" control, attaches the image to it
// (SubclassWindow), sets the texts and frames of both states, creates the
// pop-up and then sets the state as it learns it.
#ifndef STATUSIMAGE_H
#define STATUSIMAGE_H

#include "tqatlwin.h"

class CStatusImage : public CWindowImpl<CStatusImage> {
public:
    CStatusImage();
    virtual ~CStatusImage();

    BEGIN_MSG_MAP(CStatusImage)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_PAINT, OnPaint)
    MESSAGE_HANDLER(WM_PRINTCLIENT, OnPrintClient)
    MESSAGE_HANDLER(WM_NCHITTEST, OnNcHitTest)
    MESSAGE_HANDLER(WM_NCMOUSEMOVE, OnNcMouseMove)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouseMove)
    END_MSG_MAP()

    // String ids and frames of bitmap 3054 shown in each state.
    void SetOffText(WORD textId, WORD frame)
    {
        m_offTextId = textId;
        m_offFrame = frame;
    }
    void SetOnText(WORD textId, WORD frame)
    {
        m_onTextId = textId;
        m_onFrame = frame;
    }
    void CreatePopup();
    // Stores the state and puts its text into the pop-up; the picture shows
    // the state at the next paint.
    void SetState(BOOL state);
    // A new background brush after the system colours changed.
    void ResetBrush();

    // Hides the explanatory text (the pointer has left for the owner).
    void HidePopup();

    BOOL GetState() const { return m_state; }
    HWND GetPopup() const { return m_popup; }
    bool IsPopupShown() const { return m_popupShown != FALSE; }

protected:
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPaint(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnPrintClient(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnNcHitTest(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnNcMouseMove(UINT, WPARAM, LPARAM, BOOL &);
    LRESULT OnMouseMove(UINT, WPARAM, LPARAM, BOOL &);

    void Draw(HDC dc);
    void ShowPopup(int x);

    BOOL m_state;
    BOOL m_popupShown;
    HBRUSH m_brush;
    HWND m_popup;
    int m_popupHeight;
    int m_popupWidth;
    WORD m_offTextId;
    WORD m_offFrame;
    WORD m_onTextId;
    WORD m_onFrame;
};

#endif
