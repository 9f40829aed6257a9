/*
 * Builds a GDI font from the client's default face, left unnamed when that is empty; the caller
 * deletes it.
 */
#include "controlfont.h"

#include <comdef.h>

#include "util/clutilfonts.h"

HFONT CreateInterfaceFont(LONG height, LONG weight)
{
    _bstr_t face;
    GetDefaultLogFont(face);
    LOGFONTW lf = {};
    if (face.length())
        lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    return CreateFontIndirectW(&lf);
}
