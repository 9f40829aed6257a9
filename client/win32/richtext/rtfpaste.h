// Rich text from the clipboard, as the compose area pastes it: another
// program's RTF is outside input as a peer's is, so it reaches the control
// only cleaned (CleanReceivedRtf), and the characters it would show are
// counted first, so that a paste larger than the compose area may hold is
// refused before the control reads any of it.
//
// Portable: the native fuzz tree builds it too.
#ifndef RTFPASTE_H
#define RTFPASTE_H

#include <stddef.h>

#include <string>

struct PastedRtf {
    std::string rtf; // cleaned; empty when the bytes hold no rich text
    size_t shown = 0; // characters the text shows (a paragraph end counts one)
};

// The clipboard block's bytes up to its first NUL byte (or all `size`).
PastedRtf ReadPastedRtf(const char *bytes, size_t size);

// The characters a control shows of the RTF: text, escaped characters,
// \uN (without its fallback characters), paragraph and line ends and tabs;
// destinations (font and colour tables, style sheet, document information,
// "{\*..." groups) show nothing.
size_t RtfShownLength(const char *rtf, size_t length);

#endif
