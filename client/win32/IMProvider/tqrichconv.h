// Conversion between the rich text (RTF) of messages and their plain form,
// through a hidden rich-edit window made on the calling thread for each
// conversion and destroyed before it returns.
#ifndef TQRICHCONV_H
#define TQRICHCONV_H

#include <string>

// The text of `rtf` with every carriage return and line feed as a blank:
// the RTF is cleaned first (rtfreceived.h), and a text that is not RTF is
// taken as it stands. False, with `plain` unchanged, when the rich-edit
// control is missing or the RTF gives no text.
bool RtfToPlainText(const wchar_t *rtf, std::wstring *plain);

// The RTF the rich-edit control writes for `plain`. False, with `rtf`
// unchanged, when the rich-edit control is missing.
bool PlainTextToRtf(const wchar_t *plain, std::wstring *rtf);

#endif
