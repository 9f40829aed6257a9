// Received RTF is outside input: what a peer wrote is cleaned before any
// rich-edit control reads it (the provider's converter, the transcripts,
// the viewers and dialogs of the client), and its colours are kept readable
// on a transcript's background. All of it works on text of any length and
// content and never reads or writes outside it.
//
// Portable: the provider and the client link it, the native fuzz tree
// builds it too.
#ifndef RTFRECEIVED_H
#define RTFRECEIVED_H

#include <stddef.h>
#include <stdint.h>

#include <string>

// Whether a received text is rich text: after white space, it opens with
// "{\rtf" or "{\urtf", as a rich-edit control requires. Any other text is
// plain text, which peers may send as it stands: a control would read it as
// an empty document, so it is shown as it is.
bool IsRichText(const char *text, size_t length);
bool IsRichText(const wchar_t *text); // zero-terminated, or null

// Appends `text` as RTF text: backslashes and braces escaped, each line end
// (CR LF, CR or LF) a paragraph end, a tab \tab, characters past ASCII as
// \uN with "?" for readers that cannot take them.
void AppendRtfText(std::string &rtf, const wchar_t *text);
// A plain text as an RTF document of ASCII bytes, ending in a paragraph
// mark, which a rich-edit control shows as the text.
std::string PlainTextAsRtf(const wchar_t *text);
// What a rich-edit control may read of a received 8-bit text: rich text
// cleaned (CleanReceivedRtf), any other text as an RTF document of itself
// (bytes past ASCII as \'hh, read in the reader's code page).
std::string ReadableReceivedRtf(const char *text, size_t length);

// The RTF without what a peer must not plant in a transcript:
//   - embedded objects (\object with all it holds, a stray \objdata,
//     \objattph) and pictures (\pict; received messages carry emoticons as
//     text, and malformed picture data is not handed to the control);
//   - fields: the instruction (\fldinst) goes, the visible result stays as
//     plain text, so no link or hidden data arrives through a field;
//   - hidden text: the \v switches go, so hidden text shows as text;
//   - binary data (\bin and its bytes);
//   - the braces of groups nested deeper than 16 (their text stays, an
//     ignorable destination "{\*..." there goes whole), braces that close
//     nothing; groups left open are closed.
// A dropped destination that does not open its group takes the rest of that
// group with it.
std::string CleanReceivedRtf(const char *rtf, size_t length);

// A colour table as the colour rule reads it: the text from "\colortbl" to
// the next closing brace.
struct RtfColorTable {
    bool found = false;
    size_t close = 0;    // position of the brace that closes it
    size_t count = 0;    // entries counted, the empty automatic one included
    bool openEntry = false; // the last entry has no ";"
};
RtfColorTable ReadRtfColorTable(const char *rtf, size_t length);
// The index of the first entry of that colour (0x00BBGGRR), or -1.
long FindRtfColor(const char *rtf, size_t length, const RtfColorTable &table, uint32_t color);

// The colour rule of a transcript: on a white background (0xFFFFFF) white
// text becomes black, on a black one black text becomes white; any other
// background, or RTF without a colour table or without that colour, is
// returned unchanged. The other colour is appended to the table when it is
// missing; then every "\cf" whose number is exactly the old index, after the
// table, takes the other's index.
std::string AdjustRtfColors(const char *rtf, size_t length, uint32_t background);

#endif
