// Text conversion, comparison, number texts, language and lead-byte rules.
#ifndef RKTEXT_H
#define RKTEXT_H

#include "tqenv2.h"

uint32_t UTF8CharCount(const char *text);
uint32_t UnicodeUTF8Size(const TQWCHAR *text);
uint32_t UnicodeLength(const TQWCHAR *text);
// The text as the lenient decoder reads it, written back as plain UTF-8:
// over-long forms and stray bytes become the characters they decode to (a
// "." or "/" among them), so that checks on the bytes see what a reader
// will. `out` holds strlen(text) + 1 bytes (never more is written) and may
// be `text` itself.
void RkUtf8Plain(const char *text, char *out);
int UTF8CompareNoCase(const char *a, const char *b, uint16_t limit);
// ASCII letters without case, every other byte exactly (protocol words,
// header names, device names).
char RkAsciiLower(char c);
bool RkAsciiEqualNoCase(const char *a, const char *b);
bool RkAsciiStartsNoCase(const char *text, const char *prefix);

// Radix kinds of the number texts.
enum { RK_RADIX_DEC = 10, RK_RADIX_HEX = 16, RK_RADIX_HEX0X = 17, RK_RADIX_ALPHA = 26, RK_RADIX_PRINT = 95 };
#define RK_ERR_RADIX 0xAA01
#define RK_ERR_MINDIGITS 0xAA02
TQRESULT RkTextToNumber(uint32_t *out, const char *text, uint16_t radix, uint16_t count);
TQRESULT RkTextToShort(uint16_t *out, const char *text, uint16_t radix, uint16_t count);
// A whole decimal text that fits 16 bits (as the protocol's status codes
// are sent); false, with *out unchanged, for null, empty, trailing bytes or
// a larger number.
bool RkDecimalToShort(const char *text, uint16_t *out);
TQRESULT RkNumberToText(uint32_t value, char *buffer, uint16_t radix, uint16_t minDigits);
TQRESULT RkShortToText(uint16_t value, char *buffer, uint16_t radix, uint16_t minDigits);

// Language codes of the engine's text handling.
uint16_t RkGetLanguageCode(void);
// The mapping behind RkGetLanguageCode, from Windows language ids.
uint16_t RkLanguageCodeFromIds(uint16_t systemLangId, uint16_t userLangId);
int RkIsLeadByte(unsigned char byte, uint16_t language);
const char *RkNextChar(const char *pos, uint16_t language);
const char *RkLastCharStart(const char *start, const char *end, uint16_t language);

#endif
