// vCard text: the writer's cards and the reader (see vcard.h).
#include "vcard.h"

#include <ctype.h>
#include <string.h>

// The N line is written even when both names are empty, as "N:;;", while the other properties are
// skipped when empty. The last append ends the card with the empty line by which NextVCardBlock
// finds its end.
void AppendVCard(std::wstring &text, const VCardFields &f)
{
    text += L"BEGIN:VCARD\nVERSION:2.1\n";
    if (!f.fullName.empty())
        text += L"FN:" + f.fullName + L"\n";
    text += L"N:" + f.lastName + L";" + f.firstName + L";\n";
    if (!f.firstName.empty())
        text += L"G:" + f.firstName + L"\n";
    if (!f.lastName.empty())
        text += L"F:" + f.lastName + L"\n";
    if (!f.email.empty())
        text += L"EMAIL;INTERNET:" + f.email + L"\n";
    if (!f.department.empty())
        text += L"ORG:;" + f.department + L"\n";
    if (!f.title.empty())
        text += L"TITLE:" + f.title + L"\n";
    text += L"END:VCARD\n\n";
}

// Cuts the text in place, so the buffer must be writable. With "A\n\nB" the second line feed
// becomes the zero byte: `text` now reads "A\n" and *rest points at "B", ready for the next call.
bool NextVCardBlock(char *text, char **rest)
{
    if (!text)
        return false;
    for (char *p = strchr(text, '\n'); p; p = strchr(p, '\n')) {
        // Is the line after this line feed empty of printable bytes?
        char *q = p + 1;
        // Skips control bytes and bytes above 0x7F, so a line holding just "\r" counts as empty
        // and CRLF text splits too. A blank is 0x20 and makes the line non-empty. The cast matters
        // because char may be signed.
        while (*q && *q != '\n' && !(static_cast<unsigned char>(*q) >= 0x20 && static_cast<unsigned char>(*q) <= 0x7F))
            ++q;
        if (*q == '\n') {
            *q = 0;
            if (rest)
                *rest = q + 1;
            return true;
        }
        if (!*q)
            return false;
        // A printable byte: the line is not empty; go on at its end.
        p = q;
    }
    return false;
}

// The name is compared as a prefix, so "EMAIL" finds "EMAIL;INTERNET:ann" and the value is "ann".
// The first matching line decides, even if its value is empty.
bool GetVCardValue(const char *card, const char *name, std::string *value)
{
    value->clear();
    if (!card || !name)
        return true;
    size_t nameLength = strlen(name);
    // At most the first 78 characters of the name take part in the comparison.
    if (nameLength > 78)
        nameLength = 78;
    for (const char *line = card; *line;) {
        while (*line == '\t' || *line == '\n' || *line == ' ')
            ++line;
        if (!*line)
            break;
        size_t left = strnlen(line, nameLength);
        bool match = true;
        for (size_t i = 0; i < left && match; ++i)
            match = tolower(static_cast<unsigned char>(line[i])) == tolower(static_cast<unsigned char>(name[i]));
        const char *end = strchr(line, '\n');
        if (!end)
            end = line + strlen(line);
        if (!match) {
            line = *end ? end + 1 : end;
            continue;
        }
        const char *colon = static_cast<const char *>(memchr(line, ':', static_cast<size_t>(end - line)));
        if (!colon)
            return true;
        const char *start = colon;
        // Leading empty components are dropped with the separators: "ORG:;Sales" gives "Sales",
        // and "N:;;" gives an empty value.
        while (start < end && (*start == ':' || *start == ';'))
            ++start;
        const char *stop = start;
        // Stopping at a carriage return keeps it out of the value when lines end in CRLF.
        while (stop < end && *stop != '\r')
            ++stop;
        // A value of 1024 bytes passes and one of 1025 fails, with *value left empty by the clear
        // at the top.
        if (static_cast<size_t>(stop - start) > kMaxVCardValue)
            return false;
        value->assign(start, stop);
        return true;
    }
    return true;
}

// An empty display name moves the search on to the next property. An N value keeps its inner
// separators, so "N:Last;First;" is shown as "Last;First;". On failure *userId may already be
// filled.
bool ParseVCard(const char *card, std::string *userId, std::string *displayName)
{
    if (!GetVCardValue(card, "EMAIL", userId))
        return false;
    for (const char *name : {"FN", "N", "G", "F"}) {
        if (!GetVCardValue(card, name, displayName))
            return false;
        if (!displayName->empty())
            return true;
    }
    *displayName = *userId;
    return true;
}
