// CCmdParser: the reader of "tqim:" command texts. It walks a cursor over a
// text it does not own (or over its own work copy, see ForwardSlashes).
//
// The text's characters with a meaning: "?" starts the first parameter, "&"
// a further one, "=" ends a parameter's name, "+" separates the users of a
// list and reads as a space in free text; "\" takes the next character as it
// stands; "%" and two hexadecimal digits stand for that UTF-16 code unit.
//
// Every reader stops at the text's end: a parameter name that ends the text
// has an empty value. Readers answer 0, or error 4 (bad or unexpected
// parameters).
#ifndef CMDPARSER_H
#define CMDPARSER_H

#include <windows.h>

#include <string>

class CAList;

// The readers' error: bad or unexpected parameters.
const int kBadParams = 4;

class CCmdParser {
public:
    explicit CCmdParser(const wchar_t *text = nullptr);
    virtual ~CCmdParser();
    CCmdParser(const CCmdParser &) = delete;
    CCmdParser &operator=(const CCmdParser &) = delete;

    void SetText(const wchar_t *text) { m_cursor = text ? text : L""; }
    const wchar_t *Cursor() const { return m_cursor; }
    bool AtEnd() const { return *m_cursor == 0; }

    // The token at the cursor: the text up to the first of "?", "=", "&",
    // "+" (a "?" that ends the text belongs to the token), with escaped
    // characters taken as they stand and "%" sequences decoded elsewhere (a
    // code unit 0 ends the token's text). Answers the number of characters
    // the token spans; the cursor stays.
    size_t ReadToken(std::wstring *token) const;
    // A token; a token "cn" followed by "=" goes on over up to two "=" (a
    // distinguished name such as cn=bob,o=acme).
    int ReadValue(std::wstring *value);
    // "?name=value", where of values joined by "+" the last one counts.
    int ReadFirstParam(const wchar_t *name, std::wstring *value);
    // "?name=a+b+c": every non-empty value appended to `list` as a new BSTR
    // (free them with FreeBstrList).
    int ReadUserList(const wchar_t *name, CAList *list);
    // "?name=" or "&name=" and the rest of the text as free text: the tokens
    // joined with one space for each delimiter between them.
    int ReadParam(const wchar_t *name, std::wstring *text);
    // Moves the cursor past `word` (at most to the end).
    void SkipWord(const wchar_t *word);
    // Continues on a copy of the rest of the text in which every "\" is "/"
    // (file paths then need no escapes).
    void ForwardSlashes();
    // Decodes the "%" sequences of `length` characters at `text`, appending
    // to `out`; false once a code unit 0 ended the text.
    static bool Unescape(const wchar_t *text, size_t length, std::wstring *out);

private:
    int ReadName(const wchar_t *name);

    const wchar_t *m_cursor;
    wchar_t *m_work;
};

// Empties a list of BSTRs and frees them.
void FreeBstrList(CAList *list);

#endif
