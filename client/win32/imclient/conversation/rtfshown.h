// What a transcript shows of one received message. A rich-edit control lays
// out a paragraph in time that grows with the square of its length, and a
// message of tens of thousands of paragraphs takes seconds to stream in
// however short they are: a message from a peer shows at most
// kShownMessageLimits of its text, the beginning of it, cut at a token and
// closed as a whole document. The transcript says that it was shortened; the
// conversation's record (and with it the history and a saved conversation)
// keeps the whole text, which RtfVisibleText reads without a control.
//
// Works on RTF as the cleaner leaves it (rtfreceived.h): any length and
// content, never reading outside the text.
#ifndef RTFSHOWN_H
#define RTFSHOWN_H

#include <stddef.h>

#include <string>

struct ShownRtfLimits {
    size_t characters; // visible characters of the whole message
    size_t paragraphs; // paragraph marks
    size_t line;       // characters of one paragraph
};

// A message shows at most this much: about a screen of text.
extern const ShownRtfLimits kShownMessageLimits;

struct ShownRtf {
    bool shortened = false;
    // What the control reads: the message unchanged when it fits, else its
    // beginning with a closing paragraph mark and the groups left open
    // closed.
    std::string rtf;
    // The visible characters of the whole message.
    size_t characters = 0;
    // Of them, the ones left out.
    size_t hidden = 0;
};

ShownRtf BoundShownRtf(const char *rtf, size_t length, const ShownRtfLimits &limits = kShownMessageLimits);

// The text a control would show of the RTF: destinations (font and colour
// tables, style sheets, "\*" groups) left out, "\'hh" and text bytes in the
// system's ANSI code page, "\uN" with its fallback skipped, a paragraph mark
// a CR, a tab a tab; trailing line ends dropped.
std::wstring RtfVisibleText(const char *rtf, size_t length);

#endif
