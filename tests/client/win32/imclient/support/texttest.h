// Texts as the windowed tests compare them: a string the client or the
// provider handed out, up to its first null character (a null string reads
// as empty), and a string of the language library.
#ifndef TEXTTEST_H
#define TEXTTEST_H

#include <windows.h>
#include <comdef.h>

#include <string>

#include "core/tqrestext.h"

inline std::wstring Str(const _bstr_t &text)
{
    return text.length() ? std::wstring(static_cast<const wchar_t *>(text)) : std::wstring();
}

inline std::wstring Res(UINT id)
{
    return Str(LoadResString(id));
}

#endif
