// Passwords in memory: every copy the provider makes is wiped before its
// memory goes back, moved-from strings included.
#ifndef TQSECRET_H
#define TQSECRET_H

#include <windows.h>
#include <oleauto.h>

#include <string>

// Zeroes the whole buffer of `text` (its capacity, not just its length) and
// leaves it empty.
inline void tqWipe(std::wstring &text)
{
    if (text.capacity()) {
        text.resize(text.capacity());
        SecureZeroMemory(&text[0], text.size() * sizeof(wchar_t));
    }
    text.clear();
}

// A password the provider holds for a while: a private copy, wiped when it
// is replaced or goes. It is never copied; taking over a string wipes the
// string given.
class CTQSecret {
public:
    CTQSecret() {}
    explicit CTQSecret(const wchar_t *text) { Assign(text); }
    explicit CTQSecret(std::wstring &&text) { Take(text); }
    ~CTQSecret() { tqWipe(m_text); }
    CTQSecret(const CTQSecret &) = delete;
    CTQSecret &operator=(const CTQSecret &) = delete;

    void Assign(const wchar_t *text) { Assign(text, text ? wcslen(text) : 0); }
    void Assign(const wchar_t *text, size_t length)
    {
        tqWipe(m_text);
        if (length)
            m_text.assign(text, length);
    }
    // The text of a BSTR (null reads as empty).
    void AssignBstr(BSTR text) { Assign(text, SysStringLen(text)); }
    // Copies `text` in and wipes it.
    void Take(std::wstring &text)
    {
        Assign(text.c_str(), text.size());
        tqWipe(text);
    }
    void Take(std::wstring &&text) { Take(text); }

    const wchar_t *c_str() const { return m_text.c_str(); }
    bool empty() const { return m_text.empty(); }
    size_t size() const { return m_text.size(); }

private:
    std::wstring m_text;
};

#endif
