// The reader of "tqim:" command texts (see cmdparser.h).
#include "cmdparser.h"

#include <comdef.h>
#include <stdlib.h>
#include <wchar.h>
#include <wctype.h>

#include "util/tqalist.h"

namespace {

// Splits a command text into names and values at its delimiters. The public readers check the "?"
// or "&" before a parameter, let ReadName match the name, and collect values through ReadToken,
// which finds and decodes one token but leaves the cursor alone; its callers add the span it
// answers. All readers share that one cursor, so parameters must be read in the order in which
// they stand in the text. The backslash is in the delimiter set only so that ReadToken stops at
// escapes.
const wchar_t kDelimiters[] = L"?=&+\\";

// The "%" sequence's code unit: its two characters read as hexadecimal as
// far as they are hexadecimal digits, 0 when the first is not one.
int EscapedUnit(wchar_t high, wchar_t low)
{
    if (!iswxdigit(high))
        return 0;
    // A second character that is not a hexadecimal digit ends the number early: "%41" gives 0x41,
    // "%4G" gives 4.
    wchar_t digits[3] = {high, iswxdigit(low) ? low : L'\0', 0};
    return (int)wcstoul(digits, nullptr, 16);
}

} // namespace

CCmdParser::CCmdParser(const wchar_t *text) : m_cursor(text ? text : L""), m_work(nullptr) {}

CCmdParser::~CCmdParser()
{
    delete[] m_work;
}

bool CCmdParser::Unescape(const wchar_t *text, size_t length, std::wstring *out)
{
    for (size_t i = 0; i < length; ++i) {
        // A "%" without two characters after it inside `length` stands for itself, so "100%" stays
        // as it is.
        if (text[i] != L'%' || length - i < 3) {
            out->push_back(text[i]);
            continue;
        }
        int unit = EscapedUnit(text[i + 1], text[i + 2]);
        i += 2;
        if (unit == 0)
            return false;
        out->push_back((wchar_t)unit);
    }
    return true;
}

// The answer counts raw characters, not decoded ones: "a%20b" gives the token "a b" but spans 5.
// For "a\?b=" the first round adds "a?" and spans 3, the second adds "b", and the answer is 4.
size_t CCmdParser::ReadToken(std::wstring *token) const
{
    token->clear();
    // An escape joins what follows it to the token: walk escape by escape
    // (a long run of them must not nest calls).
    const wchar_t *part = m_cursor;
    size_t span = 0;
    bool open = true; // no code unit 0 has ended the text yet
    for (;;) {
        size_t length = wcscspn(part, kDelimiters);
        const wchar_t *d = part + length;
        // The tests run left to right, so d[2] is read only when d[1] is not the terminator.
        bool rest = *d == 0 || (*d == L'?' && d[1] == 0) || (*d == L'\\' && (d[1] == 0 || d[2] == 0));
        if (rest) {
            length = wcslen(part);
            if (open)
                Unescape(part, length, token);
            return span + length;
        }
        if (*d != L'\\') {
            if (open)
                Unescape(part, length, token);
            return span + length;
        }
        // After a code unit 0 the token stops growing, but the walk goes on, so the span still
        // covers the whole token.
        if (open && (open = Unescape(part, length, token)))
            token->push_back(d[1]);
        span += length + 2;
        part = d + 2;
    }
}

int CCmdParser::ReadValue(std::wstring *value)
{
    m_cursor += ReadToken(value);
    if (_wcsicmp(value->c_str(), L"cn"))
        return 0;
    std::wstring more;
    // For "cn=bob,o=acme" the rounds add "=bob,o" and "=acme". A third "=" is left at the cursor.
    for (int i = 0; i < 2 && *m_cursor == L'='; ++i) {
        ++m_cursor;
        m_cursor += ReadToken(&more);
        value->push_back(L'=');
        value->append(more);
    }
    return 0;
}

// At a parameter's name: the name must be the expected one and be followed
// by "=" or the end of the text.
int CCmdParser::ReadName(const wchar_t *name)
{
    std::wstring token;
    size_t span = ReadToken(&token);
    if (_wcsicmp(token.c_str(), name))
        return kBadParams;
    m_cursor += span;
    if (*m_cursor == L'=') {
        ++m_cursor;
        return 0;
    }
    // "?username" at the end of the text is accepted as a parameter with an empty value;
    // "?username&" is an error.
    return AtEnd() ? 0 : kBadParams;
}

int CCmdParser::ReadFirstParam(const wchar_t *name, std::wstring *value)
{
    value->clear();
    if (*m_cursor != L'?')
        return kBadParams;
    ++m_cursor;
    if (int rc = ReadName(name))
        return rc;
    if (AtEnd())
        return 0;
    ReadValue(value);
    // Each round overwrites `value`, so "a+b" gives "b". A "+" that ends the text is not followed,
    // as it would replace the value with an empty one.
    while (m_cursor[0] == L'+' && m_cursor[1]) {
        ++m_cursor;
        ReadValue(value);
    }
    return 0;
}

int CCmdParser::ReadUserList(const wchar_t *name, CAList *list)
{
    if (*m_cursor != L'?')
        return kBadParams;
    ++m_cursor;
    if (int rc = ReadName(name))
        return rc;
    std::wstring value;
    while (!AtEnd()) {
        ReadValue(&value);
        if (!value.empty()) {
            BSTR item = SysAllocStringLen(value.data(), (UINT)value.size());
            if (!item)
                _com_issue_error(E_OUTOFMEMORY);
            if (list->AddTail(item) < 0) {
                // The list did not take the string, so it is freed here before the exception.
                // Strings appended earlier stay in the list for the caller to free.
                SysFreeString(item);
                _com_issue_error(E_OUTOFMEMORY);
            }
        }
        if (*m_cursor != L'+')
            break;
        ++m_cursor;
    }
    return 0;
}

int CCmdParser::ReadParam(const wchar_t *name, std::wstring *text)
{
    text->clear();
    if (*m_cursor != L'?' && *m_cursor != L'&')
        return kBadParams;
    ++m_cursor;
    if (int rc = ReadName(name))
        return rc;
    std::wstring token;
    for (;;) {
        m_cursor += ReadToken(&token);
        text->append(token);
        if (AtEnd())
            return 0;
        // Whichever delimiter ended the token is dropped for a space: "big+red&car" gives "big red
        // car".
        text->push_back(L' ');
        ++m_cursor;
    }
}

// Counts characters and does not compare them; the caller has already matched the word.
void CCmdParser::SkipWord(const wchar_t *word)
{
    for (size_t n = wcslen(word); n && *m_cursor; --n)
        ++m_cursor;
}

void CCmdParser::ForwardSlashes()
{
    size_t length = wcslen(m_cursor);
    wchar_t *work = new wchar_t[length + 1];
    for (size_t i = 0; i <= length; ++i)
        work[i] = m_cursor[i] == L'\\' ? L'/' : m_cursor[i];
    // The old copy goes only after the new one is filled, because on a second call the cursor
    // points into the old copy.
    delete[] m_work;
    m_work = work;
    m_cursor = work;
}

void FreeBstrList(CAList *list)
{
    // The loop ends at the first null, so the list must not hold null items; ReadUserList does not
    // add any.
    while (void *item = list->RemoveHead())
        SysFreeString(static_cast<BSTR>(item));
}
