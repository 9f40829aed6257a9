/*
 * Converts between point sizes and LOGFONT heights at the screen's vertical resolution and finds
 * out which face the system really supplies for a requested one. Face lookups end in ProbeFont,
 * which selects a trial font into the screen's device context and reads its name back. The
 * interface face is settled once that way, kept for the process and used by CreateInterfaceFont.
 */
#include "clutilfonts.h"

#include "core/tqclres.h"
#include "core/tqrestext.h"

#include <math.h>
#include <stdlib.h>

namespace {

const wchar_t *Str(const _bstr_t &t) { return t.length() ? (const wchar_t *)t : L""; }

int ScreenPixelsY()
{
    // Asked once; 96 stands in when there is no screen context or it reports nothing positive.
    static int dpi = [] {
        HDC dc = GetDC(nullptr);
        int value = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
        if (dc)
            ReleaseDC(nullptr, dc);
        return value > 0 ? value : 96;
    }();
    return dpi;
}

// The face the system picks for a request of this face.
_bstr_t ChosenFace(const wchar_t *face, int height)
{
    LOGFONTW lf = {};
    lf.lfHeight = height;
    lf.lfWeight = 500;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = FF_SWISS | VARIABLE_PITCH;
    lstrcpynW(lf.lfFaceName, face ? face : L"", LF_FACESIZE);
    _bstr_t chosen;
    ProbeFont(lf, chosen, nullptr);
    return chosen;
}

} // namespace

int RoundToInt(double x)
{
    // floor, unlike a cast, treats negatives the same way: 9.75 gives 10, and -2.5 gives -2.
    double f = floor(x);
    return (int)(x - f > 0.4999 ? f + 1 : f);
}

int PixelsToPoints(int height) { return RoundToInt(abs(height) * 72.0 / ScreenPixelsY()); }

// A negative height asks for character height instead of cell height; at 96 dpi 10 points give
// 13.33, so -13.
int PointsToFontHeight(int points) { return -RoundToInt(ScreenPixelsY() * (double)points / 72.0); }

int FontHeightOrDefault(int points) { return PointsToFontHeight(points ? points : 11); }

void GetDefaultLogFont(_bstr_t &face)
{
    static const _bstr_t defaultFace = [] {
        int height = FontHeightOrDefault(0);
        _bstr_t wanted = LoadResString(IDS_DIALOG_FONT);
        _bstr_t chosen = ChosenFace(wanted, height);
        // The comparison is exact, so a name differing only in case also leads to the fallback.
        if (wcscmp(Str(chosen), Str(wanted)))
            chosen = ChosenFace(LoadResString(IDS_DIALOG_FONT_FALLBACK), height);
        return chosen;
    }();
    // A copy of its own: the holder's count is not shared across threads.
    face = Str(defaultFace);
}

HFONT CreateInterfaceFont(int height, int weight)
{
    _bstr_t face;
    GetDefaultLogFont(face);
    LOGFONTW lf = {};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(lf.lfFaceName, Str(face), LF_FACESIZE);
    return CreateFontIndirectW(&lf);
}

void ResolveFontFace(_bstr_t &face) { face = ChosenFace(face, -13); }

bool ProbeFont(const LOGFONTW &request, _bstr_t &face, TEXTMETRICW *metrics)
{
    wchar_t chosen[256] = L"";
    bool made = false;
    HFONT font = CreateFontIndirectW(&request);
    HDC dc = GetDC(nullptr);
    if (font && dc) {
        HGDIOBJ old = SelectObject(dc, font);
        GetTextFaceW(dc, 256, chosen);
        made = !metrics || GetTextMetricsW(dc, metrics);
        // The old font goes back first, since a font still selected must not be deleted.
        SelectObject(dc, old);
    }
    if (dc)
        ReleaseDC(nullptr, dc);
    if (font)
        DeleteObject(font);
    // Set on failure too, so the caller's old face does not survive.
    face = chosen;
    return made && font && dc;
}
