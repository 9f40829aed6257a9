// Memory test reports: problem texts, the report box and the ".ert" file in
// the temporary directory (created readable by its owner only, since the
// bytes it shows of leaked blocks may hold credentials).
#include <stdarg.h>
#include <stdio.h>

#include <mutex>

#include "rkmt.h"
#include "../platform/tqos.h"
#include "../platform/tqosfile.h"
#include "../platform/tqosstack.h"

namespace {
// Indexed by problem number, so the empty texts must stay to keep later entries in place, such as
// 26 and 27 at the end. Entry 0 is a real problem, although the block checks return 0 for a sound
// block.
const char *const kProblems[] = {
    "The handle array is full!",
    "A handle with a value of MM_NULL_HANDLE was passed!",
    "Failed malloc/realloc.  The system reports that it is out of memory!",
    "A bad memory header (HDR_MEM_TEST_HDR) was detected!",
    "A bad check sum of the header values was detected!",
    "A bad memory trailer (TLR_MEM_TEST_TLR) was detected!",
    "",
    "The passed handle is still locked.  It may not be freed!",
    "The passed handle has already been freed!",
    "The passed handle's lock count is 0.  May not be unlocked again!",
    "",
    "Closing check:  The number of mallocs exceed the number of frees!",
    "",
    "Closing check:  A non-freed handle was found that is corrupted!",
    "Memory was changed while the handle was unlocked!",
    "Internal Lock error - cannot temporarily lock handle!",
    "Requested memory size is too large, ask for less!",
    "Requested memory size of 0!",
    "", "", "", "", "", "", "", "",
    "...the memory was (re-)allocated at: ",
    "...the most recent lock-sequence originated at: ",
};

std::mutex g_fileLock; // the report file and its opening
TQOS_FILE g_file = TQOS_FILE_NONE;
// Keeps a failed opening from being tried again at every report; rkmtReportFinish resets it.
bool g_fileTried = false;

// The source file text, copied up to 127 characters.
std::string sourceLine(const char *file, uint32_t line)
{
    // Longer paths lose their end, not their beginning. The caller makes sure that file is not
    // null.
    char name[128];
    size_t n = 0;
    for (; file[n] && n < sizeof name - 1; n++) name[n] = file[n];
    name[n] = 0;
    return rkmtFormat("Source -->  File: %s\t\tLine: %d\r\n", name, (int)line);
}

void writeAll(TQOS_FILE f, const std::string &text)
{
    uint32_t done = 0;
    tqOsFileWrite(f, text.data(), (uint32_t)text.size(), &done);
}

void appendToFile(const std::string &text)
{
    std::lock_guard<std::mutex> guard(g_fileLock);
    // The file is opened by the first report, so a run without reports creates none.
    if (g_file == TQOS_FILE_NONE && !g_fileTried) {
        g_fileTried = true;
        char path[600];
        if (rkmtReportPath("ert", path, sizeof path)) tqOsFileOpenPrivate(path, &g_file);
    }
    if (g_file == TQOS_FILE_NONE) return; // a file that cannot be created is skipped
    TQOS_LOCALTIME t;
    tqOsLocalTime(&t);
    // Month, day and two-digit year, so 2005 appears as 05.
    std::string stamp = rkmtFormat("\r\n%02d-%02d-%02d %02d:%02d:%02d\r\n", t.month, t.day, t.year % 100, t.hour,
                                   t.minute, t.second);
    writeAll(g_file, stamp);
    writeAll(g_file, text);
}
} // namespace

// 16 characters and the terminating zero; blocks hold and compare only the 16.
const char kRkmtHeaderGuard[17] = "HDR_MEM_TEST_HDR";
const char kRkmtTrailerGuard[17] = "TLR_MEM_TEST_TLR";

std::string rkmtFormat(const char *format, ...)
{
    char buf[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n < 0) return std::string();
    // Results of up to 511 characters fit the stack buffer and need no second pass.
    if ((size_t)n < sizeof buf) return std::string(buf, (size_t)n);
    std::string out((size_t)n + 1, '\0');
    // The first vsnprintf used up the argument list, so it has to be started again. The string has
    // one extra byte for the terminating zero, cut off afterwards.
    va_start(args, format);
    vsnprintf(&out[0], out.size(), format, args);
    va_end(args);
    out.resize((size_t)n);
    return out;
}

const char *rkmtProblemText(int problem)
{
    // Numbers outside the table give an empty text, so callers can format the result without a
    // check.
    if (problem < 0 || problem >= (int)(sizeof kProblems / sizeof kProblems[0])) return "";
    return kProblems[problem];
}

void rkmtProcessName(char *out, size_t size)
{
    char path[600];
    const char *name = "unknown";
    // Declared outside the block below because name may point to it until the final snprintf. It
    // holds 12 characters and the zero.
    char base[13];
    if (tqOsExecutablePath(path, sizeof path)) {
        const char *slash = nullptr;
        for (const char *c = path; *c; c++)
            if (*c == '\\' || *c == '/') slash = c;
        // Searching from the last slash on keeps a dot in a directory name from counting.
        // "/opt/app/longprogramname.exe" gives "longprogramn"; a path without a slash or an
        // extension gives "unknown".
        const char *dot = slash ? strrchr(slash, '.') : nullptr;
        if (slash && dot) {
            size_t n = (size_t)(dot - (slash + 1));
            if (n > 12) n = 12;
            memcpy(base, slash + 1, n);
            base[n] = 0;
            name = base;
        }
    }
    snprintf(out, size, "%s", name);
}

bool rkmtReportPath(const char *extension, char *out, size_t size)
{
    char dir[400], name[16];
    if (!tqOsTempDir(dir, sizeof dir)) return false;
    rkmtProcessName(name, sizeof name);
    // Directory and name are joined with nothing between them, so the directory has to end in its
    // separator. A path that does not fit returns false rather than a shortened name.
    int n = snprintf(out, size, "%s%s.%s", dir, name, extension);
    return n > 0 && (size_t)n < size;
}

void rkmtDump(std::string &out, const unsigned char *bytes, size_t count)
{
    for (size_t at = 0; at < count; at += 16) {
        // The last row may be shorter and is not padded, so its text column moves left. The bytes
        // 41 00 give "41 00", then "A.".
        size_t n = count - at < 16 ? count - at : 16;
        for (size_t i = 0; i < n; i++) out += rkmtFormat("%02X ", bytes[at + i]);
        out += "  ";
        for (size_t i = 0; i < n; i++) {
            unsigned char c = bytes[at + i];
            out += (c >= 0x20 && c <= 0x7E) ? (char)c : '.';
        }
        out += " \r\n";
    }
}

void rkmtEmit(const std::string &text, bool alwaysBox)
{
    // Tells rkmtReportFinish that there is something to complete with the module section.
    g_rkmt.reported = 1;
    // alwaysBox overrides an earlier choice of Ignore, which clears g_rkmt.boxes. Other reports
    // then go only to the file.
    if (g_rkmt.boxes.load() || alwaysBox) {
        if (g_rkmt.msdevfmt) {
            tqOsDebugOutput("\r");
            tqOsDebugOutput(text.c_str());
        }
        char name[16];
        rkmtProcessName(name, sizeof name);
        std::string title = rkmtFormat("Win32 MemTst -  Process: %s", name);
        std::string box = text + "\r\nAbort==Debug, Retry==Continue, Ignore==Don't Show Any More";
        int answer = tqOsMessageBox(box.c_str(), title.c_str(), TQOS_MB_ABORTRETRYIGNORE | TQOS_MB_ICONINFO);
        // Abort breaks into the debugger before the report has reached the file; the writing
        // follows once execution continues.
        if (answer == TQOS_ID_ABORT) tqOsDebugBreak();
        else if (answer == TQOS_ID_IGNORE) g_rkmt.boxes = 0;
    }
    appendToFile(text);
}

void rkmtReport(int problem, int severity, const char *op, const RKMT_BLOCK_INFO *block, const char *file,
                uint32_t line)
{
    // Lower severities matter more: a report of severity 3 needs a level of at least 3. A filtered
    // report leaves neither a box nor a file entry.
    if (severity > g_rkmt.level.load()) return;
    std::string text;
    if (block && block->hasAlloc)
        text += rkmtFormat("Malloc#: %d, Handle: %p\r\n", (int)block->alloc, reinterpret_cast<void *>(block->handle));
    text += rkmtFormat("Function: %s, Problem: %s\r\n", op, rkmtProblemText(problem));
    if (file) text += sourceLine(file, line);
    // A full handle table and exhausted memory show their box even after Ignore.
    rkmtEmit(text, problem == RKMT_P_FULL || problem == RKMT_P_NOMEM);
}

void rkmtReportMallocs(int difference, const char *op)
{
    // Treated like a report of severity 1, so it is dropped only at levels below 1.
    if (1 > g_rkmt.level.load()) return;
    std::string text = rkmtFormat("Mallocs - Frees: %d\r\n", difference);
    text += rkmtFormat("Function: %s, Problem: %s\r\n", op, rkmtProblemText(RKMT_P_MALLOCS));
    rkmtEmit(text, false);
}

void rkmtModuleSection(std::string &out)
{
    // The rows would come from a table of loaded modules that nothing fills;
    // the section keeps its heading so that readers find the same layout.
    out += "\r\n--------------Process Modules--------------\r\n\r\n";
    out += "Name       Address Range        Timestamp                      File Version    Module Path - Image Path\r\n";
    out += "---------- -------------------  -----------------------------  --------------  -------------------------------\r\n";
}

void rkmtReportFinish()
{
    std::lock_guard<std::mutex> guard(g_fileLock);
    // The section is added only if a report was made and the file could be opened.
    if (g_file != TQOS_FILE_NONE && g_rkmt.reported.load()) {
        std::string section;
        rkmtModuleSection(section);
        writeAll(g_file, section);
    }
    tqOsFileClose(g_file);
    g_file = TQOS_FILE_NONE;
    // Allows a later report to open the file again.
    g_fileTried = false;
}

void rkmtWriteModuleReport(const char *extension)
{
    char path[600];
    if (!rkmtReportPath(extension, path, sizeof path)) return;
    // Uses a file of its own and not g_file, so g_fileLock is not needed. If the path or the file
    // cannot be had, the function returns without a report.
    TQOS_FILE f = TQOS_FILE_NONE;
    if (tqOsFileOpenPrivate(path, &f) != 0) return;
    std::string section;
    rkmtModuleSection(section);
    writeAll(f, section);
    tqOsFileClose(f);
}
