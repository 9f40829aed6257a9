// Loads the engine DLL the way its callers do, checks its exports and calls
// a few of them. Exit code 0 when everything resolved and behaved.
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "tqenv2.h"

namespace {
// Takes the first word of each line after EXPORTS in a module-definition file, passing over blank
// lines and lines that start with a semicolon: "  Name @3" gives Name. A file that cannot be
// opened gives no names, which main counts as a failure.
std::vector<std::string> readExports(const char *defPath)
{
    std::vector<std::string> names;
    std::ifstream in(defPath);
    std::string line;
    bool inExports = false;
    while (std::getline(in, line)) {
        size_t b = line.find_first_not_of(" \t\r");
        if (b == std::string::npos || line[b] == ';') continue;
        // When the word runs to the end of the line, the search gives npos and substr cuts the
        // oversized length down to what is left.
        std::string word = line.substr(b, line.find_first_of(" \t\r", b) - b);
        if (word == "EXPORTS") inExports = true;
        else if (inExports) names.push_back(word);
    }
    return names;
}
// An export by name, as the typed pointer of its declaration.
template <typename F> F proc(HMODULE dll, const char *name)
{
    // Null when the export is missing, so the result must be tested before use.
    return reinterpret_cast<F>(reinterpret_cast<void *>(GetProcAddress(dll, name)));
}
} // namespace

int main(int argc, char **argv)
{
    HMODULE dll = LoadLibraryA("tqenv2.dll");
    if (!dll) {
        printf("tqenv2.dll: not loaded (error %lu)\n", GetLastError());
        return 1;
    }
    printf("tqenv2.dll loaded\n");
    int failures = 0;
    if (argc > 1) {
        std::vector<std::string> names = readExports(argv[1]);
        int found = 0;
        for (const std::string &n : names) {
            if (GetProcAddress(dll, n.c_str())) found++;
            else {
                printf("missing export: %s\n", n.c_str());
                failures++;
            }
        }
        printf("exports: %d of %d resolve by name\n", found, (int)names.size());
        if (names.empty()) failures++;
    }

    auto toUnicode = proc<decltype(&UTF8ToUnicode)>(dll, "UTF8ToUnicode");
    auto toUtf8 = proc<decltype(&UnicodeToUTF8)>(dll, "UnicodeToUTF8");
    auto getGmt = proc<decltype(&RkdateGetGMT)>(dll, "RkdateGetGMT");
    auto alloc = proc<decltype(&RkmemTestAllocLocked)>(dll, "RkmemTestAllocLocked");
    auto unlock = proc<decltype(&RkmmTestUnlock)>(dll, "RkmmTestUnlock");
    auto freeLocked = proc<decltype(&RkmemTestFreeLocked)>(dll, "RkmemTestFreeLocked");
    if (!toUnicode || !toUtf8 || !getGmt || !alloc || !unlock || !freeLocked) {
        printf("a probed export is missing\n");
        return 1;
    }

    // Five characters of one unit and an emoji that needs a surrogate pair make the 7 units tested
    // below. In UTF-8 they take 2 + 2 + 2 + 1 + 4 = 11 bytes.
    const char *text = "Gr\xC3\xBC\xC3\x9F \xF0\x9F\x98\x80";
    wchar_t wide[32];
    uint32_t units = toUnicode(text, wide);
    char back[64];
    uint32_t bytes = toUtf8(wide, back);
    printf("UTF8ToUnicode: %u units; UnicodeToUTF8: %u bytes, %s\n", units, bytes,
           strcmp(back, text) == 0 ? "round trip equal" : "ROUND TRIP DIFFERS");
    if (units != 7 || strcmp(back, text) != 0) failures++;

    uint32_t seconds = 0;
    TQRESULT r = getGmt(&seconds, 0);
    // The local time is printed just for comparison by eye; the test asks for result 0 and a
    // non-zero time.
    SYSTEMTIME st;
    GetLocalTime(&st);
    printf("RkdateGetGMT: result %u, %u seconds (local %04u-%02u-%02u %02u:%02u)\n", r, seconds, st.wYear, st.wMonth,
           st.wDay, st.wHour, st.wMinute);
    if (r != 0 || seconds == 0) failures++;

    RKMM_HANDLE h = 0;
    void *p = nullptr;
    r = alloc(64, &h, &p, 1, RKMM_AT);
    printf("RkmemTestAllocLocked: result %u, handle %s\n", r, h ? "non-zero" : "zero");
    if (r != 0 || !h) failures++;
    // Unlocked before the free, while h still names the block; the free takes the handle's address
    // so that it can zero it, which the last test checks.
    unlock(h, RKMM_AT);
    freeLocked(&h, RKMM_AT);
    printf("RkmemTestFreeLocked: handle %s\n", h ? "NOT CLEARED" : "cleared");
    if (h) failures++;

    auto setEncoding = proc<decltype(&TQSetTextEncoding)>(dll, "TQSetTextEncoding");
    auto getEncoding = proc<decltype(&TQGetTextEncoding)>(dll, "TQGetTextEncoding");
    if (setEncoding && getEncoding) {
        // Starts at a value that is neither set nor expected, so a getter that writes nothing
        // fails the test. After 2 is set the probe expects 1 back.
        uint16_t encoding = 9;
        setEncoding(2);
        getEncoding(&encoding);
        printf("TQSetTextEncoding(2): TQGetTextEncoding gives %u\n", encoding);
        if (encoding != 1) failures++;
        setEncoding(0);
    } else {
        failures++;
    }

    FreeLibrary(dll);
    printf("%s\n", failures ? "probe FAILED" : "probe passed");
    return failures ? 1 : 0;
}
