// The status line of a file transfer's progress event, as the conversation
// and history windows show it.
#ifndef FILEPROGRESS_H
#define FILEPROGRESS_H

#include <string>

// transferred / size x 100, truncated, from the provider's sizes read as
// unsigned 32-bit numbers and worked in 64 bits (a product in 32 bits
// overflows past 42 MB, and sizes past 2 GB arrive negative); 0 for an
// empty size, never above 100.
int FileProgressPercent(long transferred, long size);

// The text for a progress kind (1 progress, 2 downloaded, 4 uploaded, 8
// failed) of the file `name`: strings 634/635 with the percentage, 636, 637,
// 629/628 (downloading or not); empty for other kinds.
std::wstring FileProgressText(long kind, bool downloading, const wchar_t *name, int percent);

#endif
