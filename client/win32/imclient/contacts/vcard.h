// vCard 2.1 text as the contact lists write it for a drag and read it from
// a drop: the writer's card for one contact, and the reader's split into
// cards and its values. Portable: the reader works on the narrow text as
// it was dropped (the ANSI code page), so it is built natively for its
// fuzz target as well.
//
// Limits of the reader (outside input): a value longer than
// kMaxVCardValue bytes makes its card fail; the text as a whole is bounded
// by its caller (contactdnd.h).
#ifndef VCARD_H
#define VCARD_H

#include <stddef.h>

#include <string>

const size_t kMaxVCardValue = 1024;

// What a card says of one contact; empty texts are left out as the writer's
// table says.
struct VCardFields {
    std::wstring fullName, firstName, lastName, email, department, title;
};

// Appends one card: BEGIN, VERSION, FN, N, G, F, EMAIL;INTERNET, ORG, TITLE,
// END and an empty line, each line ending in a single line feed. Values go
// in as they are.
void AppendVCard(std::wstring &text, const VCardFields &fields);

// The next card of `text`: it ends at an empty line (a line feed, then a
// line with no byte from 0x20 to 0x7F, then a line feed); that line feed
// becomes a zero byte and *rest points after it. False when no empty line
// follows: text after the last one is no card.
bool NextVCardBlock(char *text, char **rest);

// The value of the first line of the card that starts (after tabs, line
// feeds and blanks) with the property's name, compared without regard to
// case: the text after the line's first ":" and any further ":" and ";",
// up to the line's end. Empty without such a line or without a ":". False
// when the value is longer than kMaxVCardValue.
bool GetVCardValue(const char *card, const char *name, std::string *value);

// The user id (EMAIL) and the display name (FN, else N, G, F, else the user
// id) of a card; false when a value is over the limit.
bool ParseVCard(const char *card, std::string *userId, std::string *displayName);

#endif
