/*
 * Paints a window through a memory bitmap kept between paints. Paint replaces the bitmap and calls
 * draw when the client rectangle differs from m_cached; with an unchanged rectangle and no request
 * to redraw it just copies the old pixels, so emptying m_cached is enough to force a redraw.
 */
#include "backbuffer.h"

BackBuffer::BackBuffer() : m_bitmap(nullptr) { SetRectEmpty(&m_cached); }

BackBuffer::~BackBuffer() { Free(); }

void BackBuffer::Free()
{
    if (m_bitmap)
        DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    SetRectEmpty(&m_cached);
}

void BackBuffer::Paint(HWND hwnd, const std::function<void(HDC)> &draw, bool always)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HDC mem = CreateCompatibleDC(dc);
    int bits = GetDeviceCaps(dc, BITSPIXEL), planes = GetDeviceCaps(dc, PLANES);
    RECT rc;
    GetClientRect(hwnd, &rc);
    bool changed = !m_bitmap || !EqualRect(&rc, &m_cached);
    if (changed) {
        if (m_bitmap)
            DeleteObject(m_bitmap);
        // Planes and depth come from the window's DC, so the bitmap can be selected into the
        // compatible memory DC.
        m_bitmap = CreateBitmap(rc.right - rc.left, rc.bottom - rc.top, (UINT)planes, (UINT)bits, nullptr);
        m_cached = rc;
    }
    if (m_bitmap) {
        HGDIOBJ old = SelectObject(mem, m_bitmap);
        if (changed || always)
            draw(mem);
        BitBlt(dc, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, mem, rc.left, rc.top, SRCCOPY);
        SelectObject(mem, old);
    }
    DeleteDC(mem);
    EndPaint(hwnd, &ps);
}
