// Small text functions of the client: splitting at a marker found without
// regard to case, case conversion in place, a bounded case-insensitive
// prefix comparison and removing forbidden characters from an edit control.
#ifndef TQSTRUTIL_H
#define TQSTRUTIL_H

#include <windows.h>

#include <string>

#include "tqatlbstr.h"

// Flags of SplitAt and FindToken: which part keeps the marker.
enum {
    TQ_SPLIT_LEFT_MARKER = 1,
    TQ_SPLIT_RIGHT_MARKER = 2,
};

// Splits `text` at `pos` (a position inside it, or null) around a marker of
// `markerLen` characters. The left part runs up to the marker, the right
// part from its end; the flags add the marker to either. A null position
// empties the given outputs and answers 0, else 1. Outputs may be null.
int SplitAt(const wchar_t *pos, const wchar_t *text, int markerLen, CComBSTR *left, CComBSTR *right,
            int flags);
// SplitAt at the first occurrence of `marker`, found without regard to case;
// the parts keep the text's own case. An absent or empty text answers 0 and
// leaves the outputs alone; a marker that is not there empties them.
int FindToken(const wchar_t *text, const wchar_t *marker, CComBSTR *left, CComBSTR *right, int flags);

void LowerCaseInPlace(wchar_t *text);
void UpperCaseInPlace(wchar_t *text);

// Compares the first characters of both texts, as many as the shorter has
// and at most 78, without regard to case: a prefix of the other compares
// equal.
int ComparePrefixNoCase(const wchar_t *a, const wchar_t *b);

// Removes every character of `set` from the edit control's text; when that
// changed the text, the former selection positions are set again.
void StripCharsFromEdit(HWND edit, const wchar_t *set);

// Overwrites the text's characters, then empties it.
void WipeText(std::wstring &text);

#endif
