// The parts of the crash report that need no debug help: the header, the
// exception and where it happened, the machine, the registers and the raw
// stack.
#include "crashreporter.h"

#include "crashaddress.h"
#include "crashsysinfo.h"

#include <stdio.h>

#include <string>

namespace {

// Codes with a readable constant name, searched in order by ExceptionName. A code that is missing
// here still gets a text there, from the system's own messages, so the table may be extended
// freely.
const struct {
    DWORD code;
    const wchar_t *name;
} kExceptionNames[] = {
    {EXCEPTION_ACCESS_VIOLATION, L"EXCEPTION_ACCESS_VIOLATION"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, L"EXCEPTION_DATATYPE_MISALIGNMENT"},
    {EXCEPTION_BREAKPOINT, L"EXCEPTION_BREAKPOINT"},
    {EXCEPTION_SINGLE_STEP, L"EXCEPTION_SINGLE_STEP"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, L"EXCEPTION_ARRAY_BOUNDS_EXCEEDED"},
    {EXCEPTION_FLT_DENORMAL_OPERAND, L"EXCEPTION_FLT_DENORMAL_OPERAND"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, L"EXCEPTION_FLT_DIVIDE_BY_ZERO"},
    {EXCEPTION_FLT_INEXACT_RESULT, L"EXCEPTION_FLT_INEXACT_RESULT"},
    {EXCEPTION_FLT_INVALID_OPERATION, L"EXCEPTION_FLT_INVALID_OPERATION"},
    {EXCEPTION_FLT_OVERFLOW, L"EXCEPTION_FLT_OVERFLOW"},
    {EXCEPTION_FLT_STACK_CHECK, L"EXCEPTION_FLT_STACK_CHECK"},
    {EXCEPTION_FLT_UNDERFLOW, L"EXCEPTION_FLT_UNDERFLOW"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, L"EXCEPTION_INT_DIVIDE_BY_ZERO"},
    {EXCEPTION_INT_OVERFLOW, L"EXCEPTION_INT_OVERFLOW"},
    {EXCEPTION_PRIV_INSTRUCTION, L"EXCEPTION_PRIV_INSTRUCTION"},
    {EXCEPTION_IN_PAGE_ERROR, L"EXCEPTION_IN_PAGE_ERROR"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, L"EXCEPTION_ILLEGAL_INSTRUCTION"},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, L"EXCEPTION_NONCONTINUABLE_EXCEPTION"},
    {EXCEPTION_STACK_OVERFLOW, L"EXCEPTION_STACK_OVERFLOW"},
    {EXCEPTION_INVALID_DISPOSITION, L"EXCEPTION_INVALID_DISPOSITION"},
    {EXCEPTION_GUARD_PAGE, L"EXCEPTION_GUARD_PAGE"},
    {EXCEPTION_INVALID_HANDLE, L"EXCEPTION_INVALID_HANDLE"},
};

// The constant's name, or the system's message text for the code.
void ExceptionName(DWORD code, wchar_t *name, DWORD size)
{
    for (const auto &e : kExceptionNames)
        if (e.code == code) {
            // Copies at most size - 1 characters and always ends the text, so a short buffer cuts
            // the name instead of overflowing.
            lstrcpynW(name, e.name, (int)size);
            return;
        }
    // NTDLL's message table holds texts for system status codes. Inserts are ignored because no
    // arguments are passed for placeholders such as %1. A code without a message gives n = 0.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS, GetModuleHandleW(L"NTDLL.DLL"),
                             code, 0, name, size, nullptr);
    // System messages end with a line break, which would split the report's line: a text of 8
    // characters ending in CR LF is cut to 6.
    while (n && (name[n - 1] == L'\r' || name[n - 1] == L'\n'))
        n--;
    // Ends the text after the trimming; with n = 0 this leaves an empty name, and the report then
    // shows the bare code.
    name[n < size ? n : 0] = 0;
}

// A printable byte as itself, any other as ".".
wchar_t Shown(BYTE b) { return b >= 0x20 && b < 0x7F ? (wchar_t)b : L'.'; }

} // namespace

void CCrashReporter::WriteHeader()
{
    // The first three lines written here must stay identical to the text of Banner() in
    // crashreporter.cpp, because DropOldReports finds where a report begins by searching for it.
    // Each line is 66 characters wide: the frame's two dashes and 64 between them. In the title
    // line these are 13 blanks, the 43 characters of the title and 8 blanks.
    const std::wstring rule(66, L'-');
    const std::wstring blank = L"-" + std::wstring(64, L' ') + L"-\r\n";
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t date[40];
    int n = __mingw_snwprintf(date, 40, L"%d/%d/%d at %d:%d:%d", now.wMonth, now.wDay, now.wYear, now.wHour,
                              now.wMinute, now.wSecond);
    // The date goes over the line from its 29th character on, inside its
    // frame.
    std::wstring generated = L"-              Generated on                                      -\r\n";
    // Overwrites as many blanks as the date has characters, so the closing dash stays in its
    // column. Index 28 plus 37 characters ends just before that dash at index 65. "12/31/2024 at
    // 23:59:59" has 22 characters and fills indexes 28 to 49. If formatting fails, the line goes
    // out without a date.
    if (n > 0 && n <= 37)
        generated.replace(28, n, date);
    Out(L"%ls\r\n", rule.c_str());
    Out(L"%ls", blank.c_str());
    Out(L"-%ls%ls%ls-\r\n", std::wstring(13, L' ').c_str(), L"Tarnwick Quillet Unhandled Exception Report",
        std::wstring(8, L' ').c_str());
    Out(L"%ls", generated.c_str());
    Out(L"%ls", blank.c_str());
    Out(L"%ls\r\n", rule.c_str());
}

// Needs a record; WriteReport checks for one before the call. The module's file comes from the
// fault address, so the file and its time describe the module that failed, which may be a library
// and not the program.
void CCrashReporter::WriteException(const EXCEPTION_RECORD *record)
{
    wchar_t name[256];
    ExceptionName(record->ExceptionCode, name, 256);
    Out(L" Exception code: %08lX %ls\r\n", record->ExceptionCode, name);
    wchar_t file[MAX_PATH];
    DWORD section = 0;
    ULONG_PTR offset = 0;
    // The result needs no check: for an address outside every module the file is empty and the
    // numbers are 0, so the lines below still print and only the time stamp is left out.
    LogicalAddress(record->ExceptionAddress, file, MAX_PATH, section, offset);
    Out(L"  Fault Address: %0*llX %02lX:%08llX\r\n", kAddressDigits,
        (unsigned long long)(ULONG_PTR)record->ExceptionAddress, section, (unsigned long long)offset);
    Out(L"           File: %ls\r\n", file);
    // Sharing for writing as well lets the open succeed while another handle has the file open for
    // writing.
    HANDLE h = file[0] ? CreateFileW(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr)
                       : INVALID_HANDLE_VALUE;
    if (h == INVALID_HANDLE_VALUE)
        return;
    FILETIME written, local;
    SYSTEMTIME st;
    // This is the last write time of the file on disk, in local time, unlike the stamp in the
    // module list, which comes from the image. If a step fails, only this line is missing and the
    // handle is still closed.
    if (GetFileTime(h, nullptr, nullptr, &written) && FileTimeToLocalFileTime(&written, &local) &&
        FileTimeToSystemTime(&local, &st)) {
        // The year keeps its last two digits, 2024 as 24; a multiple of 100 prints as 100.
        int year = st.wYear % 100 ? st.wYear % 100 : 100;
        Out(L" File TimeStamp: %02d/%02d/%02d %02d:%02d:%02d\r\n", st.wMonth, st.wDay, year, st.wHour, st.wMinute,
            st.wSecond);
    }
    CloseHandle(h);
}

void CCrashReporter::WriteSystemInfo()
{
    // Filter leaves the record null when its allocation fails; the report then goes on without
    // this part.
    if (!m_sysInfo)
        return;
    const SystemInfoRecord &info = *m_sysInfo;
    Out(L"\r\n--------------Network----------------------\r\n\r\n");
    Out(L"         Computer Name: %ls\r\n             User Name: %ls\r\n", info.computerName, info.userName);
    Out(L"\r\n--------------Hardware---------------------\r\n\r\n");
    Out(L"  Number of Processors: %d\n", (int)info.system.dwNumberOfProcessors);
    if (info.processor[0])
        Out(L"        Processor Type: %ls\r\n", info.processor);
    Out(L"\r\n--------------Operating System-------------\r\n\r\n");
    Out(L"              Platform: %ls\r\n", PlatformName(info.version));
    Out(L"               Version: %d.%d\r\n", (int)info.version.dwMajorVersion, (int)info.version.dwMinorVersion);
    Out(L"          Build Number: %d\r\n", (int)info.version.dwBuildNumber);
    if (info.version.szCSDVersion[0])
        Out(L"     Other Information: %ls\r\n", info.version.szCSDVersion);
    Out(L"\r\n");
}

// Prints the registers as they were at the failure, from the exception's context and not from the
// running handler. The two branches differ in register names and widths, 16 digits against 8.
void CCrashReporter::WriteRegisters(const CONTEXT *c)
{
#if defined(_WIN64)
    Out(L"\nRegisters:\r\n");
    Out(L"RAX:%016llX\nRBX:%016llX\nRCX:%016llX\nRDX:%016llX\nRSI:%016llX\nRDI:%016llX\r\n", c->Rax, c->Rbx, c->Rcx,
        c->Rdx, c->Rsi, c->Rdi);
    Out(L"CS:RIP:%04X:%016llX\r\n", c->SegCs, c->Rip);
    Out(L"SS:RSP:%04X:%016llX  RBP:%016llX\n", c->SegSs, c->Rsp, c->Rbp);
#else
    Out(L"\nRegisters:\r\n");
    Out(L"EAX:%08lX\nEBX:%08lX\nECX:%08lX\nEDX:%08lX\nESI:%08lX\nEDI:%08lX\r\n", c->Eax, c->Ebx, c->Ecx, c->Edx,
        c->Esi, c->Edi);
    Out(L"CS:EIP:%04lX:%08lX\r\n", c->SegCs, c->Eip);
    Out(L"SS:ESP:%04lX:%08lX  EBP:%08lX\n", c->SegSs, c->Esp, c->Ebp);
#endif
    // The segment registers are 16-bit fields in one context layout and 32-bit in the other; the
    // casts let one format serve both.
    Out(L"DS:%04X  ES:%04X  FS:%04X  GS:%04X\r\n", (unsigned)c->SegDs, (unsigned)c->SegEs, (unsigned)c->SegFs,
        (unsigned)c->SegGs);
    Out(L"Flags:%08lX\r\n", (unsigned long)c->EFlags);
}

void CCrashReporter::WriteRawStack(const CONTEXT *c)
{
#if defined(_WIN64)
    ULONG_PTR sp = c->Rsp;
#else
    ULONG_PTR sp = c->Esp;
#endif
    BYTE stack[1024];
    // Starts 128 bytes below the stack pointer, so the first 8 lines show memory under the top of
    // the stack and the ninth begins at the pointer itself. With a pointer of 0019FF00 the dump
    // starts at 0019FE80.
    ULONG_PTR from = sp - 128;
    SIZE_T got = 0;
    // Reading through the system makes an unreadable address a failed call; a direct read would
    // raise a second exception inside the filter. It is all or nothing: unless the full 1024 bytes
    // arrive, the dump is left out.
    if (ReadProcessMemory(m_process, reinterpret_cast<const void *>(from), stack, sizeof stack, &got) &&
        got == sizeof stack) {
        Out(L"\r\n--------------Raw Stack Dump---------------\r\n\r\n");
        for (int line = 0; line < 64; line++) {
            const BYTE *b = stack + line * 16;
            // Sixteen bytes at 3 characters each and the "- " before the ninth make 50 characters
            // and the end mark, which fit in 64.
            wchar_t hex[64], text[17];
            int n = 0;
            for (int i = 0; i < 16; i++)
                n += __mingw_snwprintf(hex + n, 64 - n, i == 8 ? L"- %02x " : L"%02x ", b[i]);
            for (int i = 0; i < 16; i++)
                text[i] = Shown(b[i]);
            text[16] = 0;
            Out(L"%0*llx  %ls %ls\r\n", kAddressDigits, (unsigned long long)(from + line * 16), hex, text);
        }
    }
    Out(L"\r\n");
}
