// Parsing a session text into its events: the part element's users form
// the index list that evt elements name by position; each evt with a type
// and a time becomes a tag-172 entry.
#include <string.h>

#include "toolkit/tqmem.h"
#include "toolkit/rktext.h"
#include "tqclient/cmsgpres/core/tqapi.h"
#include "tqarc.h"
#include "tqarcxml.h"

namespace {
const uint32_t kIndexSize = 16; // buffer of "pidx" and "sidx"

TQRESULT addNumber(RKF_FIELD **list, uint16_t tag, uint32_t value, uint8_t type)
{
    return tqFieldAdd(list, tag, 0, 0, 0, value, type);
}

uint32_t number(const char *text, uint32_t length, uint16_t radix)
{
    uint32_t v = 0;
    RkTextToNumber(&v, text, radix, (uint16_t)(length > 0xFFFF ? 0xFFFF : length));
    return v;
}

class SessionParser {
  public:
    explicit SessionParser(RKF_FIELD **events) : events_(events) {}
    ~SessionParser() { tqFieldListFree(&index_); }

    int run(const char *text)
    {
        if (tqXmlInit(&r_, text)) return TQ_ERR_ARC_NOT_XML;
        int pending = -1; // a token read by a loop that it did not take
        for (;;) {
            int t = pending >= 0 ? pending : tqXmlNextElement(&r_, token_);
            pending = -1;
            if (tqXmlIsError(t)) return t;
            int e = 0;
            switch (t) {
            case TQ_XML_OTHER_START: tqXmlSkipElement(&r_); break;
            case TQ_XML_CONV_END: return 0;
            case TQ_XML_PART: e = readIndex(&pending); break;
            case TQ_XML_EVT: e = readEvent(); break;
            default: break; // conv and every other token are passed over
            }
            if (e) return e;
        }
    }

  private:
    // The usr elements that follow one another form the index list; the
    // first other token ends it and goes back to the main loop.
    int readIndex(int *pending)
    {
        for (;;) {
            int t = tqXmlNextElement(&r_, token_);
            if (t != TQ_XML_USR) {
                *pending = t;
                return 0;
            }
            RKF_FIELD *entry = nullptr;
            TQRESULT e = tqArcXmlReadUser(&r_, 1, &entry);
            if (!e && entry) e = tqArcAddEntry(&index_, TQ_TAG_PARTICIPANT, entry);
            if (e) return e;
        }
    }

    // Copies the id (153) of index entry `position` (1 is the first).
    TQRESULT copyId(uint32_t position, RKF_FIELD **event)
    {
        RKF_FIELD *entry = tqArcEntryAt(index_, TQ_TAG_PARTICIPANT, position - 1);
        RKF_FIELD *id = entry ? tqFieldFind(TQ_TAG_DN, reinterpret_cast<RKF_FIELD *>(entry->value)) : nullptr;
        if (!id) return 0;
        RKF_FIELD copy;
        memset(&copy, 0, sizeof copy);
        TQRESULT r = tqFieldCopyValue(id, &copy);
        if (!r) r = tqFieldAdd(event, copy.tag, copy.length, 0, 0, copy.value, copy.type);
        if (r) tqFieldClear(&copy);
        return r;
    }

    // An attribute of the evt start tag: 1 found, 0 absent, or a reader
    // error for a value too long for its buffer.
    int attribute(const char *name, char *value, uint32_t capacity)
    {
        int c = tqXmlGetAttribute(&r_, name, value, capacity);
        if (c == TQ_XML_NO_ROOM) return c;
        return c == TQ_XML_ATTRIBUTE ? 1 : 0;
    }

    int readEvent()
    {
        char value[TQ_ARC_TIMES_SIZE];
        int c = attribute("type", value, TQ_ARC_TYPE_SIZE);
        if (c != 1) return c; // without a type its children are read as they come
        uint16_t type = 0;
        RkTextToShort(&type, value, RK_RADIX_DEC, (uint16_t)strlen(value));
        if ((c = attribute("time", value, TQ_ARC_TIMES_SIZE)) != 1) return c;
        uint32_t time = number(value, (uint32_t)strlen(value), RK_RADIX_HEX);
        uint32_t sidx = 0, pidx = 0;
        if ((c = attribute("sidx", value, kIndexSize)) == 1) sidx = number(value, (uint32_t)strlen(value), RK_RADIX_DEC);
        else if (c) return c;
        if ((c = attribute("pidx", value, kIndexSize)) == 1) pidx = number(value, (uint32_t)strlen(value), RK_RADIX_DEC);
        else if (c) return c;
        uint32_t known = tqArcEntryCount(index_, TQ_TAG_PARTICIPANT);
        if (pidx > known) return 0; // names no one: no event

        RKF_FIELD *event = nullptr;
        TQRESULT e = addNumber(&event, TQ_TAG_ARC_EVENT_TYPE, type, RKF_TYPE_LONG);
        if (!e) e = addNumber(&event, TQ_TAG_ARC_EVENT_TIME, time, RKF_TYPE_LONG);
        if (!e && type == 13 && sidx && sidx <= known) e = copyId(sidx, &event);
        if (!e && type != 13 && pidx) e = copyId(pidx, &event);
        if (!e) e = readEventBody(type, &event);
        if (!e) return tqArcAddEntry(events_, TQ_TAG_ARC_EVENT, event);
        tqFieldListFree(&event);
        return e;
    }

    // The tokens up to the evt end tag, by the event's type. An empty evt
    // element has none: its end tag is not ahead.
    int readEventBody(uint16_t type, RKF_FIELD **event)
    {
        bool users = type == 1 || type == 2 || type == 4;
        bool message = type == 6 || type == 7 || (type >= 10 && type <= 12) || type == 14;
        if (!users && !message && type != 13) return 0;
        if (tqXmlIsEmptyElement(&r_)) return 0;
        for (;;) {
            int t = tqXmlNextElement(&r_, token_);
            if (tqXmlIsError(t)) return t;
            if (t == TQ_XML_EVT_END) return 0;
            TQRESULT e = 0;
            if (users) {
                if (t == TQ_XML_USR) e = readEventUser(type == 4 ? TQ_TAG_ARC_TARGETS : TQ_TAG_ARC_USERS, event);
            } else if (t == TQ_XML_TXT) {
                e = readContent(TQ_TAG_PLAIN_TEXT, event);
            } else if (t == TQ_XML_OTHER_START) {
                tqXmlSkipElement(&r_);
            } else if (message && t == TQ_XML_CDATA) {
                const char *close = strstr(r_.cursor, "]]>");
                if (!close || close + 3 > r_.end) return TQ_XML_END_OF_TEXT;
                e = tqArcAddText(event, TQ_TAG_TEXT, r_.cursor, (uint32_t)(close - r_.cursor), RKF_TYPE_TEXT);
            } else if (message && (t == TQ_XML_MSG_TYPE || t == TQ_XML_NOT_TYPE)) {
                e = readContent(t == TQ_XML_MSG_TYPE ? TQ_TAG_TEXT_TYPE : TQ_TAG_NOTIFY_TYPE, event);
            }
            if (e) return e;
        }
    }

    TQRESULT readEventUser(uint16_t tag, RKF_FIELD **event)
    {
        RKF_FIELD *entry = nullptr;
        TQRESULT e = tqArcXmlReadUser(&r_, 1, &entry);
        if (!e && entry) e = tqArcAddEntry(event, tag, entry);
        return e;
    }

    // The content of the current element as text or number; an element
    // without content gives an empty text and no number.
    TQRESULT readContent(uint16_t tag, RKF_FIELD **event)
    {
        const char *content = nullptr;
        uint32_t length = 0;
        bool has = tqXmlElementContent(&r_, nullptr, 0, &content, &length) == 0 && content;
        if (tag == TQ_TAG_PLAIN_TEXT) return tqArcAddText(event, tag, has ? content : "", has ? length : 0, RKF_TYPE_TEXT);
        if (!has) return 0;
        uint32_t v = number(content, length, RK_RADIX_DEC);
        if (tag == TQ_TAG_NOTIFY_TYPE) return addNumber(event, tag, (uint16_t)v, RKF_TYPE_SHORT);
        return addNumber(event, tag, v, RKF_TYPE_LONG);
    }

    TQ_XML_READER r_;
    char token_[TQ_XML_TOKEN_SIZE];
    RKF_FIELD **events_;
    RKF_FIELD *index_ = nullptr; // the part element's users, in order
};
} // namespace

TQRESULT tqArcXmlParseSession(const char *text, RKF_FIELD **events)
{
    if (!events) return TQ_ERR_ARG;
    SessionParser parser(events);
    return (TQRESULT)parser.run(text);
}
