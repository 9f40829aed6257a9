// Saved text files: UTF-8 after the byte-order mark, written through one
// handle that other processes may also write to.
#ifndef TEXTFILE_H
#define TEXTFILE_H

#include <windows.h>

#include <string>

// The text in UTF-8; empty for an empty text.
inline std::string Utf8(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? (size_t)size : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], size, nullptr, nullptr);
    return out;
}

// A text file that starts with the UTF-8 byte order mark; an existing file
// is replaced.
class TextFile {
public:
    explicit TextFile(const wchar_t *path)
        : m_file(CreateFileW(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr))
    {
        static const char bom[] = "\xEF\xBB\xBF";
        if (IsOpen())
            Write(std::string(bom, 3));
    }
    ~TextFile()
    {
        if (IsOpen())
            CloseHandle(m_file);
    }
    TextFile(const TextFile &) = delete;
    TextFile &operator=(const TextFile &) = delete;
    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }
    bool Write(const std::string &bytes)
    {
        DWORD written = 0;
        m_ok = m_ok && IsOpen() &&
               (bytes.empty() || (WriteFile(m_file, bytes.data(), (DWORD)bytes.size(), &written, nullptr) &&
                                  written == bytes.size()));
        return m_ok;
    }
    bool Ok() const { return m_ok && IsOpen(); }

private:
    HANDLE m_file;
    bool m_ok = true;
};

#endif
