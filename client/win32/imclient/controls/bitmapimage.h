// One bitmap, either a single picture or a horizontal strip of equal
// frames, loaded from the language or branding library, a bitmap file or a
// bitmap of another library. A bitmap id n of the libraries may have a
// companion n + 1: the same picture as a 32-bit bitmap with an alpha
// channel, preferred where alpha blending is available. Frames are drawn
// through AlphaBlend or through an image list whose transparent colour is
// magenta (0xFF00FF).
#ifndef BITMAPIMAGE_H
#define BITMAPIMAGE_H

#include <windows.h>
#include <commctrl.h>

class BitmapImage {
public:
    BitmapImage();
    ~BitmapImage();
    BitmapImage(const BitmapImage &) = delete;
    BitmapImage &operator=(const BitmapImage &) = delete;

    // Loads bitmap `id` (or its alpha form id + 1) of `module`; nothing
    // changes when an owned bitmap of the same id is held. Square frames
    // make the frame width the bitmap's height. True when a bitmap is held.
    bool Load(HMODULE module, UINT id, bool squareFrames);
    // From the language library.
    bool LoadFromResources(UINT id, bool squareFrames);
    bool LoadResourceId(WORD id, bool squareFrames);
    // From the branding library when it has the bitmap, else from the
    // language library.
    bool LoadWithOverride(UINT id, bool squareFrames);
    // A bitmap file, or "library|number": bitmap `number` of a library,
    // which is loaded as data only (a name without a folder is taken from
    // the program's folder).
    bool LoadFile(const wchar_t *source, bool squareFrames);
    // Holds `bitmap`; Free deletes it only when owned.
    void Attach(HBITMAP bitmap, bool owned);
    // Destroys the image list and, when owned, the bitmap; frame width,
    // owned and mirrored stay.
    void Free();

    void SetFrameWidth(int width) { m_frameWidth = width; }
    // In right-to-left layouts the picture follows the mirrored layout.
    void SetMirrored() { m_mirrored = TRUE; }

    bool GetSize(int *width, int *height) const;
    int GetWidth() const;
    int GetHeight() const;
    // The frame width when set, else the bitmap's width.
    int GetFrameWidth() const;
    HIMAGELIST GetImageList();

    HBITMAP GetBitmap() const { return m_bitmap; }
    bool IsAlpha() const { return m_alpha != FALSE; }
    COLORREF GetColorKey() const { return m_colorKey; }
    UINT GetLoadedId() const { return m_loadedId; }

    // One frame at (x, y), transparent parts left untouched.
    void DrawFrame(HDC dc, int index, int x, int y);
    void DrawFirstFrame(HDC dc, int x, int y);
    // Frame 0 (or `index`) at the rectangle's left, centred vertically.
    void DrawCentered(HDC dc, const RECT &rect);
    void DrawFrameCentered(HDC dc, const RECT &rect, int index);
    // The whole bitmap copied at (x, y).
    void Draw(HDC dc, int x, int y);
    // The rectangle's size copied from the bitmap's top left (mirrored in a
    // right-to-left layout when the image is mirrored).
    void DrawInRect(HDC dc, const RECT &rect);
    // Fills the rectangle with the bitmap as a pattern.
    void Tile(HDC dc, const RECT &rect);
    // BitBlt of `bitmap` (SRCCOPY joined to `extraRop`) from a memory DC
    // kept upright.
    static BOOL BlitBitmap(HDC dc, HBITMAP bitmap, int x, int y, int width, int height, DWORD extraRop);
    BOOL AlphaDrawFrame(HDC dc, int index, int x, int y, int width, int height);
    // Narrows the rectangle to the bitmap's width and centres the bitmap's
    // height in it (when it is taller); the left edge stays.
    void CenterInRect(RECT &rect) const;

    // Solid-backed copies of a frame (the caller owns them).
    HBITMAP CreateFrameBitmap(COLORREF background, int index, int width);
    HBITMAP CreateFrameBitmap1(COLORREF background) { return CreateFrameBitmap(background, 0, 0); }
    // The whole bitmap as a packed device-independent bitmap in movable
    // global memory (header, colour table, rows bottom-up); null when there
    // is no bitmap or memory runs out.
    HGLOBAL CreatePackedDib();

    // SetLayout of GDI32 when it has one.
    static void KeepBitmapOrientation(HDC dc, DWORD layout);

private:
    void BuildImageList();

    HBITMAP m_bitmap;
    HIMAGELIST m_imageList;
    int m_frameWidth;
    BOOL m_owned;
    COLORREF m_colorKey;
    BOOL m_alpha;
    BOOL m_mirrored;
    UINT m_loadedId;
};

// Whether MSIMG32.DLL of the system folder loads; probed once.
bool IsAlphaBlendAvailable();
// Forgets the probe: -1 probes again, 0 and 1 pin the answer (tests).
void SetAlphaBlendAvailability(int state);
// AlphaBlend of MSIMG32.DLL, bound on first use; FALSE when it cannot be
// bound.
BOOL AlphaBlendProc(HDC dest, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                    int srcHeight, BLENDFUNCTION blend);
// NOMIRRORBITMAP on NT-family Windows; on Windows 9x only in right-to-left
// layouts.
DWORD GetBltMirrorFlag();

#endif
