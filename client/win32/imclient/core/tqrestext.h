// Texts of the language library: the loader, the application title, the
// checked formatting of resource texts, and the places that put the title
// into window texts and menus.
#ifndef TQRESTEXT_H
#define TQRESTEXT_H

#include <windows.h>
#include <comdef.h>

// String id of the language library, at most 255 characters; empty (not
// null) when the id is missing. Raises E_OUTOFMEMORY when the copy cannot be
// made. Any thread.
_bstr_t LoadResString(UINT id);
// The branding library's string 114 when it has one, else the language
// library's.
_bstr_t LoadAppTitle(void);

// Format texts come from language libraries, which are outside files: before
// one is given to the system's formatter its placeholders are checked
// against the arguments. kinds has one letter per argument, 's' a text and
// 'd' a 32-bit number; a format may use fewer arguments, never more or other
// kinds (a "%d" where a text is passed would read the number as a pointer).
bool ResFormatFits(const wchar_t *format, const char *kinds);
// wsprintf-style formatting into out, cut at the end of its size characters.
// A format that does not fit its arguments is copied as it stands.
void FormatResText(wchar_t *out, size_t size, const wchar_t *format, const char *kinds, ...);

// The window's text is a format with one text argument: it becomes that
// format filled with the application title.
void ApplyAppTitleToWindowText(HWND window);
// Replaces a non-empty About item (command 1799) by string 270 filled with
// the application title, at position 9 (or the end); other menus stay.
void SetAboutMenuText(HMENU menu);

#endif
