// Base64 with the standard alphabet and "=" padding.
#ifndef RKBASE64_H
#define RKBASE64_H

#include <stdint.h>

// 4 characters per 3 bytes, the last group padded, then a zero byte; the
// output holds b64_encoded_size(count) + 1 bytes. Returns the characters.
uint32_t b64_encode(const unsigned char *bytes, uint32_t count, char *text);
// Decodes whole groups of 4 characters into 3 bytes each ("=" and any
// character outside the alphabet count as 0); the output holds
// (count / 4) * 3 bytes. Returns the bytes written.
uint32_t b64_decode(const char *text, uint32_t count, unsigned char *bytes);
uint32_t b64_encoded_size(uint32_t count);

#endif
