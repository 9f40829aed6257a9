// The text members of messages and notifications: the engine keeps an RTF
// text with a plain alternative, the client asks for and gives either.
#ifndef TQMSGTEXT_H
#define TQMSGTEXT_H

#include "tqcontract.h"
#include "tqwrapper.h"

// The answer to a text format that is neither plain nor RTF: the bare
// value, not a failure code, with nothing done.
const HRESULT kTqBadTextFormat = 87;

// The stored RTF text in `format`: `size` gives its length (500 characters
// when it fails), `read` reads it into a buffer of length + 2; its result is
// always recorded, and a failure or a text that cannot be converted answers
// a null text with S_OK. A stored text that is not RTF (a peer's plain
// text) answers as it stands in plain format and as RTF made of it in RTF
// format. A length above the engine's text limit is
// E_OUTOFMEMORY, with nothing read.
HRESULT tqMessageTextOut(RKMM_HANDLE handle, int(TQAPI *size)(RKMM_HANDLE, uint32_t *),
                         int(TQAPI *read)(RKMM_HANDLE, void *, uint32_t), TQTextFormat format, BSTR *out);

// Stores `text` given in `format` as RTF with its plain alternative through
// `store` (handle, RTF, plain, type 0); a side that cannot be converted
// goes as null. The result is always recorded; a failure answers E_FAIL.
HRESULT tqMessageTextIn(RKMM_HANDLE handle, int(TQAPI *store)(RKMM_HANDLE, const void *, const void *, int32_t),
                        TQTextFormat format, BSTR text);

#endif
