// The registrar: script reader, then the two walks over the keys read.
#include "tqatlreg.h"

#include <cwctype>

namespace {

// Malformed syntax, an unknown %NAME% and bytes that are not valid UTF-8 all end in this one code,
// and all are found before Walker makes its first call.
const HRESULT kBadScript = HRESULT_FROM_WIN32(ERROR_BAD_FORMAT);

// type decides which of text and number counts. name stays empty for a key's default value, which
// Walker addresses with a null name instead.
struct RegValue {
    std::wstring name;
    DWORD type = REG_SZ;
    std::wstring text;
    DWORD number = 0;
};

enum class KeyFlag { Plain, NoRemove, ForceRemove };

struct RegKey {
    KeyFlag flag = KeyFlag::Plain;
    std::wstring name;
    bool hasDefault = false;
    RegValue def;
    std::vector<RegValue> values;
    std::vector<RegKey> keys;
};

struct RegRoot {
    HKEY hive;
    std::vector<RegKey> keys;
};

bool SameWord(const std::wstring &a, const wchar_t *b)
{
    return _wcsicmp(a.c_str(), b) == 0;
}

// Recursive reader that turns the script text into a tree: ReadScript takes the root keys,
// ReadKeys calls itself for each nested brace pair, and Next feeds both with tokens, one of which
// can be pushed back. It keeps references to the text and the replacement list, so both must
// outlive it.
class Reader {
public:
    Reader(const std::wstring &text, const std::vector<std::pair<std::wstring, std::wstring>> &repl)
        : m_text(text), m_repl(repl)
    {
    }

    HRESULT ReadScript(std::vector<RegRoot> &roots)
    {
        for (;;) {
            Token t;
            HRESULT hr = Next(t);
            if (FAILED(hr))
                return hr;
            // The end is accepted only between root blocks. Anywhere deeper an End token fits
            // nothing that is expected, so a missing closing brace is an error.
            if (t.kind == Token::End)
                return S_OK;
            RegRoot root;
            if (t.kind != Token::Word || !Hive(t.text, &root.hive))
                return kBadScript;
            if (FAILED(hr = Expect(Token::Open)) || FAILED(hr = ReadKeys(root.keys, false)))
                return hr;
            roots.push_back(std::move(root));
        }
    }

private:
    struct Token {
        enum Kind { End, Word, Quoted, Open, Close, Equals } kind = End;
        std::wstring text;
    };

    static bool Hive(const std::wstring &w, HKEY *out)
    {
        static const struct {
            const wchar_t *a, *b;
            HKEY hive;
        } hives[] = {{L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                     {L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                     {L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER}};
        for (const auto &h : hives)
            if (SameWord(w, h.a) || SameWord(w, h.b)) {
                *out = h.hive;
                return true;
            }
        return false;
    }

    HRESULT Next(Token &t)
    {
        if (m_pushed) {
            // The token was expanded when it was first read. Handing it out as stored keeps a
            // percent sign made from %% from being taken for the start of a name.
            t = m_back;
            m_pushed = false;
            return S_OK;
        }
        t = Token();
        while (m_pos < m_text.size() && iswspace(m_text[m_pos]))
            ++m_pos;
        if (m_pos >= m_text.size())
            return S_OK;
        wchar_t c = m_text[m_pos];
        if (c == L'{' || c == L'}' || c == L'=') {
            ++m_pos;
            t.kind = c == L'{' ? Token::Open : c == L'}' ? Token::Close : Token::Equals;
            return S_OK;
        }
        std::wstring raw;
        if (c == L'\'') {
            // Inside quotes braces, equals signs and spaces are plain characters, and a quote ends
            // the text unless another follows at once: 'it''s' gives it's. Running out of script
            // before the closing quote is an error.
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size())
                    return kBadScript;
                wchar_t q = m_text[m_pos++];
                if (q == L'\'') {
                    if (m_pos < m_text.size() && m_text[m_pos] == L'\'') {
                        raw += L'\'';
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                raw += q;
            }
            t.kind = Token::Quoted;
        } else {
            while (m_pos < m_text.size() && !iswspace(m_text[m_pos]) && !wcschr(L"{}='", m_text[m_pos]))
                raw += m_text[m_pos++];
            t.kind = Token::Word;
        }
        // Expansion comes after the token has been cut out, so a replacement with spaces, braces
        // or quotes in it, such as a path, stays within one token and needs no escaping.
        return Replace(raw, t.text);
    }

    void Push(const Token &t)
    {
        m_back = t;
        m_pushed = true;
    }

    HRESULT Replace(const std::wstring &in, std::wstring &out)
    {
        for (size_t i = 0; i < in.size(); ++i) {
            if (in[i] != L'%') {
                out += in[i];
                continue;
            }
            // For a%M%b with M replaced by xy, i is 1 and end is 3, so the name is M; setting i to
            // end lets the loop go on at b and the result is axyb. The inserted text is not
            // searched for names again.
            size_t end = in.find(L'%', i + 1);
            if (end == std::wstring::npos)
                return kBadScript;
            std::wstring name = in.substr(i + 1, end - i - 1);
            i = end;
            if (name.empty()) {
                out += L'%';
                continue;
            }
            bool found = false;
            for (const auto &r : m_repl)
                if (SameWord(r.first, name.c_str())) {
                    out += r.second;
                    found = true;
                    break;
                }
            if (!found)
                return kBadScript;
        }
        return S_OK;
    }

    HRESULT Expect(Token::Kind kind)
    {
        Token t;
        HRESULT hr = Next(t);
        if (FAILED(hr))
            return hr;
        return t.kind == kind ? S_OK : kBadScript;
    }

    HRESULT ReadName(std::wstring &name)
    {
        Token t;
        HRESULT hr = Next(t);
        if (FAILED(hr))
            return hr;
        // To the registry an empty key name means the parent itself and an empty value name the
        // default value, so neither may come out of a script, for instance through a replacement
        // that is empty.
        if ((t.kind != Token::Word && t.kind != Token::Quoted) || t.text.empty())
            return kBadScript;
        name = t.text;
        return S_OK;
    }

    // After '=': s 'text' or d 'number'.
    HRESULT ReadValue(RegValue &v)
    {
        Token type, data;
        HRESULT hr = Next(type);
        if (FAILED(hr) || FAILED(hr = Next(data)))
            return hr;
        if (type.kind != Token::Word || (data.kind != Token::Quoted && data.kind != Token::Word))
            return kBadScript;
        if (SameWord(type.text, L"s")) {
            v.type = REG_SZ;
            v.text = data.text;
            return S_OK;
        }
        if (SameWord(type.text, L"d")) {
            // Decimal, or hexadecimal after 0x; a leading zero is no octal.
            const wchar_t *digits = data.text.c_str();
            bool hex = digits[0] == L'0' && (digits[1] == L'x' || digits[1] == L'X');
            wchar_t *end = nullptr;
            v.type = REG_DWORD;
            // 0x1F is read in base 16 as 31 and 010 in base 10 as 10. end has to reach the
            // terminator, so 12a is refused, and the empty text needs its own test because there
            // end also stands on a terminator.
            v.number = wcstoul(digits, &end, hex ? 16 : 10);
            return (!data.text.empty() && end && *end == 0) ? S_OK : kBadScript;
        }
        return kBadScript;
    }

    // Keys (and named values when inside a key) up to the closing brace.
    HRESULT ReadKeys(std::vector<RegKey> &keys, bool inKey, std::vector<RegValue> *values = nullptr)
    {
        for (;;) {
            Token t;
            HRESULT hr = Next(t);
            if (FAILED(hr))
                return hr;
            if (t.kind == Token::Close)
                return S_OK;
            if (t.kind != Token::Word && t.kind != Token::Quoted)
                return kBadScript;
            // A quoted 'val' is a key of that name, and so is a bare val directly below a root
            // key, where inKey is false and values is null.
            if (inKey && t.kind == Token::Word && SameWord(t.text, L"val")) {
                RegValue v;
                if (FAILED(hr = ReadName(v.name)) || FAILED(hr = Expect(Token::Equals)) || FAILED(hr = ReadValue(v)))
                    return hr;
                values->push_back(std::move(v));
                continue;
            }
            RegKey k;
            // Only the bare words are flags; a key that is really called NoRemove has to be
            // quoted.
            if (t.kind == Token::Word && SameWord(t.text, L"NoRemove")) {
                k.flag = KeyFlag::NoRemove;
            } else if (t.kind == Token::Word && SameWord(t.text, L"ForceRemove")) {
                k.flag = KeyFlag::ForceRemove;
            }
            if (k.flag != KeyFlag::Plain) {
                if (FAILED(hr = ReadName(k.name)))
                    return hr;
            } else {
                if (t.text.empty())
                    return kBadScript;
                k.name = t.text;
            }
            Token after;
            if (FAILED(hr = Next(after)))
                return hr;
            if (after.kind == Token::Equals) {
                k.hasDefault = true;
                if (FAILED(hr = ReadValue(k.def)) || FAILED(hr = Next(after)))
                    return hr;
            }
            if (after.kind == Token::Open) {
                if (FAILED(hr = ReadKeys(k.keys, true, &k.values)))
                    return hr;
            } else {
                // The token that ends this key belongs to what follows: a sibling key, a val or
                // the closing brace. In A = s 'x' B the word B is read here, pushed back and
                // becomes the next key.
                Push(after);
            }
            keys.push_back(std::move(k));
        }
    }

    const std::wstring &m_text;
    const std::vector<std::pair<std::wstring, std::wstring>> &m_repl;
    size_t m_pos = 0;
    Token m_back;
    bool m_pushed = false;
};

// Applies one key of the tree and, by recursion, its subtree. Both walks stop at the first failure
// and return it; what was done up to then stays as it is.
class Walker {
public:
    explicit Walker(CComRegistryOps &ops) : m_ops(ops) {}

    HRESULT Register(HKEY parent, const RegKey &k)
    {
        LONG r;
        if (k.flag == KeyFlag::ForceRemove) {
            // A key that is not there yet is the normal case of a first registration. Deleting
            // comes before CreateKey, so the key starts without old values.
            r = m_ops.DeleteTree(parent, k.name.c_str());
            if (r != ERROR_SUCCESS && r != ERROR_FILE_NOT_FOUND)
                return HRESULT_FROM_WIN32(r);
        }
        HKEY key;
        if ((r = m_ops.CreateKey(parent, k.name.c_str(), &key)) != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(r);
        HRESULT hr = k.hasDefault ? Write(key, nullptr, k.def) : S_OK;
        for (size_t i = 0; SUCCEEDED(hr) && i < k.values.size(); ++i)
            hr = Write(key, k.values[i].name.c_str(), k.values[i]);
        for (size_t i = 0; SUCCEEDED(hr) && i < k.keys.size(); ++i)
            hr = Register(key, k.keys[i]);
        // The loops end at the first failed hr instead of returning, so the handle is closed on
        // that path too.
        m_ops.CloseKey(key);
        return hr;
    }

    HRESULT Unregister(HKEY parent, const RegKey &k)
    {
        LONG r;
        if (k.flag == KeyFlag::ForceRemove) {
            r = m_ops.DeleteTree(parent, k.name.c_str());
            return (r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND) ? S_OK : HRESULT_FROM_WIN32(r);
        }
        HKEY key;
        r = m_ops.OpenKey(parent, k.name.c_str(), &key);
        if (r == ERROR_FILE_NOT_FOUND)
            return S_OK;
        if (r != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(r);
        HRESULT hr = S_OK;
        // Subkeys go first: the key can be empty only when they are gone, and DeleteKey does not
        // remove a key that still has subkeys.
        for (size_t i = 0; SUCCEEDED(hr) && i < k.keys.size(); ++i)
            hr = Unregister(key, k.keys[i]);
        bool empty = false;
        if (SUCCEEDED(hr) && k.flag == KeyFlag::Plain) {
            if (k.hasDefault)
                hr = Remove(key, nullptr);
            for (size_t i = 0; SUCCEEDED(hr) && i < k.values.size(); ++i)
                hr = Remove(key, k.values[i].name.c_str());
            if (SUCCEEDED(hr) && (r = m_ops.IsEmpty(key, &empty)) != ERROR_SUCCESS)
                hr = HRESULT_FROM_WIN32(r);
        }
        // The handle is closed before the delete, since a registry key marked for deletion lingers
        // until its last handle is closed.
        m_ops.CloseKey(key);
        if (SUCCEEDED(hr) && empty && (r = m_ops.DeleteKey(parent, k.name.c_str())) != ERROR_SUCCESS)
            hr = HRESULT_FROM_WIN32(r);
        return hr;
    }

private:
    HRESULT Write(HKEY key, const wchar_t *name, const RegValue &v)
    {
        LONG r;
        // The size of a text is in bytes and counts the terminating nul: ab takes (2 + 1) * 2 = 6.
        if (v.type == REG_DWORD)
            r = m_ops.SetValue(key, name, REG_DWORD, reinterpret_cast<const BYTE *>(&v.number), sizeof(DWORD));
        else
            r = m_ops.SetValue(key, name, REG_SZ, reinterpret_cast<const BYTE *>(v.text.c_str()),
                               (DWORD)((v.text.size() + 1) * sizeof(wchar_t)));
        return HRESULT_FROM_WIN32(r);
    }

    HRESULT Remove(HKEY key, const wchar_t *name)
    {
        // A value that is already gone counts as removed, so a second run or one after a partial
        // registration does not fail on it.
        LONG r = m_ops.DeleteValue(key, name);
        return (r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND) ? S_OK : HRESULT_FROM_WIN32(r);
    }

    CComRegistryOps &m_ops;
};

} // namespace

LONG CComRegistryOps::CreateKey(HKEY parent, const wchar_t *name, HKEY *out)
{
    return RegCreateKeyExW(parent, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, out, nullptr);
}

LONG CComRegistryOps::OpenKey(HKEY parent, const wchar_t *name, HKEY *out)
{
    return RegOpenKeyExW(parent, name, 0, KEY_ALL_ACCESS, out);
}

LONG CComRegistryOps::SetValue(HKEY key, const wchar_t *name, DWORD type, const BYTE *data, DWORD size)
{
    return RegSetValueExW(key, name, 0, type, data, size);
}

LONG CComRegistryOps::DeleteValue(HKEY key, const wchar_t *name)
{
    return RegDeleteValueW(key, name);
}

LONG CComRegistryOps::DeleteTree(HKEY parent, const wchar_t *name)
{
    return RegDeleteTreeW(parent, name);
}

LONG CComRegistryOps::DeleteKey(HKEY parent, const wchar_t *name)
{
    return RegDeleteKeyW(parent, name);
}

LONG CComRegistryOps::IsEmpty(HKEY key, bool *empty)
{
    DWORD subkeys = 0, values = 0;
    LONG r = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                              nullptr, nullptr);
    *empty = r == ERROR_SUCCESS && subkeys == 0 && values == 0;
    return r;
}

void CComRegistryOps::CloseKey(HKEY key)
{
    RegCloseKey(key);
}

CComRegistryOps &CComRegistryOps::Default()
{
    static CComRegistryOps ops;
    return ops;
}

void CComRegistrar::AddReplacement(const wchar_t *name, const wchar_t *value)
{
    m_repl.emplace_back(name, value ? value : L"");
}

HRESULT CComRegistrar::RunScript(const wchar_t *text, BOOL doRegister)
{
    std::wstring script(text ? text : L"");
    std::vector<RegRoot> roots;
    // The tree owns copies of the names and texts, so it can outlive the temporary Reader. A null
    // or empty text gives no roots and ends in S_OK.
    HRESULT hr = Reader(script, m_repl).ReadScript(roots);
    if (FAILED(hr))
        return hr;
    Walker walk(*m_ops);
    for (const RegRoot &root : roots)
        for (const RegKey &k : root.keys) {
            hr = doRegister ? walk.Register(root.hive, k) : walk.Unregister(root.hive, k);
            if (FAILED(hr))
                return hr;
        }
    return S_OK;
}

HRESULT CComRegistrar::RunScript(const char *bytes, size_t size, BOOL doRegister)
{
    std::wstring text;
    if (size >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE) {
        // An odd last byte is dropped by the division: 9 bytes leave 7 after the mark, which make
        // 3 characters.
        text.assign(reinterpret_cast<const wchar_t *>(bytes + 2), (size - 2) / sizeof(wchar_t));
    } else {
        if (size >= 3 && memcmp(bytes, "\xEF\xBB\xBF", 3) == 0) {
            bytes += 3;
            size -= 3;
        }
        // The first call checks the bytes and counts the characters, the second one converts. An
        // empty script skips both, because MultiByteToWideChar treats a length of 0 as an error.
        int n = size ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes, (int)size, nullptr, 0) : 0;
        if (size && n <= 0)
            return kBadScript;
        text.resize(n);
        if (n)
            MultiByteToWideChar(CP_UTF8, 0, bytes, (int)size, &text[0], n);
    }
    // A script ends at its first nul (resource compilers may pad).
    text = text.c_str();
    return RunScript(text.c_str(), doRegister);
}

HRESULT CComRegistrar::RunResource(HMODULE module, UINT id, BOOL doRegister)
{
    // A resource need not end in a nul, so its size goes along. The three lookups share one error
    // code, whichever of them failed.
    HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), L"REGISTRY");
    HGLOBAL mem = res ? LoadResource(module, res) : nullptr;
    const char *bytes = mem ? static_cast<const char *>(LockResource(mem)) : nullptr;
    if (!bytes)
        return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
    return RunScript(bytes, SizeofResource(module, res), doRegister);
}
