// Flicker-free painting of the client's own controls: a device bitmap of
// the window's client size that is drawn again only when the size changed
// or the owner asked for it, and copied to the screen on every paint.
#ifndef BACKBUFFER_H
#define BACKBUFFER_H

#include <windows.h>

#include <functional>

class BackBuffer {
public:
    BackBuffer();
    ~BackBuffer();
    BackBuffer(const BackBuffer &) = delete;
    BackBuffer &operator=(const BackBuffer &) = delete;

    // The next paint draws again.
    void Forget() { SetRectEmpty(&m_cached); }
    // Repaints the window, erasing it when `contentChanged`; then the next
    // paint draws again.
    void Invalidate(HWND hwnd, bool contentChanged)
    {
        ::InvalidateRect(hwnd, nullptr, contentChanged);
        if (contentChanged)
            Forget();
    }
    // Handles WM_PAINT: `draw` runs into the buffer when `always` is set or
    // the client rectangle differs from the one last drawn.
    void Paint(HWND hwnd, const std::function<void(HDC)> &draw, bool always);
    void Free();

private:
    HBITMAP m_bitmap;
    RECT m_cached;
};

#endif
