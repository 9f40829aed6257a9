/*
 * Reads a file's version resource once, in the constructor, and formats it on request; a null
 * path, a missing resource or a wrong signature leaves Text() empty.
 */
#include "moduleversion.h"

#include <stdio.h>

#include <vector>

CModuleVersion::CModuleVersion(const wchar_t *path) : m_info(), m_valid(false)
{
    DWORD handle = 0;
    DWORD size = path ? GetFileVersionInfoSizeW(path, &handle) : 0;
    if (!size)
        return;
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(path, 0, size, data.data()))
        return;
    void *block = nullptr;
    UINT length = 0;
    if (VerQueryValueW(data.data(), L"\\", &block, &length) && block && length >= sizeof m_info) {
        m_info = *static_cast<VS_FIXEDFILEINFO *>(block);
        m_valid = m_info.dwSignature == 0xFEEF04BD;
    }
}

std::wstring CModuleVersion::Text() const
{
    if (!m_valid)
        return std::wstring();
    wchar_t text[64];
    _snwprintf(text, 64, L"%d.%d.%d.%d", HIWORD(m_info.dwFileVersionMS), LOWORD(m_info.dwFileVersionMS),
               HIWORD(m_info.dwFileVersionLS), LOWORD(m_info.dwFileVersionLS));
    // _snwprintf writes no terminator when the text fills the buffer.
    text[63] = 0;
    return text;
}
