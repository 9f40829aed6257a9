// Images from automation callers (see apiimage.h).
#include "apiimage.h"

#include <oleauto.h>

#include <vector>

#include "core/tqclres.h"
#include "tqatlwinbase.h"

// Converts pictures between automation byte arrays and GDI bitmaps in both directions. Incoming,
// BitmapFromApiImage locks the array, has CheckApiImage test header and length, and only then lets
// GDI read the pixels. Outgoing, PresenceImageArray picks a bitmap resource by state, PackedDib
// reads it as 24-bit rows, and the bytes are copied into a new array.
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
    // Widened before the sign change, because the lowest LONG has no positive counterpart in 32
    // bits.
    LONGLONG height = h.biHeight < 0 ? -(LONGLONG)h.biHeight : h.biHeight;
    if (h.biWidth < 1 || h.biWidth > kApiImageMaxSide || height < 1 || height > kApiImageMaxSide)
        return false;
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, and (72 + 31) / 32 * 4 gives 12
    // bytes.
    unsigned long long stride = ((unsigned long long)h.biWidth * h.biBitCount + 31) / 32 * 4;
    // The subtraction cannot wrap, as a size below the header's was refused above.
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
    // Both bounds are inclusive, so 0 to 39 is 40 bytes; the 64-bit step keeps a negative lower
    // bound from overflowing.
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
    // Reached whether or not the check passed, so the lock taken by SafeArrayAccessData is always
    // released.
    SafeArrayUnaccessData(image);
    return bitmap;
}

namespace {

UINT PresenceBitmapId(long state)
{
    switch (state) {
    case 64: return IDB_PRESENCE_AVAILABLE;
    case 16:
    case 32: return IDB_PRESENCE_AWAY;
    case 8: return IDB_PRESENCE_BUSY;
    case 1:
    case 4: return IDB_PRESENCE_OFFLINE;
    case 0: return IDB_PRESENCE_INVALID;
    default: return IDB_PRESENCE_UNKNOWN;
    }
}

// The bitmap as a packed 24-bit DIB; empty when it cannot be read.
std::vector<BYTE> PackedDib(HBITMAP bitmap)
{
    BITMAP info = {};
    if (!GetObjectW(bitmap, sizeof info, &info) || info.bmWidth < 1 || info.bmHeight < 1)
        return {};
    BITMAPINFOHEADER h = {};
    h.biSize = sizeof h;
    h.biWidth = info.bmWidth;
    // A positive height makes GetDIBits deliver the rows bottom-up.
    h.biHeight = info.bmHeight;
    h.biPlanes = 1;
    h.biBitCount = 24;
    h.biCompression = BI_RGB;
    size_t stride = ((size_t)info.bmWidth * 24 + 31) / 32 * 4;
    h.biSizeImage = (DWORD)(stride * info.bmHeight);
    std::vector<BYTE> out(sizeof h + h.biSizeImage);
    memcpy(out.data(), &h, sizeof h);
    HDC screen = GetDC(nullptr);
    // GetDIBits uses the header at the front of the buffer; 24-bit data has no colour table, so
    // the pixels can start right behind it.
    int rows = GetDIBits(screen, bitmap, 0, info.bmHeight, out.data() + sizeof h,
                         reinterpret_cast<BITMAPINFO *>(out.data()), DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != info.bmHeight)
        return {};
    return out;
}

} // namespace

HRESULT PresenceImageArray(long state, SAFEARRAY **out)
{
    *out = nullptr;
    HBITMAP bitmap = static_cast<HBITMAP>(
        LoadImageW(tqatl::ResourceInstance(), MAKEINTRESOURCEW(PresenceBitmapId(state)), IMAGE_BITMAP, 0, 0, 0));
    if (!bitmap)
        return S_FALSE;
    std::vector<BYTE> dib = PackedDib(bitmap);
    // Deleted before the empty test, so both outcomes free the bitmap.
    DeleteObject(bitmap);
    if (dib.empty())
        return S_FALSE;
    SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, (ULONG)dib.size());
    if (!array)
        return S_FALSE;
    void *data = nullptr;
    HRESULT hr = SafeArrayAccessData(array, &data);
    if (FAILED(hr)) {
        // The array has not reached the caller yet, so it must be destroyed here.
        SafeArrayDestroy(array);
        return hr;
    }
    memcpy(data, dib.data(), dib.size());
    SafeArrayUnaccessData(array);
    *out = array;
    return S_OK;
}
