// Offered file names as a peer's bytes: the safe leaf that TQGetFilename
// gives, in UTF-8 and in UTF-16 at the interface, and tqFileSafeLeaf into
// buffers of any size; the same bytes as a partner's or room's name that a
// history file is named after, in both encodings. Decoded as the interface's reader decodes it, the
// leaf holds no folder, drive, stream or character that no file name may
// hold, does not end in a dot or space, and is no device name (a "_"
// goes before one).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "toolkit/rkmemory.h"
#include "toolkit/rktext.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/files/tqfile.h"
#include "tqclient/cmsgpres/services/tqhist.h"

namespace {

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

bool startsNoCase(const std::vector<TQWCHAR> &s, const char *word)
{
    for (size_t i = 0; word[i]; i++) {
        TQWCHAR c = i < s.size() ? s[i] : 0;
        if (c >= 'a' && c <= 'z') c = (TQWCHAR)(c - 32);
        if (c != (TQWCHAR)word[i]) return false;
    }
    return true;
}

// The leaf as UTF-16 units is safe.
void checkLeaf(const std::vector<TQWCHAR> &leaf)
{
    check(!leaf.empty());
    for (TQWCHAR c : leaf) check(c >= 0x20 && c != 0x7F && !(c < 0x80 && strchr("\\/:*?\"<>|", (int)c)));
    check(leaf.back() != '.' && leaf.back() != ' ');
    // The part before the first dot, without trailing spaces.
    std::vector<TQWCHAR> base;
    for (TQWCHAR c : leaf) {
        if (c == '.') break;
        base.push_back(c);
    }
    while (!base.empty() && base.back() == ' ') base.pop_back();
    bool device = false;
    if (base.size() == 3)
        for (const char *w : {"CON", "PRN", "AUX", "NUL"}) device = device || startsNoCase(base, w);
    if (base.size() == 4 && (startsNoCase(base, "COM") || startsNoCase(base, "LPT"))) {
        TQWCHAR d = base[3];
        device = (d >= '0' && d <= '9') || d == 0xB9 || d == 0xB2 || d == 0xB3;
    }
    check(!device);
}

std::vector<TQWCHAR> decode(const char *utf8)
{
    std::vector<TQWCHAR> wide(UTF8CharCount(utf8));
    UTF8ToUnicode(utf8, wide.data());
    wide.pop_back();
    return wide;
}

// A history file name made from the name in one interface encoding: the
// folder, then one leaf that holds no separator, drive, wildcard or
// control character.
void checkHistoryName(const std::string &name, uint16_t encoding)
{
    TQSetTextEncoding(encoding);
    std::vector<TQWCHAR> wide = decode(name.c_str());
    wide.push_back(0);
    const void *api = encoding ? static_cast<const void *>(wide.data()) : name.c_str();
    char *path = nullptr;
    if (tqHistMakeFileName("hist", api, api, 1, &path) == 0) {
        std::vector<TQWCHAR> units = decode(path);
        check(units.size() > 5 && !memcmp(path, "hist\\", 5));
        for (size_t i = 5; i < units.size(); i++) {
            TQWCHAR c = units[i];
            check(c >= 0x20 && c != 0x7F && !(c < 0x80 && strchr("\\/:*?\"<>|", (int)c)));
        }
    }
    tqMemFree(&path);
    TQSetTextEncoding(0);
}

struct Engine {
    Engine()
    {
        if (TQInitialize()) __builtin_trap();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Engine engine;
    // The first byte picks a buffer size for the sanitiser alone.
    size_t room = size ? 6 + data[0] % 64 : 6;
    std::string name(reinterpret_cast<const char *>(data) + (size ? 1 : 0), size ? size - 1 : 0);
    name = name.substr(0, strlen(name.c_str()));

    std::vector<char> out(room + 1, '#');
    tqFileSafeLeaf(name.c_str(), out.data(), room);
    check(out[room] == '#' && memchr(out.data(), 0, room));
    checkLeaf(decode(out.data()));

    RKMM_HANDLE file = 0;
    TQ_FILE *f = nullptr;
    if (tqFileNew(&file, &f)) return 0;
    int set = tqFileSetText(&f->name, name.c_str());
    RKMM_UNLOCK(file);
    if (!set) {
        std::vector<char> bytes(name.size() + 16);
        check(TQGetFilename(file, bytes.data(), (uint32_t)bytes.size()) == 0);
        std::vector<TQWCHAR> fromBytes = decode(bytes.data());
        checkLeaf(fromBytes);
        TQSetTextEncoding(1);
        std::vector<TQWCHAR> wide(name.size() + 16);
        int r = TQGetFilename(file, wide.data(), (uint32_t)wide.size());
        TQSetTextEncoding(0);
        check(r == 0);
        std::vector<TQWCHAR> units(wide.data(), wide.data() + UnicodeLength(wide.data()));
        check(units == fromBytes);
        checkLeaf(units);
    }
    TQReleaseFile(&file);
    checkHistoryName(name, 0);
    checkHistoryName(name, 1);
    return 0;
}
