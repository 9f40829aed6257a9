// The twelve emoticons: their text forms and the scan that finds those forms
// in a text. Typed and received text forms are shown as pictures; pictures
// go back to their short forms before a message leaves.
//
// Every form begins with one space, which belongs to the form. Matching is
// case-sensitive. Positions are character indexes into a text of `end`
// characters; characters at `end` and after do not exist for the scan, so a
// form is never matched across the end the caller gives (the scan of a
// text from its end cuts the text at each candidate it tested).
//
// Portable: the native fuzz tree builds it too.
#ifndef EMOTICONS_H
#define EMOTICONS_H

#include <stddef.h>

#include <string>
#include <vector>

enum { kEmoticonCount = 12 };

// The short form of emoticon `index` (wide and 8-bit); null for an index
// outside the table.
const wchar_t *EmoticonShortText(int index);
const char *EmoticonShortText8(int index);

// Searches backwards from `before` (exclusive; the text's end when negative
// or past it) to the text's start for the first ':' or ';'. A ';' gives its
// own position; a ':' gives the position of an 'O' just before it, else its
// own. -1 when neither is there.
int FindEmoticonText(const wchar_t *text, int end, int before);

// Tests the text at a position that FindEmoticonText gave: the index of the
// emoticon whose form stands there, or -1. On a match *start is the
// position of the form's first character after its space and *length the
// length of the whole form with its space: the emoticon's characters in the
// text are the *length - 1 from *start. Short forms are tried before long
// forms, lower indexes first.
int MatchEmoticon(const wchar_t *text, int end, int position, int *start, int *length);

// One form found by ScanEmoticons.
struct EmoticonHit {
    int index;
    int start;  // the first character after the form's space
    int length; // the form's length with its space
};
// Every form in text[from, end), found from the end towards `from` as the
// pictures are put in (each candidate tested once, the text cut at it before
// the search goes on), last first. A form may begin with its space at
// from - 1.
std::vector<EmoticonHit> ScanEmoticons(const wchar_t *text, int end, int from);

// At most this many forms of one message become pictures. A picture costs a
// rich-edit control far more than text, and each one more the more pictures
// its paragraph already holds, so a message of thousands of forms would
// block its window for minutes; the forms after these stay text.
enum { kMaxMessagePictures = 64 };
// The forms of one message that become pictures: those of ScanEmoticons
// (last first), kept to the first kMaxMessagePictures in text order.
std::vector<EmoticonHit> ScanMessageEmoticons(const wchar_t *text, int end, int from);

// The positions one message's text takes in a rich-edit transcript where
// every form that becomes a picture (ScanMessageEmoticons) counts as one
// position: its length less (form length - 1) for each such form.
int EmoticonDisplayLength(const wchar_t *text, int length);

// 8-bit RTF with each picture group ("{\pict" to the brace that closes it)
// replaced by the short form of emoticon indexes[k] for the k-th group
// (nothing for a missing or invalid index). A group left open runs to the
// end of the text. Escaped braces and backslashes do not count.
std::string ReplacePictureGroups(const char *rtf, size_t length, const std::vector<int> &indexes);

#endif
