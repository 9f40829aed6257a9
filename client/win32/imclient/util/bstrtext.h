// The characters of a string the provider answered. A null string reads as
// empty, so that callers can show, copy or compare it without a check.
#ifndef BSTRTEXT_H
#define BSTRTEXT_H

#include <comdef.h>

#include <string>

inline const wchar_t *Text(const _bstr_t &text) { return text.length() ? static_cast<const wchar_t *>(text) : L""; }
// The same up to the first null character, as a copy.
inline std::wstring TextString(const _bstr_t &text) { return Text(text); }

#endif
