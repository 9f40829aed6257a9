// The parts of the crash report that come from the debug-help library: the
// symbol search path, the loaded modules and the call stack.
#include "crashreporter.h"

#include "crashaddress.h"
#include "debughelp.h"
#include "moduleversion.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The program whose folder leads the symbol search path.
const wchar_t kClientModule[] = L"TQCL32.exe";

// How far below a frame's address a source line is looked for.
const DWORD kLineSearchBytes = 100;

// One entry of the module list. The number is the module's place in the library's enumeration,
// given before the list is sorted by base, so the numbers in the report need not ascend.
struct ModuleRecord {
    int number;
    std::string name;
    DWORD64 base;
};

// First pass over the modules: counts them so that the list can reserve its room. Returning TRUE
// keeps the enumeration going.
BOOL CALLBACK CountModule(PCSTR, DWORD64, PVOID context)
{
    ++*static_cast<int *>(context);
    return TRUE;
}

// Second pass: the number comes from the list's size before the entry is added, so the first
// module gets 1. A null name is stored as an empty one, since std::string cannot be built from
// null.
BOOL CALLBACK RecordModule(PCSTR name, DWORD64 base, PVOID context)
{
    auto *records = static_cast<std::vector<ModuleRecord> *>(context);
    records->push_back(ModuleRecord{(int)records->size() + 1, name ? name : "", base});
    return TRUE;
}

std::wstring Wide(const char *text)
{
    // With length -1 the count includes the end mark: "abc" gives 4 and a string of 3. A null
    // pointer, an empty text and a failed conversion all come out as an empty string.
    int n = text ? MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0) : 0;
    if (n <= 1)
        return std::wstring();
    std::wstring out(n - 1, L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, &out[0], n);
    return out;
}

// The reverse of Wide, for library functions that take narrow text. Characters the ANSI code page
// lacks are replaced, so a path holding them does not survive unchanged.
std::string Ansi(const std::wstring &text)
{
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return std::string();
    std::string out(n - 1, '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

// The module information of an address; older libraries know a shorter
// record.
bool ModuleInfo(const DebugHelpFunctions &fn, HANDLE process, DWORD64 address, IMAGEHLP_MODULE64 &info)
{
    ZeroMemory(&info, sizeof info);
    info.SizeOfStruct = sizeof info;
    if (fn.symGetModuleInfo(process, address, &info))
        return true;
    // The second try announces a record that ends just before LoadedPdbName. The whole record is
    // zeroed again, so nothing from the first try remains and the fields past the announced size
    // read as 0.
    ZeroMemory(&info, sizeof info);
    info.SizeOfStruct = FIELD_OFFSET(IMAGEHLP_MODULE64, LoadedPdbName);
    return fn.symGetModuleInfo(process, address, &info) != FALSE;
}

// A time stamp (seconds since 1970, UTC) as local time; all zero for none.
SYSTEMTIME StampTime(DWORD stamp)
{
    SYSTEMTIME st = {};
    if (!stamp)
        return st;
    ULARGE_INTEGER ticks;
    // Converts seconds since 1970 to the 100-nanosecond ticks since 1601 that FILETIME counts:
    // stamp 1 becomes 116444736010000000. The cast must come before the multiplication, which in
    // 32 bits would wrap from 430 seconds on.
    ticks.QuadPart = (ULONGLONG)stamp * 10000000 + 116444736000000000ULL;
    FILETIME utc = {ticks.LowPart, ticks.HighPart}, local;
    if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &st))
        ZeroMemory(&st, sizeof st);
    return st;
}

// The reporter's debug-help functions for the stack walk's callback.
const DebugHelpFunctions *g_walkFunctions;

// The stack walk passes its callback no pointer of the caller's, so the functions come from
// g_walkFunctions, which WriteCallStack sets before the walk. When neither record size is
// accepted, the library's plain base lookup answers.
DWORD64 CALLBACK WalkModuleBase(HANDLE process, DWORD64 address)
{
    IMAGEHLP_MODULE64 info;
    if (ModuleInfo(*g_walkFunctions, process, address, info))
        return info.BaseOfImage;
    return g_walkFunctions->symGetModuleBase(process, address);
}

} // namespace

// Must run after the loader has started, as WriteReport does, because it calls through the loaded
// functions. If the client module is not in the process or a folder cannot be found, the library's
// search path stays as it was.
void CCrashReporter::SetSymbolSearchPath()
{
    HMODULE client = GetModuleHandleW(kClientModule);
    wchar_t module[MAX_PATH], system[MAX_PATH], windows[MAX_PATH];
    DWORD n = client ? GetModuleFileNameW(client, module, MAX_PATH) : 0;
    // A length of MAX_PATH means the module's path was cut, so it counts as a failure too.
    if (!n || n >= MAX_PATH || !GetSystemDirectoryW(system, MAX_PATH) || !GetWindowsDirectoryW(windows, MAX_PATH))
        return;
    std::wstring folder(module, n);
    // Drops the file name with its backslash, "C:\App\TQCL32.exe" to "C:\App"; a path without a
    // backslash becomes empty.
    folder.erase(folder.find_last_of(L'\\') == std::wstring::npos ? 0 : folder.find_last_of(L'\\'));
    std::string path = Ansi(folder + L";" + system + L";" + windows + L"\\symbols");
    m_loader->Fn().symSetSearchPath(m_process, path.c_str());
}

void CCrashReporter::WriteModules()
{
    const DebugHelpFunctions &fn = m_loader->Fn();
    Out(L"\r\n--------------Process Modules--------------\r\n\r\n");
    Out(L"    Name      Address Range        Timestamp                     File Version    Module Path - Image "
        L"Path\r\n");
    Out(L"--- --------  -------------------  ----------------------------  --------------  "
        L"-------------------------------\r\n");
    int count = 0;
    // The count only sizes the list; the second enumeration decides what is in it, and the list
    // grows if that one finds more.
    fn.symEnumerateModules(m_process, CountModule, &count);
    std::vector<ModuleRecord> records;
    records.reserve(count);
    fn.symEnumerateModules(m_process, RecordModule, &records);
    std::sort(records.begin(), records.end(),
              [](const ModuleRecord &a, const ModuleRecord &b) { return a.base < b.base; });
    for (const ModuleRecord &r : records) {
        IMAGEHLP_MODULE64 info;
        // A module the library cannot describe is skipped, and its number is then missing from the
        // report.
        if (!ModuleInfo(fn, m_process, r.base, info))
            continue;
        DWORD stamp = info.TimeDateStamp;
        // When the library has no stamp, it is read from the header of the image in memory. If
        // that is 0 as well, StampTime gives zeros and the date prints as 00/00/0.
        if (!stamp)
            stamp = fn.getTimestampForLoadedLibrary(reinterpret_cast<HMODULE>((ULONG_PTR)r.base));
        std::wstring image = Wide(info.LoadedImageName);
        wchar_t path[MAX_PATH];
        // Looks the module up among those already loaded, without loading it or adding a
        // reference. Its full path is used when found, otherwise the library's image name stands
        // in both columns.
        HMODULE loaded = image.empty() ? nullptr : GetModuleHandleW(image.c_str());
        DWORD n = loaded ? GetModuleFileNameW(loaded, path, MAX_PATH) : 0;
        std::wstring modulePath = n && n < MAX_PATH ? std::wstring(path, n) : image;
        CModuleVersion version(modulePath.c_str());
        SYSTEMTIME st = StampTime(stamp);
        // The second address is the first one after the image: base 00400000 with size 5000
        // (hexadecimal) prints 00400000 - 00405000.
        Out(L"%3d %-8ls  %0*llx - %0*llx %08lX  %02d/%02d/%d %02d:%02d:%02d  %-14ls  %ls - %ls\r\n", r.number,
            Wide(r.name.c_str()).c_str(), kAddressDigits, (unsigned long long)info.BaseOfImage, kAddressDigits,
            (unsigned long long)(info.BaseOfImage + info.ImageSize), (unsigned long)stamp, st.wMonth, st.wDay,
            st.wYear, st.wHour, st.wMinute, st.wSecond, version.Text().c_str(), modulePath.c_str(), image.c_str());
    }
    Out(L"\r\n");
}

void CCrashReporter::WriteCallStack(const CONTEXT *context)
{
    const DebugHelpFunctions &fn = m_loader->Fn();
    Out(L"-----------------Call Stack----------------------\r\n\r\n");
    Out(L"Address  Frame    Param#1  Param#2  Param#3  Param#4\r\n");
    Out(L"-------- -------- -------- -------- -------- --------\r\n");
    // The walk changes the context it is given.
    CONTEXT copy = *context;
    // The walk starts from the program counter, stack pointer and frame pointer of the failure;
    // the other fields must begin as zero, as the walk keeps its own state in the frame between
    // calls.
    STACKFRAME64 frame = {};
#if defined(_WIN64)
    const DWORD machine = IMAGE_FILE_MACHINE_AMD64;
    frame.AddrPC.Offset = copy.Rip;
    frame.AddrStack.Offset = copy.Rsp;
    frame.AddrFrame.Offset = copy.Rbp;
#else
    const DWORD machine = IMAGE_FILE_MACHINE_I386;
    frame.AddrPC.Offset = copy.Eip;
    frame.AddrStack.Offset = copy.Esp;
    frame.AddrFrame.Offset = copy.Ebp;
#endif
    // Flat mode: the offsets are whole addresses, with no segment to add.
    frame.AddrPC.Mode = frame.AddrStack.Mode = frame.AddrFrame.Mode = AddrModeFlat;
    // Must be set before the first stackWalk call, since WalkModuleBase reads it.
    g_walkFunctions = &fn;
    // Starts again at zero for each report; WriteFrame counts up, and WriteReport prints the
    // closing note from it after the walk.
    m_framesWithoutSymbol = 0;
    while (fn.stackWalk(machine, m_process, m_thread, &frame, &copy, nullptr, fn.symFunctionTableAccess,
                        WalkModuleBase, nullptr)) {
#if defined(_WIN64)
        // Code of this width need not keep a frame pointer: the walk ends
        // where the program counter does.
        if (!frame.AddrPC.Offset)
            break;
#else
        // In 32-bit code the chain of saved frame pointers ends with zero; that last frame is not
        // written.
        if (!frame.AddrFrame.Offset)
            break;
#endif
        WriteFrame(frame);
    }
    Out(L"\r\n");
}

void CCrashReporter::WriteFrame(const STACKFRAME64 &frame)
{
    const DebugHelpFunctions &fn = m_loader->Fn();
    DWORD64 pc = frame.AddrPC.Offset;
    Out(L"%0*llX %0*llX %0*llX %0*llX %0*llX %0*llX", kAddressDigits, (unsigned long long)pc, kAddressDigits,
        (unsigned long long)frame.AddrFrame.Offset, kAddressDigits, (unsigned long long)frame.Params[0],
        kAddressDigits, (unsigned long long)frame.Params[1], kAddressDigits, (unsigned long long)frame.Params[2],
        kAddressDigits, (unsigned long long)frame.Params[3]);
    IMAGEHLP_MODULE64 module;
    // The symbol record ends in a name array of one character, and the library writes the rest of
    // the name past it. The union supplies 1024 bytes there, matching MaxNameLength below.
    union {
        IMAGEHLP_SYMBOL64 symbol;
        BYTE space[sizeof(IMAGEHLP_SYMBOL64) + 1024];
    } s;
    ZeroMemory(&s, sizeof s);
    s.symbol.SizeOfStruct = sizeof s.symbol;
    s.symbol.MaxNameLength = 1024;
    DWORD64 displacement = 0;
    if (ModuleInfo(fn, m_process, pc, module) && fn.symGetSymFromAddr(m_process, pc, &displacement, &s.symbol)) {
        // Makes sure the name ends inside the buffer even when the library fills it without an end
        // mark.
        s.space[sizeof s.space - 1] = 0;
        Out(L", %ls, %ls+%lld byte(s)", Wide(module.ModuleName).c_str(), Wide(s.symbol.Name).c_str(),
            (long long)displacement);
        IMAGEHLP_LINE64 line;
        bool found = false;
        DWORD lineDisplacement = 0, below = 0;
        // Tries the address itself and then up to 100 bytes below it, one byte at a time, until a
        // line is found. An older library may lack the function; the loop then does not run and
        // the frame shows <No Lines>.
        for (; fn.symGetLineFromAddr && below <= kLineSearchBytes && !found; below++) {
            ZeroMemory(&line, sizeof line);
            line.SizeOfStruct = sizeof line;
            found = fn.symGetLineFromAddr(m_process, pc - below, &lineDisplacement, &line) != FALSE;
        }
        // The loop adds 1 to `below` once more after the successful try, hence the - 1: a line
        // found 3 bytes down with displacement 0 leaves 4 and prints +3.
        if (found)
            Out(L", %ls, line %lu+%lu byte(s)", Wide(line.FileName).c_str(), line.LineNumber,
                lineDisplacement + below - 1);
        else
            Out(L", <No Lines>");
    } else {
        // Without a symbol, the section and offset let the frame be looked up later in the
        // module's map file. An address outside every module prints zeros and no file, and still
        // counts for the note.
        wchar_t file[MAX_PATH];
        DWORD section = 0;
        ULONG_PTR offset = 0;
        LogicalAddress(reinterpret_cast<const void *>((ULONG_PTR)pc), file, MAX_PATH, section, offset);
        m_framesWithoutSymbol++;
        Out(L", <No Symbols> %04lX:%08llX %ls", section, (unsigned long long)offset, file);
    }
    Out(L"\r\n");
}
