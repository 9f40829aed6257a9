// Texts from peers on their way to captions, panes and status lines: a
// display name or a presence note is whatever the peer or the server chose,
// so it is bounded and loses its control characters (line breaks, tabs,
// bidirectional overrides) before it is shown as plain text.
#ifndef CONVTEXT_H
#define CONVTEXT_H

#include <windows.h>
#include <comdef.h>

// The longest peer text a caption, pane row or status line shows.
enum { kPeerTextMax = 128 };

// `text` cut to at most `limit` characters (never inside a surrogate pair,
// "..." marking the cut), control and format-override characters turned to
// spaces, leading and trailing spaces removed.
_bstr_t BoundedPeerText(const wchar_t *text, size_t limit = kPeerTextMax);

#endif
