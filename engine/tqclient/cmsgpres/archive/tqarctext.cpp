// Reading the archive's texts: hits of a results XML, the conv element of a
// hit or session, the session reference, participants and the summary text.
#include <string.h>

#include <string>

#include "toolkit/tqmem.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqarc.h"
#include "tqarcxml.h"

namespace {
// Buffer of a hit's "number" and an iteminfo's "len".
const uint32_t kNumberSize = 16;

// Reads a decimal attribute of the last start tag; false when it is missing
// or does not fit.
bool numberAttribute(TQ_XML_READER *r, const char *name, uint32_t *value)
{
    char text[kNumberSize];
    if (tqXmlGetAttribute(r, name, text, sizeof text) != TQ_XML_ATTRIBUTE) return false;
    RkTextToNumber(value, text, RK_RADIX_DEC, (uint16_t)strlen(text));
    return true;
}

// The content of the text's first "conv" element, as it stands in the text.
TQRESULT convContent(const char *text, const char **content, uint32_t *length)
{
    TQ_XML_READER r;
    if (tqXmlInit(&r, text)) return TQ_ERR_ARC_NOT_XML;
    if (tqXmlFindElement(&r, "conv", nullptr) != TQ_XML_START) return TQ_ERR_ARC_NO_ELEMENT;
    *content = nullptr;
    *length = 0;
    if (tqXmlElementContent(&r, nullptr, 0, content, length) || !*content) return TQ_ERR_ARC_READER;
    return 0;
}

// Moves the reader on to the next hit numbered `number`, passing over hits
// with other numbers; a hit without a number ends the search.
TQRESULT nextHit(TQ_XML_READER *r, uint16_t number)
{
    for (;;) {
        if (tqXmlFindElement(r, "hit", nullptr) != TQ_XML_START) return TQ_ERR_ARC_NO_HIT;
        char text[kNumberSize];
        if (tqXmlGetAttribute(r, "number", text, sizeof text) != TQ_XML_ATTRIBUTE) return TQ_ERR_ARC_NO_HIT;
        uint16_t n = 0;
        RkTextToShort(&n, text, RK_RADIX_DEC, (uint16_t)strlen(text));
        if (n == number) return 0;
    }
}

// Moves the reader onto the hit numbered `number`, searching from the start.
TQRESULT findHit(TQ_XML_READER *r, const char *xml, uint16_t number)
{
    if (tqXmlInit(r, xml)) return TQ_ERR_ARC_NOT_XML;
    return nextHit(r, number);
}

// Reads the len of the current iteminfo. A len larger than the text that
// holds it cannot be right and counts as missing.
TQRESULT hitLength(TQ_XML_READER *r, uint32_t *len)
{
    if (!numberAttribute(r, "len", len)) return TQ_ERR_ARC_NO_ATTR;
    if (*len > r->length) return TQ_ERR_ARC_NO_ATTR;
    return 0;
}

bool named(const TQ_XML_SPAN &name, const char *what)
{
    return name.length == strlen(what) && memcmp(name.text, what, name.length) == 0;
}

// Replaces the character references of a summary text and drops CR and LF.
std::string decodeSummary(const char *p, const char *end)
{
    std::string out;
    auto put = [&out](char c) {
        if (c != '\r' && c != '\n') out += c;
    };
    auto follows = [&](const char *at, const char *what) {
        size_t n = strlen(what);
        return (size_t)(end - at) >= n && memcmp(at, what, n) == 0;
    };
    while (p < end) {
        char c = *p++;
        if (c != '&') {
            put(c);
            continue;
        }
        if (p >= end) break; // a trailing "&" is dropped
        if (*p == 'g' || *p == 'l') {
            char which = *p++;
            if (p < end) {
                if (*p == 't') put(which == 'g' ? '>' : '<');
                p++;
            }
            if (p < end && *p == ';') p++;
        } else if (follows(p, "amp;")) {
            put('&');
            p += 4;
        } else if (follows(p, "apos;")) {
            put('\'');
            p += 5;
        } else if (follows(p, "quot;")) {
            put('"');
            p += 5;
        } else {
            put(*p++);
        }
    }
    return out;
}
} // namespace

TQRESULT tqArcXmlHitSize(const char *resultsXml, uint16_t number, uint32_t *size)
{
    if (!size) return TQ_ERR_ARG;
    *size = 0;
    TQ_XML_READER r;
    TQRESULT e = findHit(&r, resultsXml, number);
    if (e) return e;
    if (tqXmlFindElement(&r, "iteminfo", nullptr) != TQ_XML_START) return TQ_ERR_ARC_NO_ATTR;
    uint32_t len = 0;
    if ((e = hitLength(&r, &len)) != 0) return e;
    *size = len + 3;
    return 0;
}

TQRESULT tqArcXmlHitCopy(const char *resultsXml, uint16_t number, char *buffer, uint32_t size)
{
    if (!buffer || !size) return TQ_ERR_ARG;
    buffer[0] = 0;
    TQ_XML_READER r;
    TQRESULT e = findHit(&r, resultsXml, number);
    if (e) return e;
    if (tqXmlFindElement(&r, "iteminfo", nullptr) != TQ_XML_START) return TQ_ERR_ARC_NO_ELEMENT;
    uint32_t len = 0;
    if (hitLength(&r, &len) == 0 && len == 0) return 0; // an empty hit text
    int c = tqXmlElementContent(&r, buffer, size, nullptr, nullptr);
    if (c == TQ_XML_NO_ROOM) return TQ_ERR_TOO_LONG;
    return c ? TQ_ERR_ARC_READER : 0;
}

TQRESULT tqArcXmlEachHit(const char *resultsXml, TQ_ARC_HIT_TAKE take, void *context)
{
    if (!take) return TQ_ERR_ARG;
    TQ_XML_READER r;
    if (tqXmlInit(&r, resultsXml)) return 0;
    // Each hit is looked for from where the last one was read, so the text
    // is read once whatever the number of hits. Hits stop at the first one
    // missing, without its iteminfo or len, or with a text longer than
    // len + 2 bytes.
    for (uint32_t n = 1; n <= 0xFFFF; n++) {
        if (nextHit(&r, (uint16_t)n)) return 0;
        if (tqXmlFindElement(&r, "iteminfo", nullptr) != TQ_XML_START) return 0;
        uint32_t len = 0;
        if (hitLength(&r, &len)) return 0;
        const char *content = "";
        uint32_t length = 0;
        if (len) {
            const char *at = nullptr;
            if (tqXmlElementContent(&r, nullptr, 0, &at, &length)) return 0;
            if (!at) length = 0;
            if ((uint64_t)length > (uint64_t)len + 2) return 0;
            if (at) content = at;
        }
        TQRESULT e = take(context, content, length);
        if (e) return e;
    }
    return 0;
}

TQRESULT tqArcXmlConvAttribute(const char *text, const char *name, char *value, uint32_t capacity,
                               uint32_t *size)
{
    if (!name || !value || !capacity) return TQ_ERR_ARG;
    value[0] = 0;
    if (size) *size = 0;
    TQ_XML_READER r;
    if (tqXmlInit(&r, text)) return TQ_ERR_ARC_NOT_XML;
    if (tqXmlFindElement(&r, "conv", nullptr) != TQ_XML_START) return TQ_ERR_ARC_NO_ATTR;
    int c = tqXmlGetAttribute(&r, name, value, capacity);
    if (c == TQ_XML_NO_ROOM) return TQ_ERR_TOO_LONG;
    if (c != TQ_XML_ATTRIBUTE) {
        value[0] = 0;
        return TQ_ERR_ARC_NO_ATTR;
    }
    if (size) *size = value[0] ? (uint32_t)strlen(value) + 1 : 0;
    return 0;
}

TQRESULT tqArcXmlConvContent(const char *text, char *buffer, uint32_t *size)
{
    if (!size) return TQ_ERR_ARG;
    const char *content = nullptr;
    uint32_t length = 0;
    TQRESULT e = convContent(text, &content, &length);
    if (e) return e;
    uint32_t needed = length ? length + 1 : 0;
    if (!buffer) {
        *size = needed;
        return 0;
    }
    if (*size < length + 1) return TQ_ERR_TOO_LONG;
    memcpy(buffer, content, length);
    buffer[length] = 0;
    *size = needed;
    return 0;
}

TQRESULT tqArcMakeSessionRequest(const char *hit, char **request)
{
    if (!request) return TQ_ERR_ARG;
    *request = nullptr;
    TQ_XML_READER r;
    if (tqXmlInit(&r, hit)) return TQ_ERR_ARC_NOT_XML;
    std::string out = "<info>";
    // Each search goes on from where the last stopped: no file, no slen.
    static const char *const kParts[] = {"aid", "file", "slen"};
    for (const char *part : kParts) {
        if (tqXmlFindElement(&r, part, nullptr) != TQ_XML_START) {
            if (part == kParts[0]) return TQ_ERR_ARC_NO_ELEMENT;
            break;
        }
        const char *content = nullptr;
        uint32_t length = 0;
        if (tqXmlElementContent(&r, nullptr, 0, &content, &length) || !content) return TQ_ERR_ARC_READER;
        out.append("<").append(part).append(">");
        out.append(content, length);
        out.append("</").append(part).append(">");
    }
    out += "</info>";
    return tqStrDup(request, out.c_str(), 0);
}

TQRESULT tqArcXmlReadUser(TQ_XML_READER *reader, int session, RKF_FIELD **entry)
{
    *entry = nullptr;
    TQ_XML_SPAN uid = {}, oid = {}, dn = {}, fn = {}, ln = {}, full = {};
    TQ_XML_SPAN name, value;
    while (tqXmlNextAttribute(reader, &name, &value) == 0) {
        TQ_XML_SPAN *slot = named(name, "uid")    ? &uid
                            : named(name, "oid")  ? &oid
                            : named(name, "dn")   ? &dn
                            : named(name, "fn")   ? &fn
                            : named(name, "ln")   ? &ln
                            : named(name, "name") ? &full
                                                  : nullptr;
        if (slot && !slot->text) *slot = value;
    }
    if (session ? !oid.text && !dn.text : !oid.text && !fn.text && !ln.text && !full.text) return 0;
    RKF_FIELD *list = nullptr;
    TQRESULT r = 0;
    if (session && uid.text && uid.length) r = tqArcAddText(&list, TQ_TAG_UID, uid.text, uid.length, RKF_TYPE_TEXT);
    if (!r && oid.text) r = tqArcAddText(&list, TQ_TAG_DN, oid.text, oid.length, RKF_TYPE_TEXT);
    else if (!r && session && dn.text) r = tqArcAddText(&list, TQ_TAG_DN, dn.text, dn.length, RKF_TYPE_DN);
    if (!r && fn.text) r = tqArcAddText(&list, TQ_TAG_FIRST_NAME, fn.text, fn.length, RKF_TYPE_TEXT);
    if (!r && ln.text) r = tqArcAddText(&list, TQ_TAG_LAST_NAME, ln.text, ln.length, RKF_TYPE_TEXT);
    if (!r && full.text) r = tqArcAddText(&list, TQ_TAG_FULL_NAME, full.text, full.length, RKF_TYPE_TEXT);
    if (r) {
        tqFieldListFree(&list);
        return r;
    }
    *entry = list;
    return 0;
}

TQRESULT tqArcXmlReadParticipants(const char *text, RKF_FIELD **list)
{
    if (!list) return TQ_ERR_ARG;
    TQ_XML_READER r;
    if (tqXmlInit(&r, text)) return TQ_ERR_ARC_NOT_XML;
    if (tqXmlFindElement(&r, "part", nullptr) != TQ_XML_START) return 0;
    while (tqXmlFindElement(&r, "usr", nullptr) == TQ_XML_START) {
        RKF_FIELD *entry = nullptr;
        TQRESULT e = tqArcXmlReadUser(&r, 0, &entry);
        if (!e && entry) e = tqArcAddEntry(list, TQ_TAG_PARTICIPANT, entry);
        if (e) return e;
    }
    return 0;
}

TQRESULT tqArcMakeSummaryText(const char *hit, char **text)
{
    if (!text) return TQ_ERR_ARG;
    *text = nullptr;
    const char *content = nullptr;
    uint32_t length = 0;
    TQRESULT e = convContent(hit, &content, &length);
    if (e) return e;
    std::string decoded = decodeSummary(content, content + length);
    return tqStrDup(text, decoded.c_str(), 0);
}
