// CFontPreview: a child window of the class "TQFontPreview" (a superclass of
// the system's "Static") whose painting is done by its owner's function; the
// font pages show their chosen font in it.
#ifndef FONTPREVIEW_H
#define FONTPREVIEW_H

#include <windows.h>

class CFontPreview {
public:
    typedef void (*PaintFunction)(HWND window, HDC dc, void *context);

    CFontPreview() {}
    ~CFontPreview() { Destroy(); }
    CFontPreview(const CFontPreview &) = delete;
    CFontPreview &operator=(const CFontPreview &) = delete;

    // Replaces the dialog's placeholder control by a preview with the same
    // id and place; null when there is no placeholder.
    HWND CreateOverItem(HWND dialog, int id);
    void SetPaint(PaintFunction paint, void *context)
    {
        m_paint = paint;
        m_context = context;
    }
    void Destroy();
    HWND m_hWnd = nullptr;

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    PaintFunction m_paint = nullptr;
    void *m_context = nullptr;
};

#endif
