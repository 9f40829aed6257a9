// Starting the client with Windows (see startwithwindows.h).
#include "startwithwindows.h"

#include <vector>

#include "util/clutilfiles.h"
#include "util/tqregistry.h"

namespace {

// Writes, deletes and reads back the per-user Run value. The reader takes off the quotes the
// writer adds and compares the rest with the running program's path, ignoring case.
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunValue[] = L"Tarnwick Quillet";

} // namespace

void SetStartWithWindows(bool on)
{
    CRegistry run;
    if (!run.CreateKey(HKEY_CURRENT_USER, kRunKey))
        return;
    if (!on) {
        run.DeleteValue(kRunValue);
        return;
    }
    std::wstring command = L"\"" + ProgramPath() + L"\"";
    // The size is in bytes and includes the final zero, as REG_SZ expects: a command of 10
    // characters is stored as 22 bytes.
    run.SetValue(kRunValue, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()),
                 (DWORD)((command.size() + 1) * sizeof(wchar_t)));
}

bool StartsWithWindows()
{
    CRegistry run(HKEY_CURRENT_USER, kRunKey);
    DWORD type = 0, size = 0;
    if (!run.QueryValue(kRunValue, &type, nullptr, &size) || !size)
        return false;
    // One zeroed element beyond the stored characters ends the text even when the registry data
    // has no terminator.
    std::vector<wchar_t> data(size / sizeof(wchar_t) + 1);
    if (!run.QueryValue(kRunValue, &type, reinterpret_cast<BYTE *>(data.data()), &size))
        return false;
    std::wstring value(data.data());
    if (!value.empty() && value[0] == L'"') {
        value.erase(0, 1);
        size_t quote = value.rfind(L'"');
        if (quote != std::wstring::npos)
            value.erase(quote);
    }
    std::wstring program = ProgramPath();
    return !value.empty() && !program.empty() && lstrcmpiW(value.c_str(), program.c_str()) == 0;
}
