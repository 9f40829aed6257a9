// The client's small text functions.
#include "tqstrutil.h"

#include <cwctype>
#include <string>

namespace {

// The length is passed on because a left part ends in the middle of the text, where no terminator
// stands.
void Assign(CComBSTR *out, const wchar_t *from, size_t len)
{
    if (out)
        *out = CComBSTR((UINT)len, from);
}

} // namespace

int SplitAt(const wchar_t *pos, const wchar_t *text, int markerLen, CComBSTR *left, CComBSTR *right, int flags)
{
    if (!pos || !text) {
        Assign(left, L"", 0);
        Assign(right, L"", 0);
        return 0;
    }
    // For "ab=cd" with `pos` at "=" and a length of 1, the parts are "ab" and "cd"; the left flag
    // makes the first "ab=", the right flag makes the second "=cd".
    const wchar_t *markerEnd = pos + markerLen;
    const wchar_t *leftEnd = (flags & TQ_SPLIT_LEFT_MARKER) ? markerEnd : pos;
    const wchar_t *rightStart = (flags & TQ_SPLIT_RIGHT_MARKER) ? pos : markerEnd;
    Assign(left, text, leftEnd - text);
    Assign(right, rightStart, wcslen(rightStart));
    return 1;
}

int FindToken(const wchar_t *text, const wchar_t *marker, CComBSTR *left, CComBSTR *right, int flags)
{
    if (!text || !*text)
        return 0;
    std::wstring upperText, upperMarker;
    try {
        upperText = text;
        upperMarker = marker ? marker : L"";
    } catch (...) {
        return 0;
    }
    UpperCaseInPlace(&upperText[0]);
    UpperCaseInPlace(&upperMarker[0]);
    // Case mapping keeps every character in place, so the position found in
    // the upper-case copy is the marker's position in the text.
    const wchar_t *found = marker ? wcsstr(upperText.c_str(), upperMarker.c_str()) : nullptr;
    // An empty marker is found at position 0, which gives an empty left part and the whole text on
    // the right; a null marker counts as not found.
    const wchar_t *pos = found ? text + (found - upperText.c_str()) : nullptr;
    return SplitAt(pos, text, (int)upperMarker.size(), left, right, flags);
}

void LowerCaseInPlace(wchar_t *text)
{
    for (; text && *text; ++text)
        *text = (wchar_t)towlower(*text);
}

void UpperCaseInPlace(wchar_t *text)
{
    for (; text && *text; ++text)
        *text = (wchar_t)towupper(*text);
}

int ComparePrefixNoCase(const wchar_t *a, const wchar_t *b)
{
    a = a ? a : L"";
    b = b ? b : L"";
    // With the shorter length as the bound, "Ab" equals "abc", and a null or empty text equals
    // every other.
    size_t n = wcslen(a) < wcslen(b) ? wcslen(a) : wcslen(b);
    if (n > 78)
        n = 78;
    return _wcsnicmp(a, b, n);
}

void StripCharsFromEdit(HWND edit, const wchar_t *set)
{
    int len = (int)SendMessageW(edit, WM_GETTEXTLENGTH, 0, 0);
    if (len <= 0)
        return;
    // WM_GETTEXT counts the terminator in the buffer size, hence one character more; the resize
    // below drops it and whatever was not filled, as WM_GETTEXTLENGTH may answer more than the
    // text has.
    std::wstring text((size_t)len + 1, L'\0');
    len = (int)SendMessageW(edit, WM_GETTEXT, (WPARAM)text.size(), (LPARAM)&text[0]);
    text.resize((size_t)len);
    DWORD start = 0, end = 0;
    // The selection must be read before WM_SETTEXT, which resets it.
    SendMessageW(edit, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);

    std::wstring kept;
    for (wchar_t c : text)
        if (!set || !*set || !wcschr(set, c))
            kept += c;
    // An unchanged text is not written back, so the control keeps its caret and sends no change
    // notification.
    if (kept == text)
        return;
    SendMessageW(edit, WM_SETTEXT, 0, (LPARAM)kept.c_str());
    SendMessageW(edit, EM_SETSEL, start, end);
}

void WipeText(std::wstring &text)
{
    // The characters are overwritten while the size is still known; SecureZeroMemory is used
    // because a compiler may drop a plain memset on memory that is not read again.
    if (!text.empty())
        SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t));
    text.clear();
}
