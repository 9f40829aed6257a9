// The status line of a file transfer's progress (see fileprogress.h).
#include "fileprogress.h"

#include <windows.h>
#include <comdef.h>

#include "core/tqclres.h"
#include "core/tqrestext.h"

int FileProgressPercent(long transferred, long size)
{
    // The cast to unsigned long keeps the 32 bits and prevents sign extension: a size of
    // 3,000,000,000 arrives as -1,294,967,296 and is read as 3,000,000,000 again.
    unsigned long long done = static_cast<unsigned long>(transferred);
    unsigned long long total = static_cast<unsigned long>(size);
    if (!total)
        return 0;
    // 50,000,000 of 80,000,000 gives 5,000,000,000 / 80,000,000, which is 62 after truncation.
    unsigned long long percent = done * 100 / total;
    return percent > 100 ? 100 : static_cast<int>(percent);
}

std::wstring FileProgressText(long kind, bool downloading, const wchar_t *name, int percent)
{
    UINT id;
    switch (kind) {
    case 1: id = downloading ? IDS_FILE_DOWNLOADING : IDS_FILE_UPLOADING; break;
    case 2: id = IDS_FILE_DOWNLOAD_DONE; break;
    case 4: id = IDS_FILE_UPLOAD_DONE; break;
    case 8: id = downloading ? IDS_ERR_FILE_DOWNLOAD : IDS_ERR_FILE_UPLOAD; break;
    default: return std::wstring();
    }
    _bstr_t format = LoadResString(id);
    // A string that comes back empty gives an empty status line, just as an unknown kind does.
    if (!format.length())
        return std::wstring();
    wchar_t text[1024];
    const wchar_t *file = name ? name : L"";
    // Progress passes two arguments, name and percentage; the other kinds pass the name alone.
    if (kind == 1)
        FormatResText(text, ARRAYSIZE(text), format, "sd", file, percent);
    else
        FormatResText(text, ARRAYSIZE(text), format, "s", file);
    return text;
}
