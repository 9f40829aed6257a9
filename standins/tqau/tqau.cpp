// A stand-in for the update program that the client starts when the user
// accepts an update. It updates nothing: it records how it was started and
// ends with the exit code it is told to.
//
// Environment:
//   TQAU_RECORD  a file to write the record to (UTF-8, one line each):
//                "program=" its own full path, "folder=" the current
//                folder, "line=" its command line, then "arg=" each
//                argument as the system's argument splitter reads them
//   TQAU_EXIT    its exit code (decimal); 0 without it
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>

#include <string>

namespace {

std::string Utf8(const std::wstring &text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), (int)text.size(), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring Variable(const wchar_t *name)
{
    wchar_t value[MAX_PATH * 2];
    DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH * 2);
    return n && n < MAX_PATH * 2 ? std::wstring(value, n) : std::wstring();
}

void Record(const std::wstring &path)
{
    wchar_t program[MAX_PATH * 2] = L"", folder[MAX_PATH * 2] = L"";
    GetModuleFileNameW(nullptr, program, MAX_PATH * 2);
    GetCurrentDirectoryW(MAX_PATH * 2, folder);
    const wchar_t *line = GetCommandLineW();
    std::string text = "program=" + Utf8(program) + "\nfolder=" + Utf8(folder) + "\nline=" + Utf8(line) + "\n";
    int count = 0;
    if (LPWSTR *args = CommandLineToArgvW(line, &count)) {
        for (int i = 1; i < count; i++)
            text += "arg=" + Utf8(args[i]) + "\n";
        LocalFree(args);
    }
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD wrote = 0;
    WriteFile(file, text.data(), (DWORD)text.size(), &wrote, nullptr);
    CloseHandle(file);
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)
{
    const std::wstring record = Variable(L"TQAU_RECORD");
    if (!record.empty())
        Record(record);
    const std::wstring code = Variable(L"TQAU_EXIT");
    return code.empty() ? 0 : (int)wcstol(code.c_str(), nullptr, 10);
}
