// Received RTF and the emoticon scan on arbitrary bytes: the cleaner, the
// colour rule and the picture-group replacement stay within their input,
// what the cleaner leaves plants no object, picture, field or hidden text,
// and the scan's forms lie within the text.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "emoticons.h"
#include "rtfreceived.h"
#include "rtfscan.h"

namespace {

const char *const kPlanted[] = {"object", "objdata", "pict", "fldinst", "field", "fldrslt", "v", "bin"};

// No control word of `kPlanted` is left anywhere in the text.
void CheckClean(const std::string &rtf)
{
    for (size_t i = 0; i < rtf.size();) {
        RtfWord word;
        if (RtfReadWord(rtf.data(), rtf.size(), i, &word)) {
            for (const char *name : kPlanted)
                if (RtfWordIs(word, name)) __builtin_trap();
            i = word.end;
        } else {
            i = RtfSkipToken(rtf.data(), rtf.size(), i);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *rtf = reinterpret_cast<const char *>(data);
    std::string clean = CleanReceivedRtf(rtf, size);
    // At most the closing braces of groups left open are added.
    if (clean.size() > size + 16) __builtin_trap();
    CheckClean(clean);
    // Cleaning what was cleaned changes nothing.
    if (CleanReceivedRtf(clean.data(), clean.size()) != clean) __builtin_trap();

    for (uint32_t background : {0xFFFFFFu, 0u, 0x808080u}) {
        std::string adjusted = AdjustRtfColors(rtf, size, background);
        if (background == 0x808080u && adjusted != std::string(rtf, size)) __builtin_trap();
    }

    std::vector<int> indexes;
    for (size_t i = 0; i < size && i < 16; i++) indexes.push_back((int)(int8_t)data[i] % 14);
    std::string text = ReplacePictureGroups(rtf, size, indexes);
    if (text.size() > size + 5 * indexes.size()) __builtin_trap();

    std::vector<wchar_t> wide(rtf, rtf + size);
    const int end = (int)wide.size();
    for (const EmoticonHit &hit : ScanEmoticons(wide.data(), end, 0)) {
        if (hit.index < 0 || hit.index >= kEmoticonCount) __builtin_trap();
        if (hit.start < 0 || hit.start + hit.length - 1 > end) __builtin_trap();
    }
    if (EmoticonDisplayLength(wide.data(), end) > end) __builtin_trap();
    return 0;
}
