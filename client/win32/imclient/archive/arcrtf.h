// Rich text that came from other users, made safe to show: the archive
// viewer passes every archived message through this before the rich-edit
// control reads it.
#ifndef ARCRTF_H
#define ARCRTF_H

#include <string>

// The RTF text (bytes in the ANSI code page) without embedded objects and
// their data (groups holding \object or \objdata), without pictures
// (groups holding \pict: the viewer refuses every object anyway, and the
// rich edit decodes a picture's data before it asks, which a malformed
// picture of a peer can crash), without fields (groups holding \field,
// whose instructions can name programs and links) and without hidden text
// (what \v hides, and the \v words themselves). The group holding such a
// word goes whole, from its opening brace to its closing one; binary data
// (\binN) is skipped by its length, never read as RTF. Everything else,
// and text that is not RTF at all, passes unchanged.
std::string StripReceivedRtf(const std::string &rtf);

#endif
