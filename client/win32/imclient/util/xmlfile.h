// The files of the XML helper: read whole (up to kMaxXmlFileBytes), and
// replaced through a temporary file beside them.
#ifndef XMLFILE_H
#define XMLFILE_H

#include <windows.h>

#include <string>

// False when the file cannot be opened or read, or is larger than `limit`.
bool ReadXmlFile(const wchar_t *path, size_t limit, std::string &bytes);
// Writes `bytes` to a temporary file in the folder of `path`, then moves it
// over `path`. After a failure the old file is unchanged and no temporary
// file is left.
HRESULT ReplaceXmlFile(const wchar_t *path, const std::string &bytes);

#endif
