// A line of the reader's own in front of a received document, in the same
// RTF: a transcript puts a message's header line and the message in with one
// stream, where a line inserted by itself costs a rich-edit control several
// calls of about the price of the whole stream.
//
// The lead's face and colours are appended to the document's font and colour
// tables (or to tables added for them) under numbers that no word of the
// document uses, and the lead goes in right after the document's head as a
// group of its own: the document's text starts in the character format it
// started in before, and its first paragraph follows the lead's as a
// paragraph typed after the line would (a reader that keeps paragraph words
// within their group gives it the document's own).
//
// Works on RTF as the cleaner leaves it (rtfreceived.h): any length and
// content, never reading outside the text. Portable: the native fuzz tree
// builds it too.
#ifndef RTFLEAD_H
#define RTFLEAD_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct RtfLeadRun {
    std::wstring text; // no control characters, no surrogates
    uint32_t color;    // 0x00BBGGRR
};

struct RtfLead {
    // Paragraph words of the lead ("\li100\sb100..."), written as they
    // stand.
    std::string paragraph;
    std::wstring face; // no ';', '{', '}', '\', no control characters
    int halfPoints = 20;
    // In order; the paragraph ends in the last run's format.
    std::vector<RtfLeadRun> runs;
};

// `rtf` with the lead as its first paragraph, or an empty text when the
// lead cannot go in for sure: the document does not open as RTF, something
// other than document words (\ansi, \deff0 ...), its tables and ignorable
// groups stands before its text, a colour is referred to that its table
// lacks, a font number would pass 32767, or the lead's face or text is not
// of the kind above.
std::string PrependRtfLead(const char *rtf, size_t length, const RtfLead &lead);

// The characters the lead puts into a control: its runs and the paragraph
// mark.
size_t RtfLeadLength(const RtfLead &lead);

#endif
