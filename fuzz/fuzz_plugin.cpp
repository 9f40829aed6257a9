// A plug-in description as the client reads it from its parsed document:
// arbitrary documents (elements, texts and attributes from the
// description's own words, paths, addresses and class identifiers, or raw
// text) through the portable reader with its checks, and the checks alone
// on raw text. A description taken brings no library or picture outside
// the plug-ins folder, no address the shell would open other than a web or
// mail address, no class identifier that is not a GUID, and an action
// always has a display text.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "fuzzwide.h"
#include "fuzzxmltree.h"
#include "plugins/plugincheck.h"
#include "plugins/pluginread.h"

namespace {

const wchar_t *const kNames[] = {L"Quillet", L"plugin", L"name", L"creator", L"version", L"action", L"tab",
                                 L"listener", L"text", L"image", L"url", L"dll", L"guid", L"PLUGIN", L"Text",
                                 L"other"};
const wchar_t *const kAttributes[] = {L"context", L"main", L"conversation", L"menu", L"pane", L"language",
                                      L"actionfunction", L"validatefunction", L"initfunction", L"unloadfunction",
                                      L"name"};
const wchar_t *const kValues[] = {
    L"contact", L"folder", L"true", L"FALSE", L"false", L"en", L"enGB", L"de", L"", L" ", L"run", L"tool.dll",
    L"sub\\tool.dll", L"sub/./tool.dll", L"..\\evil.dll", L"C:\\evil.dll", L"\\\\host\\share\\x.dll", L"a:b.dll",
    L"tool.dll|101", L"tool.dll|", L"|5", L"pic.bmp", L"... ", L"https://example.org/", L"HTTP://x", L"mailto:a@b",
    L"javascript:alert(1)", L"file:///c:/x", L"http://", L"{01234567-89AB-CDEF-0123-456789abcdef}",
    L"01234567-89ab-cdef-0123-456789ABCDEF", L"{0123456-89AB-CDEF-0123-456789ABCDEF}", L"Name", L"1.0"};
const FuzzXmlWords kWords = {kNames, sizeof kNames / sizeof *kNames, kAttributes,
                             sizeof kAttributes / sizeof *kAttributes, kValues, sizeof kValues / sizeof *kValues};
const std::wstring kFolder = L"C:\\Program Files\\Client\\plugins\\";

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

// A path the reader took: inside the folder, no component that leaves it
// or names a stream.
void CheckInside(const std::wstring &path)
{
    check(path.size() > kFolder.size() && path.size() <= 259 && !path.compare(0, kFolder.size(), kFolder));
    std::wstring rest = path.substr(kFolder.size());
    check(rest.find(L':') == std::wstring::npos && rest.find(L'/') == std::wstring::npos && rest[0] != L'\\');
    size_t start = 0;
    for (;;) {
        size_t end = rest.find(L'\\', start);
        std::wstring part = rest.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        check(!part.empty() && part.find_first_not_of(L". ") != std::wstring::npos);
        if (end == std::wstring::npos) break;
        start = end + 1;
    }
}

void CheckImage(const std::wstring &image)
{
    if (image.empty()) return;
    size_t bar = image.find(L'|');
    CheckInside(image.substr(0, bar));
    if (bar != std::wstring::npos) {
        std::wstring number = image.substr(bar + 1);
        check(!number.empty() && number.size() <= 5 && number.find_first_not_of(L"0123456789") == std::wstring::npos);
    }
}

void CheckGuid(const std::wstring &guid)
{
    check(guid.size() == 36);
    for (size_t i = 0; i < 36; i++) {
        wchar_t c = guid[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        check(dash ? c == L'-' : ((c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'F')));
    }
}

void CheckRecord(const PluginRecord &r)
{
    if (!r.library.empty()) CheckInside(r.library);
    CheckImage(r.image);
    switch (r.kind) {
    case PluginRecord::kAction:
        check(!r.text.empty());
        check(r.url.empty() || IsShellSafeLink(r.url.c_str()));
        check(!r.inMenus || !(r.contactContext && r.folderContext));
        break;
    case PluginRecord::kTab:
        check(!r.inMenus);
        if (!r.guid.empty()) CheckGuid(r.guid);
        break;
    default:
        check(r.kind == PluginRecord::kListener && !r.inMenus && r.url.empty() && r.image.empty());
        break;
    }
}

// The checks on raw text.
void Checks(const std::wstring &text)
{
    std::wstring out;
    if (ResolvePluginPath(kFolder, text, out)) CheckInside(out);
    if (ResolvePluginImage(kFolder, text, out)) CheckImage(out);
    if (CheckPluginClassId(text, out)) CheckGuid(out);
    if (IsShellSafeLink(text.c_str())) check(text.size() > 7);
    std::wstring chosen;
    const PluginLanguage own = {L"en", L"GB"};
    PickPluginText(chosen, text.c_str(), L"x", own);
    check(chosen.empty() || text.empty() || text.size() == 2 || text.size() == 4);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size && data[0] == 0xFF) {
        Checks(FuzzWideText(data + 1, size - 1));
        return 0;
    }
    std::unique_ptr<FuzzXmlNode> document = FuzzXmlDocument(data, size, kWords, 64);
    std::vector<PluginRecord> records;
    const PluginLanguage own = {L"en", L"GB"};
    if (ReadPluginDescription(FuzzXmlView(*document), kFolder, L"tool.plx", own, records) == kPluginAccepted)
        for (const PluginRecord &r : records) CheckRecord(r);
    return 0;
}
