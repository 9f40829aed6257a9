// Images from automation callers (see apiimage.h).
#include "apiimage.h"

#include <oleauto.h>

bool CheckApiImage(const BYTE *data, size_t size)
{
    BITMAPINFOHEADER h;
    if (!data || size < sizeof h)
        return false;
    memcpy(&h, data, sizeof h);
    if (h.biSize != sizeof h || h.biPlanes != 1 || h.biCompression != BI_RGB)
        return false;
    if (h.biBitCount != 16 && h.biBitCount != 24 && h.biBitCount != 32)
        return false;
    LONGLONG height = h.biHeight < 0 ? -(LONGLONG)h.biHeight : h.biHeight;
    if (h.biWidth < 1 || h.biWidth > kApiImageMaxSide || height < 1 || height > kApiImageMaxSide)
        return false;
    unsigned long long stride = ((unsigned long long)h.biWidth * h.biBitCount + 31) / 32 * 4;
    return size - sizeof h >= stride * (unsigned long long)height;
}

HBITMAP BitmapFromApiImage(SAFEARRAY *image)
{
    if (!image || SafeArrayGetDim(image) != 1 || SafeArrayGetElemsize(image) != 1)
        return nullptr;
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(image, 1, &lower)) || FAILED(SafeArrayGetUBound(image, 1, &upper)) ||
        upper < lower)
        return nullptr;
    size_t size = (size_t)((LONGLONG)upper - lower + 1);
    void *data = nullptr;
    if (FAILED(SafeArrayAccessData(image, &data)))
        return nullptr;
    HBITMAP bitmap = nullptr;
    const BYTE *bytes = static_cast<const BYTE *>(data);
    if (CheckApiImage(bytes, size)) {
        BITMAPINFOHEADER h;
        memcpy(&h, bytes, sizeof h);
        // No colour table follows: GDI must not look for one.
        h.biClrUsed = h.biClrImportant = 0;
        HDC screen = GetDC(nullptr);
        bitmap = CreateDIBitmap(screen, &h, CBM_INIT, bytes + sizeof h, reinterpret_cast<const BITMAPINFO *>(&h),
                                DIB_RGB_COLORS);
        ReleaseDC(nullptr, screen);
    }
    SafeArrayUnaccessData(image);
    return bitmap;
}
