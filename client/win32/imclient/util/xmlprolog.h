// The check that keeps document type declarations (and with them entity
// expansion and external fetches) away from the XML parser: the text before
// the first element may hold only white space, the XML declaration,
// processing instructions and comments.
#ifndef XMLPROLOG_H
#define XMLPROLOG_H

#include <stddef.h>

// A text as the parser would get it from a string.
bool XmlPrologIsPlain(const wchar_t *text, size_t length);
// The bytes of a file: UTF-16 (little or big endian, with or without a byte
// order mark) or an 8-bit encoding such as UTF-8. Anything else (UTF-32,
// EBCDIC) is refused, since its prolog cannot be read.
bool XmlBytesPrologIsPlain(const unsigned char *bytes, size_t size);

#endif
