/*
 * Makes a dialog's font from a face name in the language resources and hands it to the dialog and
 * its child windows, keeping the handle until the next Apply or the destructor deletes it.
 */
#include "dialogfont.h"

#include <wchar.h>

#include "util/clutilfonts.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"

DialogFont::~DialogFont()
{
    if (m_font)
        DeleteObject(m_font);
}

HFONT CreateDialogFont(HWND hwnd)
{
    _bstr_t face = LoadResString(IDS_DIALOG_FONT);
    const wchar_t *name = face.length() ? (const wchar_t *)face : L"";
    if (!name[0])
        return nullptr;
    LOGFONTW lf = {};
    // The zeroed structure and the limit of LF_FACESIZE - 1 keep the name terminated. A longer
    // name is cut to 31 characters and then fails the comparison with the full name below.
    wcsncpy(lf.lfFaceName, name, LF_FACESIZE - 1);
    lf.lfHeight = FontHeightOrDefault(8);
    lf.lfWeight = 500;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
    HFONT font = CreateFontIndirectW(&lf);
    if (!font)
        return nullptr;
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, font);
    wchar_t chosen[256] = L"";
    GetTextFaceW(dc, 256, chosen);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    // CreateFontIndirectW succeeds even for a face that is not installed, because the mapper picks
    // a substitute; only the face selected into the device context tells them apart.
    if (lstrcmpW(chosen, name) != 0) {
        DeleteObject(font);
        return nullptr;
    }
    return font;
}

BOOL CALLBACK SetFontProc(HWND child, LPARAM font)
{
    SendMessageW(child, WM_SETFONT, (WPARAM)font, TRUE);
    return TRUE;
}

BOOL DialogFont::Apply(HWND dialog)
{
    HFONT font = CreateDialogFont(dialog);
    if (!font)
        return FALSE;
    // The windows change to the new font before the old one is deleted.
    HFONT old = m_font;
    m_font = font;
    SendMessageW(dialog, WM_SETFONT, (WPARAM)font, TRUE);
    BOOL result = EnumChildWindows(dialog, &SetFontProc, (LPARAM)font);
    if (old)
        DeleteObject(old);
    return result;
}
