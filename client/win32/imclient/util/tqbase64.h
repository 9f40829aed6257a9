// Base64 over byte strings (the standard alphabet, "=" padding).
#ifndef TQBASE64_H
#define TQBASE64_H

#include <stddef.h>

// Decodes a zero-terminated text into a new zero-terminated buffer (free
// with delete[]) and reports the bytes written. Blanks (tab, line feed, form
// feed, carriage return, space) are skipped; characters outside the
// alphabet are skipped up to three, the fourth ends the decoding; a pad
// ends the group it closes, and a pad after one character ends the
// decoding. A last group of two or three characters without padding is
// dropped. A null text, or no memory, answers null with length 0.
unsigned char *Base64Decode(const char *text, int *length);

// Encodes `length` bytes into a new zero-terminated text (free with
// delete[]), without line breaks; null when memory runs out.
char *Base64Encode(const unsigned char *bytes, size_t length);

#endif
