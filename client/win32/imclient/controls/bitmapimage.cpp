/*
 * Loads one picture or strip of frames and draws, tiles or copies it. The loaders release the old
 * picture, then set the bitmap, its ownership and the frame width; Load also settles whether the
 * alpha form is held, which DrawFrame and the image list depend on. The image list is built on
 * first need and lives until Free, so frame width and mirroring must be set before the first draw
 * that uses it. The plain copies go through a temporary memory DC instead and ignore transparency.
 */
#include "bitmapimage.h"

#include <stdlib.h>
#include <wchar.h>

#include <string>

#include "util/clutilsystem.h"
#include "util/syslib.h"
#include "tqatlwinbase.h"
#include "core/tqlanglib.h"

namespace {

// Red and blue are equal here, so the value reads the same as a COLORREF (blue in the high byte)
// and as RGB.
const COLORREF kMagenta = 0xFF00FF;

// Process-wide bindings: first use binds, nothing is unbound. The alpha
// probe and the AlphaBlend entry are written on the GUI thread.
int g_alphaAvailable = -1;
typedef BOOL(WINAPI *AlphaBlendFn)(HDC, int, int, int, int, HDC, int, int, int, int, BLENDFUNCTION);
AlphaBlendFn g_alphaBlend;
// Kept apart from the pointer so that a failed binding is remembered too and not tried again on
// every draw.
bool g_alphaBlendBound;

// A memory DC compatible with `dc`, kept upright, with `bitmap` selected;
// undone when it goes.
class UprightDc {
public:
    UprightDc(HDC dc, HBITMAP bitmap) : m_dc(CreateCompatibleDC(dc)), m_old(nullptr)
    {
        if (m_dc) {
            // The layout passed has no LAYOUT_RTL, so source x 0 means the left edge of the
            // picture even when the target DC is mirrored.
            BitmapImage::KeepBitmapOrientation(m_dc, LAYOUT_BITMAPORIENTATIONPRESERVED);
            m_old = SelectObject(m_dc, bitmap);
        }
    }
    ~UprightDc()
    {
        if (m_dc) {
            // The bitmap has to leave the DC before its owner can delete it or select it into
            // another DC.
            SelectObject(m_dc, m_old);
            DeleteDC(m_dc);
        }
    }
    UprightDc(const UprightDc &) = delete;
    UprightDc &operator=(const UprightDc &) = delete;
    operator HDC() const { return m_dc; }

private:
    HDC m_dc;
    HGDIOBJ m_old;
};

// Bitmap `number` of the library named in a "library|number" source, loaded
// as data so that none of its code runs.
HBITMAP LoadLibraryBitmap(const std::wstring &library, const wchar_t *number)
{
    HMODULE lib = LoadResourceLibrary(library.c_str());
    if (!lib)
        return nullptr;
    long id = wcstol(number, nullptr, 10);
    // The loaded bitmap is a GDI object of its own, so it outlives the library freed next. The
    // mask keeps the id in the 16 bits that MAKEINTRESOURCE can carry.
    HBITMAP bitmap = LoadBitmapW(lib, MAKEINTRESOURCEW(id & 0xFFFF));
    FreeLibrary(lib);
    return bitmap;
}

} // namespace

bool IsAlphaBlendAvailable()
{
    // A negative value means not probed yet. Just the answer is kept; the library is released, and
    // AlphaBlendProc loads it again for itself.
    if (g_alphaAvailable < 0) {
        HMODULE lib = LoadSystemLibrary(L"MSIMG32.DLL");
        g_alphaAvailable = lib ? 1 : 0;
        if (lib)
            FreeLibrary(lib);
    }
    return g_alphaAvailable == 1;
}

void SetAlphaBlendAvailability(int state)
{
    g_alphaAvailable = state;
}

BOOL AlphaBlendProc(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                    int srcHeight, BLENDFUNCTION blend)
{
    if (!g_alphaBlendBound) {
        g_alphaBlendBound = true;
        g_alphaBlend = BindFunction<AlphaBlendFn>(LoadSystemLibrary(L"MSIMG32.DLL"), "AlphaBlend");
    }
    if (!g_alphaBlend)
        return FALSE;
    g_alphaBlend(dest, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, blend);
    return TRUE;
}

DWORD GetBltMirrorFlag()
{
    if (IsWindows9x())
        return g_rightToLeft ? NOMIRRORBITMAP : 0;
    return NOMIRRORBITMAP;
}

void BitmapImage::KeepBitmapOrientation(HDC dc, DWORD layout)
{
    SetDCLayout(dc, layout);
}

// ---- loading --------------------------------------------------------------------

BitmapImage::BitmapImage()
    : m_bitmap(nullptr), m_imageList(nullptr), m_frameWidth(0), m_owned(FALSE), m_colorKey(kMagenta),
      m_alpha(FALSE), m_mirrored(FALSE), m_loadedId(0)
{
}

BitmapImage::~BitmapImage()
{
    Free();
}

void BitmapImage::Free()
{
    if (m_imageList)
        ImageList_Destroy(m_imageList);
    m_imageList = nullptr;
    if (m_bitmap && m_owned)
        DeleteObject(m_bitmap);
    m_bitmap = nullptr;
    m_alpha = FALSE;
    m_loadedId = 0;
    // Load sets the key to 0 for an alpha picture; the next picture may be a plain one and needs
    // magenta again.
    m_colorKey = kMagenta;
}

bool BitmapImage::Load(HMODULE module, UINT id, bool squareFrames)
{
    // A picture already held under this id is kept; a load that found
    // nothing is tried again (the branding library's miss must not stop the
    // language library's picture).
    if (m_owned && id == m_loadedId && m_bitmap)
        return true;
    Free();
    bool alpha = IsAlphaBlendAvailable();
    bool triedAlpha = false, triedPlain = false;
    HBITMAP bitmap = nullptr;
    // At most two rounds, one for each form. With alpha blending, id 200 tries 201 and then 200;
    // without it, 200 and then 201, so an alpha picture can be held even where blending is not
    // available.
    for (;;) {
        if (alpha) {
            triedAlpha = true;
            bitmap = (HBITMAP)LoadImageW(module, MAKEINTRESOURCEW(id + 1), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
        } else {
            triedPlain = true;
            bitmap = LoadBitmapW(module, MAKEINTRESOURCEW(id));
        }
        if (bitmap || (triedAlpha && triedPlain))
            break;
        alpha = !triedAlpha;
    }
    m_bitmap = bitmap;
    m_owned = TRUE;
    m_loadedId = id;
    // After the loop, alpha still names the form tried last, which is the one that was found.
    m_alpha = bitmap && alpha;
    if (m_alpha)
        m_colorKey = 0;
    // GetHeight reads m_bitmap, so this must follow its assignment; with no bitmap the result is
    // 0.
    m_frameWidth = squareFrames ? GetHeight() : 0;
    return m_bitmap != nullptr;
}

bool BitmapImage::LoadFromResources(UINT id, bool squareFrames)
{
    return Load(tqatl::ResourceInstance(), id, squareFrames);
}

bool BitmapImage::LoadResourceId(WORD id, bool squareFrames)
{
    return LoadFromResources(id, squareFrames);
}

bool BitmapImage::LoadWithOverride(UINT id, bool squareFrames)
{
    // Load compares the id but not the module. Without this Free, a picture held under the same id
    // would be kept and the branding library never asked.
    Free();
    if (g_brandingLibrary)
        Load(g_brandingLibrary, id, squareFrames);
    if (!m_bitmap)
        Load(tqatl::ResourceInstance(), id, squareFrames);
    return m_bitmap != nullptr;
}

bool BitmapImage::LoadFile(const wchar_t *source, bool squareFrames)
{
    Free();
    HBITMAP bitmap = nullptr;
    if (source) {
        // For "pics.dll|12" the text before the first bar is the library and 12 the bitmap number.
        // Free has cleared the alpha mark, so both kinds of source are treated as plain pictures
        // keyed on magenta.
        if (const wchar_t *bar = wcschr(source, L'|'))
            bitmap = LoadLibraryBitmap(std::wstring(source, bar), bar + 1);
        else
            bitmap = (HBITMAP)LoadImageW(nullptr, source, IMAGE_BITMAP, 0, 0,
                                         LR_LOADFROMFILE | LR_CREATEDIBSECTION | LR_DEFAULTSIZE);
    }
    m_bitmap = bitmap;
    m_owned = TRUE;
    m_loadedId = 0;
    m_frameWidth = squareFrames ? GetHeight() : 0;
    return m_bitmap != nullptr;
}

void BitmapImage::Attach(HBITMAP bitmap, bool owned)
{
    // The old picture goes first, so an owned bitmap already held here must not be attached again:
    // it would be deleted before being stored.
    Free();
    m_bitmap = bitmap;
    m_owned = owned;
}

// ---- size and image list ----------------------------------------------------------

bool BitmapImage::GetSize(int *width, int *height) const
{
    BITMAP bm;
    // The sizes are zeroed on failure because GetWidth, GetHeight and the drawing methods use them
    // without checking the result.
    if (!m_bitmap || !GetObjectW(m_bitmap, sizeof bm, &bm)) {
        *width = *height = 0;
        return false;
    }
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    return true;
}

int BitmapImage::GetWidth() const
{
    int w, h;
    GetSize(&w, &h);
    return w;
}

int BitmapImage::GetHeight() const
{
    int w, h;
    GetSize(&w, &h);
    return h;
}

int BitmapImage::GetFrameWidth() const
{
    return m_frameWidth ? m_frameWidth : GetWidth();
}

HIMAGELIST BitmapImage::GetImageList()
{
    BuildImageList();
    return m_imageList;
}

void BitmapImage::BuildImageList()
{
    if (m_imageList)
        return;
    int w, h;
    GetSize(&w, &h);
    int count = 1, imageWidth = w;
    // A strip 96 wide with frames of 16 gives 6 images; a frame width of 0, or one not below the
    // bitmap's width, gives a single image.
    if (m_frameWidth > 0 && m_frameWidth < w) {
        count = w / m_frameWidth;
        imageWidth = m_frameWidth;
    }
    UINT flags = m_alpha ? (ILC_COLOR32 | ILC_MASK) : (ILC_COLOR24 | ILC_MASK);
    if (m_mirrored && g_rightToLeft) {
        flags |= ILC_MIRROR;
        // Mirrors each frame within itself; mirroring the strip as a whole would reverse the order
        // of the frames and make the indexes wrong.
        if (count > 1)
            flags |= ILC_PERITEMMIRROR;
    }
    m_imageList = ImageList_Create(imageWidth, h, flags, count, 1);
    if (!m_imageList)
        return;
    // Adding with a mask blackens the key colour's pixels in the bitmap it
    // is given: the list gets a copy, so that the held picture keeps its
    // colours for everything else that draws or copies it.
    DIBSECTION dib;
    // GetObject fills a whole DIBSECTION for a DIB section alone; a device-dependent bitmap yields
    // just the smaller BITMAP. The copy is made in the same kind as the original.
    bool isDib = GetObjectW(m_bitmap, sizeof dib, &dib) == sizeof dib;
    HBITMAP copy = (HBITMAP)CopyImage(m_bitmap, IMAGE_BITMAP, 0, 0, isDib ? LR_CREATEDIBSECTION : 0);
    ImageList_AddMasked(m_imageList, copy ? copy : m_bitmap, m_colorKey);
    if (copy)
        DeleteObject(copy);
}

// ---- drawing ----------------------------------------------------------------------

void BitmapImage::DrawFrame(HDC dc, int index, int x, int y)
{
    int w, h;
    GetSize(&w, &h);
    int v = GetOSVersionNumber();
    int fw = m_frameWidth;
    int dx = (fw && fw < w) ? fw : w;
    // At version number 500 an alpha picture is blended directly. Below 500 that also needs
    // AlphaBlend and a picture of one frame; all other cases go through the image list.
    if (v <= 500 && m_alpha && (v == 500 || (IsAlphaBlendAvailable() && (fw == w || fw == 0)))) {
        AlphaDrawFrame(dc, index, x, y, dx, h);
        return;
    }
    BuildImageList();
    ImageList_DrawEx(m_imageList, index, dc, x, y, dx, h, CLR_NONE, CLR_NONE, ILD_TRANSPARENT);
}

void BitmapImage::DrawFirstFrame(HDC dc, int x, int y)
{
    if (m_bitmap)
        DrawFrame(dc, 0, x, y);
}

void BitmapImage::DrawCentered(HDC dc, const RECT &rect)
{
    DrawFrameCentered(dc, rect, 0);
}

void BitmapImage::DrawFrameCentered(HDC dc, const RECT &rect, int index)
{
    if (!m_bitmap)
        return;
    // CenterInRect changes its argument, so it works on a copy of the caller's rectangle.
    RECT r = rect;
    CenterInRect(r);
    DrawFrame(dc, index, r.left, r.top);
}

void BitmapImage::Draw(HDC dc, int x, int y)
{
    int w, h;
    GetSize(&w, &h);
    BlitBitmap(dc, m_bitmap, x, y, w, h, 0);
}

void BitmapImage::DrawInRect(HDC dc, const RECT &rect)
{
    DWORD extra = (m_mirrored && g_rightToLeft) ? GetBltMirrorFlag() : 0;
    BlitBitmap(dc, m_bitmap, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, extra);
}

void BitmapImage::Tile(HDC dc, const RECT &rect)
{
    HBRUSH brush = CreatePatternBrush(m_bitmap);
    if (!brush)
        return;
    HGDIOBJ old = SelectObject(dc, brush);
    // The pattern starts at the DC's brush origin, not at the rectangle's corner, so neighbouring
    // rectangles tiled in one DC join without a seam.
    PatBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, PATCOPY);
    SelectObject(dc, old);
    DeleteObject(brush);
}

BOOL BitmapImage::BlitBitmap(HDC dc, HBITMAP bitmap, int x, int y, int width, int height, DWORD extraRop)
{
    UprightDc mem(dc, bitmap);
    return BitBlt(dc, x, y, width, height, mem, 0, 0, SRCCOPY | extraRop);
}

BOOL BitmapImage::AlphaDrawFrame(HDC dc, int index, int x, int y, int width, int height)
{
    UprightDc mem(dc, m_bitmap);
    // A constant alpha of 255 leaves the blending to the pixels' own alpha; AC_SRC_ALPHA expects
    // colours already multiplied by it.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // Frame 3 of a strip with frames of 16 starts at x 48. Without a frame width the index is
    // ignored.
    int srcX = m_frameWidth > 0 ? index * m_frameWidth : 0;
    return AlphaBlendProc(dc, x, y, width, height, mem, srcX, 0, width, height, blend);
}

void BitmapImage::CenterInRect(RECT &rect) const
{
    int w, h;
    GetSize(&w, &h);
    if (rect.left + w < rect.right)
        rect.right = rect.left + w;
    // With top 10, bottom 40 and a height of 16, top becomes 10 + 15 - 8 = 17 and bottom 33. A
    // picture as tall as the rectangle or taller leaves top and bottom alone.
    if (rect.bottom - rect.top > h) {
        rect.top = rect.top + (rect.bottom - rect.top) / 2 - h / 2;
        rect.bottom = rect.top + h;
    }
}

// ---- copies -----------------------------------------------------------------------

HBITMAP BitmapImage::CreateFrameBitmap(COLORREF background, int index, int width)
{
    int w, h;
    GetSize(&w, &h);
    if (width == 0)
        width = (m_frameWidth && m_frameWidth < w) ? m_frameWidth : w;
    HWND desktop = GetDesktopWindow();
    HDC screen = GetDC(desktop);
    // Made from the screen DC because a fresh memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would have no colours.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, h);
    if (bitmap) {
        // Its scope ends before the return, so the caller gets a bitmap no longer selected in a
        // DC.
        UprightDc mem(screen, bitmap);
        RECT r = {0, 0, width, h};
        HBRUSH brush = CreateSolidBrush(background);
        FillRect(mem, &r, brush);
        DeleteObject(brush);
        DrawFrame(mem, index, 0, 0);
    }
    ReleaseDC(desktop, screen);
    return bitmap;
}

HGLOBAL BitmapImage::CreatePackedDib()
{
    BITMAP bm;
    if (!m_bitmap || !GetObjectW(m_bitmap, sizeof bm, &bm))
        return nullptr;
    // Room for the largest colour table: GetDIBits writes the table of a
    // bitmap of 8 bits or fewer even when asked only for the header.
    const DWORD headerRoom = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, headerRoom);
    if (!block)
        return nullptr;
    BITMAPINFOHEADER *bi = (BITMAPINFOHEADER *)GlobalLock(block);
    bi->biSize = sizeof(BITMAPINFOHEADER);
    bi->biWidth = bm.bmWidth;
    bi->biHeight = bm.bmHeight;
    bi->biPlanes = 1;
    bi->biBitCount = bm.bmBitsPixel;
    bi->biCompression = BI_RGB;
    HWND desktop = GetDesktopWindow();
    HDC dc = GetDC(desktop);
    // With no pixel buffer this call just completes the header, from which the final block size is
    // worked out.
    GetDIBits(dc, m_bitmap, 0, (UINT)bm.bmHeight, nullptr, (BITMAPINFO *)bi, DIB_RGB_COLORS);
    if (bi->biSizeImage == 0) {
        DWORD bits = (DWORD)bm.bmPlanes * bm.bmBitsPixel;
        bits = bits <= 1 ? 1 : bits <= 4 ? 4 : bits <= 8 ? 8 : bits <= 16 ? 16 : bits <= 24 ? 24 : 32;
        // Rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, rounded up to 256, so 32
        // bytes a row.
        bi->biSizeImage = ((bits * (DWORD)bm.bmWidth + 31) & ~31u) / 8 * (DWORD)bm.bmHeight;
    }
    DWORD table;
    if (bi->biCompression == BI_BITFIELDS)
        table = 3 * sizeof(DWORD);
    else if (bi->biBitCount <= 8)
        table = (bi->biClrUsed ? bi->biClrUsed : (1u << bi->biBitCount)) * sizeof(RGBQUAD);
    else
        table = bi->biClrUsed * sizeof(RGBQUAD);
    DWORD total = sizeof(BITMAPINFOHEADER) + table + bi->biSizeImage;
    // Unlocked first because the resize may move the block; bi is stale from here until the block
    // is locked again.
    GlobalUnlock(block);
    HGLOBAL grown = GlobalReAlloc(block, total, GMEM_MOVEABLE);
    if (!grown) {
        // A failed GlobalReAlloc leaves the old block valid, so it still has to be freed.
        GlobalFree(block);
        ReleaseDC(desktop, dc);
        return nullptr;
    }
    block = grown;
    bi = (BITMAPINFOHEADER *)GlobalLock(block);
    // The pixels go directly behind the header and colour table, as the packed form requires.
    GetDIBits(dc, m_bitmap, 0, (UINT)bm.bmHeight, (BYTE *)bi + sizeof(BITMAPINFOHEADER) + table, (BITMAPINFO *)bi,
              DIB_RGB_COLORS);
    GlobalUnlock(block);
    ReleaseDC(desktop, dc);
    return block;
}
