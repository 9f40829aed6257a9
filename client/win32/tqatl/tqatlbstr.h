// BSTR holder. A null BSTR reads as the empty text. Constructors that copy a
// text raise the COM error exception with E_OUTOFMEMORY when the copy cannot
// be made; the other members report failure in their result.
#ifndef TQATLBSTR_H
#define TQATLBSTR_H

#include <comdef.h>
#include <oleauto.h>

#include <memory>

class CComBSTR {
public:
    CComBSTR() : m_str(nullptr) {}
    CComBSTR(const wchar_t *text) : m_str(Dup(text, text ? (UINT)wcslen(text) : 0, text != nullptr)) {}
    CComBSTR(UINT len, const wchar_t *text) : m_str(Dup(text, len, true)) {}
    CComBSTR(const CComBSTR &o) : m_str(Dup(o.m_str, o.Length(), o.m_str != nullptr)) {}
    CComBSTR(CComBSTR &&o) noexcept : m_str(o.m_str) { o.m_str = nullptr; }
    ~CComBSTR() { SysFreeString(m_str); }

    CComBSTR &operator=(const CComBSTR &o)
    {
        if (this != std::addressof(o))
            Attach(Dup(o.m_str, o.Length(), o.m_str != nullptr));
        return *this;
    }
    CComBSTR &operator=(CComBSTR &&o) noexcept
    {
        if (this != std::addressof(o)) {
            SysFreeString(m_str);
            m_str = o.m_str;
            o.m_str = nullptr;
        }
        return *this;
    }
    CComBSTR &operator=(const wchar_t *text)
    {
        Attach(Dup(text, text ? (UINT)wcslen(text) : 0, text != nullptr));
        return *this;
    }

    operator BSTR() const { return m_str; }
    // For out parameters: frees what is held first.
    BSTR *operator&()
    {
        Empty();
        return &m_str;
    }
    UINT Length() const { return SysStringLen(m_str); }
    bool operator==(const wchar_t *text) const { return wcscmp(m_str ? m_str : L"", text ? text : L"") == 0; }
    bool operator!=(const wchar_t *text) const { return !(*this == text); }

    void Empty()
    {
        SysFreeString(m_str);
        m_str = nullptr;
    }
    void Attach(BSTR s)
    {
        if (s != m_str) {
            SysFreeString(m_str);
            m_str = s;
        }
    }
    BSTR Detach()
    {
        BSTR s = m_str;
        m_str = nullptr;
        return s;
    }
    // A new copy the caller frees; null when the holder is null or memory runs out.
    BSTR Copy() const { return m_str ? SysAllocStringLen(m_str, SysStringLen(m_str)) : nullptr; }
    HRESULT CopyTo(BSTR *out) const
    {
        if (!out)
            return E_POINTER;
        *out = Copy();
        return (*out || !m_str) ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT Append(const wchar_t *text, UINT len)
    {
        if (!len)
            return S_OK;
        UINT have = Length();
        BSTR s = SysAllocStringLen(nullptr, have + len);
        if (!s)
            return E_OUTOFMEMORY;
        if (have)
            memcpy(s, m_str, have * sizeof(wchar_t));
        memcpy(s + have, text, len * sizeof(wchar_t));
        Attach(s);
        return S_OK;
    }
    HRESULT Append(const wchar_t *text) { return text ? Append(text, (UINT)wcslen(text)) : S_OK; }

    BSTR m_str;

private:
    static BSTR Dup(const wchar_t *text, UINT len, bool wanted)
    {
        if (!wanted)
            return nullptr;
        BSTR s = SysAllocStringLen(text, len);
        if (!s)
            _com_issue_error(E_OUTOFMEMORY);
        return s;
    }
};

#endif
