// Images that automation callers hand over as byte arrays: a
// BITMAPINFOHEADER followed directly by the pixel rows, no colour table.
#ifndef APIIMAGE_H
#define APIIMAGE_H

#include <windows.h>
#include <oaidl.h>

// Largest width and height accepted, in pixels.
const LONG kApiImageMaxSide = 4096;

// True when `data` (`size` bytes) starts with a header that can be drawn
// without a colour table (biSize 40, one plane, BI_RGB, 16, 24 or 32 bits,
// a width and height from 1 to kApiImageMaxSide, the height's sign giving
// the row order) and holds all of its pixel rows after the header.
bool CheckApiImage(const BYTE *data, size_t size);

// A device-dependent bitmap of the screen made from the array (one
// dimension of bytes); null when the array cannot be read or fails
// CheckApiImage. The array stays the caller's.
HBITMAP BitmapFromApiImage(SAFEARRAY *image);

// The presence picture of a state from the language library (available,
// away or idle, busy, offline or blocked, invalid; anything else unknown),
// packed as a 24-bit device-independent bitmap, header then pixel rows, in
// a new byte array (lower bound 0). S_FALSE with a null array when the
// picture cannot be made.
HRESULT PresenceImageArray(long state, SAFEARRAY **out);

#endif
