// Received rich text on arbitrary bytes, through every portable reader the
// provider and the client hand it to before a rich-edit control reads it:
// the test whether a text is RTF at all, the cleaner (alone and as the
// readers call it, with plain text made RTF of itself), the plain text the
// provider answers as RTF, the clipboard's rich text as a paste takes it,
// the colour rule, a header line put in front, the picture-group
// replacement and the emoticon scans. All stay within their input; what
// reaches a control is RTF that plants no object, picture, field or hidden
// text and nests no deeper than the cleaner's bound.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "emoticons.h"
#include "rtflead.h"
#include "rtfpaste.h"
#include "rtfreceived.h"
#include "rtfscan.h"

namespace {

const char *const kPlanted[] = {"object", "objdata", "pict", "fldinst", "field", "fldrslt", "v", "bin"};
// The cleaner's bound on nesting.
const size_t kMaxDepth = 16;

// No control word of `kPlanted` is left anywhere in the text, and no group
// nests deeper than the bound.
void CheckClean(const std::string &rtf)
{
    size_t depth = 0;
    for (size_t i = 0; i < rtf.size();) {
        RtfWord word;
        if (RtfReadWord(rtf.data(), rtf.size(), i, &word)) {
            for (const char *name : kPlanted)
                if (RtfWordIs(word, name)) __builtin_trap();
            i = word.end;
            continue;
        }
        if (rtf[i] == '{' && ++depth > kMaxDepth) __builtin_trap();
        if (rtf[i] == '}' && depth-- == 0) __builtin_trap();
        i = RtfSkipToken(rtf.data(), rtf.size(), i);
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

    // The bytes as a text the readers stream in: RTF cleaned, anything else
    // made RTF of itself; either way a control reads it as RTF.
    const bool rich = IsRichText(rtf, size);
    std::string readable = ReadableReceivedRtf(rtf, size);
    if (rich && readable != clean) __builtin_trap();
    if (!IsRichText(readable.data(), readable.size())) __builtin_trap();
    CheckClean(readable);

    // The same bytes as a wide text (the provider's side): the same answer,
    // and plain text answered as RTF passes the client's cleaner unchanged.
    std::vector<wchar_t> wide(rtf, rtf + size);
    wide.push_back(0);
    const size_t wideEnd = wcslen(wide.data());
    if (wideEnd == size && IsRichText(wide.data()) != rich) __builtin_trap();
    std::string answered = PlainTextAsRtf(wide.data());
    if (!IsRichText(answered.data(), answered.size())) __builtin_trap();
    if (CleanReceivedRtf(answered.data(), answered.size()) != answered) __builtin_trap();

    // The bytes as the clipboard's rich text: read up to the first NUL,
    // cleaned as a peer's, and what it shows counted within its bytes.
    PastedRtf pasted = ReadPastedRtf(rtf, size);
    const size_t toNul = strnlen(rtf, size);
    if (IsRichText(rtf, toNul) != !pasted.rtf.empty()) __builtin_trap();
    if (!pasted.rtf.empty() && pasted.rtf != CleanReceivedRtf(rtf, toNul)) __builtin_trap();
    if (pasted.shown > pasted.rtf.size()) __builtin_trap();
    if (RtfShownLength(rtf, size) > size) __builtin_trap();

    for (uint32_t background : {0xFFFFFFu, 0u, 0x808080u}) {
        std::string adjusted = AdjustRtfColors(clean.data(), clean.size(), background);
        if (background == 0x808080u && adjusted != clean) __builtin_trap();
        AdjustRtfColors(rtf, size, background);
    }

    // A header line in front of the cleaned text: refused, or the text with
    // more in it that the cleaner leaves as it is.
    RtfLead lead;
    lead.paragraph = "\\sb100";
    lead.face = L"Tahoma";
    lead.runs = {{L"Bo \u00C5", 0x112233u}, {L" (12:00)", 0x969696u}};
    const std::string led = PrependRtfLead(clean.data(), clean.size(), lead);
    if (!led.empty() && (led.size() <= clean.size() || CleanReceivedRtf(led.data(), led.size()) != led))
        __builtin_trap();
    PrependRtfLead(rtf, size, lead);

    std::vector<int> indexes;
    for (size_t i = 0; i < size && i < 16; i++) indexes.push_back((int)(int8_t)data[i] % 14);
    std::string text = ReplacePictureGroups(rtf, size, indexes);
    if (text.size() > size + 5 * indexes.size()) __builtin_trap();

    const int end = (int)wideEnd;
    std::vector<EmoticonHit> all = ScanEmoticons(wide.data(), end, 0);
    for (const EmoticonHit &hit : all) {
        if (hit.index < 0 || hit.index >= kEmoticonCount) __builtin_trap();
        if (hit.start < 0 || hit.start + hit.length - 1 > end) __builtin_trap();
    }
    // One message's pictures: the first of the scan's forms in text order,
    // no more than the bound.
    std::vector<EmoticonHit> pictures = ScanMessageEmoticons(wide.data(), end, 0);
    if (pictures.size() > (size_t)kMaxMessagePictures) __builtin_trap();
    if (pictures.size() != (all.size() < (size_t)kMaxMessagePictures ? all.size() : (size_t)kMaxMessagePictures))
        __builtin_trap();
    if (!pictures.empty() && pictures.back().start != all.back().start) __builtin_trap();
    if (EmoticonDisplayLength(wide.data(), end) > end) __builtin_trap();
    return 0;
}
