// Texts going out of the wrappers.
#include "tqwrapper.h"

HRESULT tqTextOut(const wchar_t *buffer, size_t capacity, BSTR *out)
{
    size_t len = 0;
    while (len < capacity && buffer[len])
        ++len;
    *out = SysAllocStringLen(buffer, (UINT)len);
    return *out ? S_OK : E_OUTOFMEMORY;
}
