// The user's language code and the double-byte lead-byte rules.
#include "rktext.h"

#include "../platform/tqos.h"

namespace {
// Turns a pair of operating-system language identifiers into the engine's own language code, and
// uses that code to step through double-byte text. RkGetLanguageCode fetches the system and user
// identifiers, and RkLanguageCodeFromIds picks one and translates it. The code then selects the
// lead-byte ranges in RkIsLeadByte, on which RkNextChar and RkLastCharStart build. Codes 25, 26,
// 42 and 43 are the double-byte ones, so both switches have to agree on them.
enum : uint16_t {
    LANG_AR = 0x01, LANG_BG = 0x02, LANG_ZH = 0x04, LANG_CS = 0x05, LANG_DA = 0x06, LANG_DE = 0x07,
    LANG_EL = 0x08, LANG_EN = 0x09, LANG_ES = 0x0A, LANG_FI = 0x0B, LANG_FR = 0x0C, LANG_HE = 0x0D,
    LANG_HU = 0x0E, LANG_IT = 0x10, LANG_JA = 0x11, LANG_KO = 0x12, LANG_NL = 0x13, LANG_NO = 0x14,
    LANG_PL = 0x15, LANG_RO = 0x18, LANG_RU = 0x19, LANG_HR_SR = 0x1A, LANG_SK = 0x1B, LANG_SQ = 0x1C,
    LANG_SV = 0x1D, LANG_TH = 0x1E, LANG_TR = 0x1F, LANG_UK = 0x22, LANG_SL = 0x24, LANG_ET = 0x25,
    LANG_LV = 0x26, LANG_LT = 0x27, LANG_VI = 0x2A, LANG_FO = 0x38,
};
// The low 10 bits hold the primary language and the rest the sublanguage: 0x0804 splits into 4 and
// 2, which becomes code 42.
inline uint16_t primary(uint16_t id) { return id & 0x3FF; }
inline uint16_t sub(uint16_t id) { return id >> 10; }
} // namespace

uint16_t RkLanguageCodeFromIds(uint16_t systemLangId, uint16_t userLangId)
{
    uint16_t id = systemLangId;
    uint16_t up = primary(userLangId);
    // The system language wins unless the user's is Chinese, Japanese or Korean: system 0x0409
    // with user 0x0411 gives 25, but with user 0x0407 it stays 12.
    if (userLangId != systemLangId && (up == LANG_ZH || up == LANG_JA || up == LANG_KO)) id = userLangId;
    switch (primary(id)) {
    case LANG_AR: return 1;
    case LANG_BG: return 2;
    case LANG_ZH: return sub(id) == 2 ? 42 : 43; // SUBLANG_CHINESE_SIMPLIFIED (PRC)
    case LANG_CS:
    case LANG_FO: return 5;
    case LANG_DA: return 6;
    case LANG_DE: return sub(id) == 2 ? 8 : 7; // Swiss German
    case LANG_EL: return 9;
    case LANG_EN: return sub(id) == 2 ? 11 : sub(id) == 3 ? 10 : 12; // UK, Australia
    case LANG_ES: return 13;
    case LANG_FI: return 16;
    case LANG_FR: return sub(id) == 3 ? 18 : 17; // Canada
    case LANG_HE: return 20;
    case LANG_HU: return 22;
    case LANG_IT: return 24;
    case LANG_JA: return 25;
    case LANG_KO: return 26;
    case LANG_NL: return 29;
    case LANG_NO: return 30;
    case LANG_PL: return 31;
    case LANG_RO: return 34;
    case LANG_RU:
    case LANG_UK: return 35;
    case LANG_HR_SR: return 21;
    case LANG_SK: return 36;
    case LANG_SQ: return 38;
    case LANG_SV: return 39;
    case LANG_TH: return 40;
    case LANG_TR: return 41;
    case LANG_SL: return 37;
    case LANG_ET: return 15;
    case LANG_LV: return 28;
    case LANG_LT: return 27;
    case LANG_VI: return 135;
    default: return 12;
    }
}

uint16_t RkGetLanguageCode(void)
{
    uint16_t sys = 0, user = 0;
    tqOsLanguageIds(&sys, &user);
    return RkLanguageCodeFromIds(sys, user);
}

int RkIsLeadByte(unsigned char byte, uint16_t language)
{
    switch (language) {
    // 0xA0 to 0xDF are single bytes here, so 0xB1 stands alone while 0x83 opens a pair.
    case 25: return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 26: return byte >= 0xA1 && byte <= 0xFE;
    case 42:
    case 43: return byte >= 0x81 && byte <= 0xFE;
    default: return 0;
    }
}

const char *RkNextChar(const char *pos, uint16_t language)
{
    // A lead byte directly before the terminator counts as one byte, so the step can't jump over
    // the end of the string.
    if (RkIsLeadByte((unsigned char)pos[0], language) && pos[1]) return pos + 2;
    return pos + 1;
}

// Walks forward from start because a trail byte can look like a lead byte, which makes stepping
// back from end ambiguous. With code 25, the bytes 83 83 41 give offset 2. An empty range returns
// start.
const char *RkLastCharStart(const char *start, const char *end, uint16_t language)
{
    const char *p = start, *last = start;
    while (p < end) {
        last = p;
        p = RkNextChar(p, language);
    }
    return last;
}
