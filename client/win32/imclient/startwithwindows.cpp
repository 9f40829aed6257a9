// Starting the client with Windows (see startwithwindows.h).
#include "startwithwindows.h"

#include "clutilfiles.h"
#include "tqregistry.h"

namespace {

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
    // The quotes keep a program path with spaces together as one command.
    std::wstring command = L"\"" + ProgramPath() + L"\"";
    // The registry counts bytes and expects the terminator included: a command of 10 characters is
    // stored as 22 bytes.
    run.SetValue(kRunValue, REG_SZ, reinterpret_cast<const BYTE *>(command.c_str()),
                 (DWORD)((command.size() + 1) * sizeof(wchar_t)));
}
