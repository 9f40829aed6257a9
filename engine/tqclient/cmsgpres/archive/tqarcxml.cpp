// The archive's XML reader: scanning tokens, attributes, skipping elements
// and taking their content, all bounded by the text's end.
#include "tqarcxml.h"

#include <string.h>

namespace {
// Just these four bytes count as space, whatever the locale, so the bytes of multi-byte characters
// stay part of names and values.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

const char *skipSpace(const char *p, const char *end)
{
    while (p < end && isSpace(*p)) p++;
    return p;
}

// Needs p at or before end: the difference is taken as unsigned, so a p past the end would look
// like a huge remainder.
bool startsWith(const char *p, const char *end, const char *what)
{
    size_t n = strlen(what);
    return (size_t)(end - p) >= n && memcmp(p, what, n) == 0;
}

// The first occurrence of `what` in [p, end), or null.
const char *findText(const char *p, const char *end, const char *what)
{
    size_t n = strlen(what);
    // Stops once fewer than n bytes are left, so for "]]>" the last place tried is end - 3 and
    // memcmp stays inside the text.
    for (; (size_t)(end - p) >= n; p++)
        if (*p == *what && memcmp(p, what, n) == 0) return p;
    return nullptr;
}

const char *findChar(const char *p, const char *end, char c)
{
    return p < end ? static_cast<const char *>(memchr(p, c, (size_t)(end - p))) : nullptr;
}

// The next ">" outside double quotes, or null when the text ends first.
const char *tagClose(const char *p, const char *end)
{
    // Counting starts outside quotes, so p must not stand inside a quoted value. In b="x>y"> the
    // first ">" is passed over and the second one returned.
    bool quoted = false;
    for (; p < end; p++) {
        if (*p == '"') quoted = !quoted;
        else if (*p == '>' && !quoted) return p;
    }
    return nullptr;
}

// The end tag of `name` from p: a "/" followed by the name and by a space,
// a tab or ">" (other matches are passed over). With `lt` the "/" must
// follow a "<". Returns the "/" or null.
const char *findEndTag(const char *p, const char *end, const char *name, bool lt)
{
    size_t n = strlen(name);
    for (const char *q = p; (q = findChar(q, end, '/')) != nullptr; q++) {
        // The q == p test comes first because q[-1] would lie before the searched range.
        if (lt && (q == p || q[-1] != '<')) continue;
        // "<=" asks for one byte more than the name, which makes the read of q[1 + n] below valid.
        // A "/b" that ends the text is therefore no match.
        if ((size_t)(end - q - 1) <= n || memcmp(q + 1, name, n) != 0) continue;
        char after = q[1 + n];
        if (after == ' ' || after == '\t' || after == '>') return q;
    }
    return nullptr;
}

// Holds because tqXmlInit leaves end at text + length, also for a refused text, where both fall
// back to the start.
const char *textStart(const TQ_XML_READER *s) { return s->end - s->length; }

const char *topName(const TQ_XML_READER *s) { return s->depth ? s->names[s->depth - 1] : ""; }

void pop(TQ_XML_READER *s)
{
    // An end tag without an open element leaves depth at 0 instead of wrapping the unsigned count.
    if (s->depth) s->depth--;
}

int push(TQ_XML_READER *s, const char *name, size_t n)
{
    // Both limits are tested before anything is written, so a refusal leaves the stack as it was.
    // 511 bytes still fit with their terminator.
    if (s->depth >= TQ_XML_DEPTH || n >= TQ_XML_NAME_SIZE) return TQ_XML_TOO_BIG;
    memcpy(s->names[s->depth], name, n);
    s->names[s->depth][n] = 0;
    s->depth++;
    return 0;
}

// What a scan puts back when it gives up where it started.
struct Entry {
    // The names need no saving: where a scan restores, it has not yet written one, so the old
    // depth makes the old names valid again.
    const char *cursor;
    uint8_t inTag, inCdata;
    uint16_t depth;
};

int restore(TQ_XML_READER *s, const Entry &e, int code)
{
    s->cursor = e.cursor;
    s->inTag = e.inTag;
    s->inCdata = e.inCdata;
    s->depth = e.depth;
    return code;
}

// A scan that ends at the text's end or did not move gives 2000.
int finish(const TQ_XML_READER *s, const Entry &e, int code)
{
    // Only the code changes here; token and state stay as the scan left them. A declaration whose
    // ">" is the last byte gives 2000 with its token filled in, while an end tag stops on its ">"
    // and keeps its own code.
    return s->cursor >= s->end || s->cursor == e.cursor ? TQ_XML_END_OF_TEXT : code;
}

struct Known {
    const char *name;
    int code;
};
// End tags carry their "/" because tqXmlScanToken writes it into the token, so one exact,
// case-sensitive compare separates start from end. A name without an entry, such as "/usr", gets
// the general code.
const Known kNames[] = {
    {"conv", TQ_XML_CONV},         {"/conv", TQ_XML_CONV_END},
    {"part", TQ_XML_PART},         {"/part", TQ_XML_PART_END},
    {"usr", TQ_XML_USR},           {"evt", TQ_XML_EVT},
    {"/evt", TQ_XML_EVT_END},      {"robots_noindex", TQ_XML_NOINDEX},
    {"/robots_noindex", TQ_XML_NOINDEX_END}, {"txt", TQ_XML_TXT},
    {"/txt", TQ_XML_TXT_END},      {"msg_type", TQ_XML_MSG_TYPE},
    {"/msg_type", TQ_XML_MSG_TYPE_END}, {"not_type", TQ_XML_NOT_TYPE},
    {"/not_type", TQ_XML_NOT_TYPE_END},
};
} // namespace

int tqXmlInit(TQ_XML_READER *state, const char *text)
{
    if (!state) return TQ_XML_NO_STATE;
    // Null attributes make tqXmlGetAttribute answer 2001 until a start tag has been read.
    memset(state, 0, sizeof *state);
    if (!text) text = "";
    // The reader points into the caller's text and copies nothing, so the text must outlive the
    // reader and the spans taken from it.
    state->cursor = text;
    state->length = (uint32_t)strlen(text);
    state->end = text + state->length;
    const char *p = skipSpace(text, state->end);
    if (state->length > 4 && p < state->end && *p == '<') return 0;
    // With end moved back to the cursor, later scans find nothing left to read.
    state->length = 0;
    state->end = text;
    return TQ_XML_NOT_MARKUP;
}

// Works in two steps: it first leaves what the previous scan left open, a CDATA section or a tag,
// and then reads one new token. The cursor rests inside the tag between calls, so attributes and
// content can still be read.
int tqXmlScanToken(TQ_XML_READER *s, char *token)
{
    if (!s) return TQ_XML_NO_STATE;
    char spare[TQ_XML_TOKEN_SIZE];
    if (!token) token = spare;
    token[0] = 0;
    const Entry entry = {s->cursor, s->inTag, s->inCdata, s->depth};
    const char *end = s->end;
    const char *p = s->cursor;

    // Tested before inTag, because inTag is also set while a section is open.
    if (s->inCdata) {
        const char *close = findText(p, end, "]]>");
        if (!close) return TQ_XML_END_OF_TEXT;
        p = close + 3;
        s->inCdata = 0;
        s->inTag = 0;
        // Takes off the nameless entry that was pushed when the section opened.
        pop(s);
    } else if (s->inTag) {
        const char *gt = tagClose(p, end);
        if (!gt) return TQ_XML_END_OF_TEXT;
        // An empty element is closed here and not when its name is read, so it still counts as
        // open while its attributes are being read. After an end tag the byte before ">" normally
        // belongs to the name, so nothing is popped twice.
        if (gt > textStart(s) && gt[-1] == '/') pop(s);
        p = gt + 1;
        s->inTag = 0;
    }

    for (;;) {
        p = skipSpace(p, end);
        if (p >= end) return restore(s, entry, TQ_XML_END_OF_TEXT);
        if (*p != '<') break;
        s->inTag = 1;
        const char *q = p + 1;
        // Must come before the "!" test below, which would take the section for a declaration.
        if (startsWith(q, end, "![CDATA[")) {
            // The section counts as one more open element, with no name.
            if (s->depth >= TQ_XML_DEPTH) return restore(s, entry, TQ_XML_TOO_BIG);
            s->names[s->depth++][0] = 0;
            s->inCdata = 1;
            // Eight bytes are the seven characters and the terminator.
            memcpy(token, "[CDATA[", 8);
            // Nine bytes are the "<" and the eight characters of "![CDATA[".
            s->cursor = p + 9;
            return finish(s, entry, TQ_XML_CDATA);
        }
        if (q < end && (*q == '!' || *q == '?')) {
            const char *name = q + 1, *e = name;
            while (e < end && *e != ' ' && *e != '>') e++;
            if (e - name >= TQ_XML_NAME_SIZE) return restore(s, entry, TQ_XML_TOO_BIG);
            const char *gt = findChar(e, end, '>');
            if (!gt) return restore(s, entry, TQ_XML_END_OF_TEXT);
            // The token leaves out the "!" or "?": a text starting with <?xml version="1.0"?>
            // gives "xml", and the cursor lands behind the ">".
            memcpy(token, name, (size_t)(e - name));
            token[e - name] = 0;
            s->cursor = gt + 1;
            s->inTag = 0;
            return finish(s, entry, TQ_XML_DECLARATION);
        }
        if (startsWith(q, end, "--")) {
            const char *close = findText(q + 2, end, "-->");
            if (!close) return restore(s, entry, TQ_XML_END_OF_TEXT);
            p = close + 3;
            s->inTag = 0;
            continue;
        }
        if (q < end && *q == '/') {
            // The name is not compared with the open element. The pop is undone by the restore
            // when the name turns out too long.
            pop(s);
            const char *name = q + 1, *e = name;
            while (e < end && *e != '>' && *e != ' ' && *e != '<') e++;
            size_t n = (size_t)(e - name);
            if (n >= TQ_XML_NAME_SIZE) return restore(s, entry, TQ_XML_TOO_BIG);
            token[0] = '/';
            memcpy(token + 1, name, n);
            token[n + 1] = 0;
            // Kept without the "/", unlike the token.
            memcpy(s->lastEnd, name, n);
            s->lastEnd[n] = 0;
            while (e < end && *e != '>' && *e != '<') e++;
            // The ">" is missing. The cursor stays on the "<", so the next scan starts with that
            // tag; the element remains popped.
            if (e >= end || *e == '<') {
                s->inTag = 0;
                s->cursor = e;
                return e >= end ? TQ_XML_END_OF_TEXT : TQ_XML_BAD_END_TAG;
            }
            s->cursor = e; // on the ">": the next scan moves past it
            return finish(s, entry, TQ_XML_OTHER_END);
        }
        const char *e = q;
        while (e < end && *e != ' ' && *e != '\t' && *e != '/' && *e != '>') e++;
        size_t n = (size_t)(e - q);
        // From here the element counts as open, and topName gives its name to the skip and content
        // functions.
        if (push(s, q, n)) return restore(s, entry, TQ_XML_TOO_BIG);
        memcpy(token, q, n);
        token[n] = 0;
        // Kept apart from the cursor, so that tqXmlGetAttribute can search from the first
        // attribute after the cursor has moved on.
        s->attributes = skipSpace(e, end);
        s->cursor = s->attributes;
        return finish(s, entry, TQ_XML_START);
    }

    // Character data: after a start tag the element is skipped whole and
    // the scan begins again behind it; elsewhere it is not markup.
    if (entry.inTag && p != entry.cursor) {
        // The cursor must be back inside the tag, since tqXmlSkipElement does nothing elsewhere.
        // For <a>x</a><b> the scan after "a" meets the x, goes back, skips behind </a> and returns
        // "b". A caller that wants the x must take it with tqXmlElementContent before scanning on.
        restore(s, entry, 0);
        tqXmlSkipElement(s);
        return tqXmlScanToken(s, token);
    }
    return restore(s, entry, TQ_XML_NOT_MARKUP);
}

int tqXmlNextElement(TQ_XML_READER *state, char *token)
{
    if (!state) return TQ_XML_NO_STATE;
    char spare[TQ_XML_TOKEN_SIZE];
    if (!token) token = spare;
    const char *before = state->cursor;
    int r = tqXmlScanToken(state, token);
    // Comes before the cursor test: this error puts the cursor back and would otherwise be
    // reported as the end of the text.
    if (r == TQ_XML_TOO_BIG) return r;
    // Also turns a 2004 that moved nothing into 2000.
    if (state->cursor == before) return TQ_XML_END_OF_TEXT;
    if (tqXmlIsError(r) || r == TQ_XML_DECLARATION || r == TQ_XML_CDATA) return r;
    for (const Known &k : kNames)
        if (strcmp(token, k.name) == 0) return k.code;
    return token[0] == '/' ? TQ_XML_OTHER_END : TQ_XML_OTHER_START;
}

int tqXmlFindElement(TQ_XML_READER *state, const char *name, char *token)
{
    if (!state) return TQ_XML_NO_STATE;
    char spare[TQ_XML_TOKEN_SIZE];
    if (!token) token = spare;
    if (!name) name = "";
    while (*name == '<' || *name == '/') name++;
    // Reduces a name given as "<part id>" to "part".
    size_t n = strcspn(name, "\t >");
    if (n >= TQ_XML_NAME_SIZE) return TQ_XML_TOO_BIG;
    char want[TQ_XML_NAME_SIZE];
    memcpy(want, name, n);
    want[n] = 0;
    for (;;) {
        const char *before = state->cursor;
        int r = tqXmlScanToken(state, token);
        // Elements that hold character data are skipped whole by the scanner, so a match inside
        // them is not seen.
        if (tqXmlIsError(r)) return r;
        if (state->cursor == before) return TQ_XML_END_OF_TEXT;
        // The code is compared too, because a declaration's token can have the same text as an
        // element name.
        if (r == TQ_XML_START && strcmp(token, want) == 0) return r;
    }
}

int tqXmlGetAttribute(TQ_XML_READER *state, const char *name, char *value, uint32_t capacity)
{
    if (!state) return TQ_XML_NO_STATE;
    // Emptied before the search, so the failing returns that copy nothing leave an empty string.
    if (value && capacity) value[0] = 0;
    // Searches from the last start tag's first attribute, so calls may come in any order and do
    // not move the cursor.
    const char *p = state->attributes, *end = state->end;
    if (!p || !name) return TQ_XML_NO_ATTRIBUTE;
    size_t want = strlen(name);
    for (;;) {
        p = skipSpace(p, end);
        if (p >= end || *p == '/' || *p == '>') return TQ_XML_NO_ATTRIBUTE;
        const char *n = p;
        while (p < end && !isSpace(*p) && *p != '=' && *p != '/' && *p != '>' && *p != '"') p++;
        size_t nameLength = (size_t)(p - n);
        p = skipSpace(p, end);
        if (p < end && *p == '=') {
            p = skipSpace(p + 1, end);
            // The length is compared first, so "id" does not match "idx".
            if (nameLength == want && memcmp(n, name, want) == 0) {
                const char *v = p < end && *p == '"' ? p + 1 : p;
                const char *close = findChar(v, end, '"');
                size_t length = (size_t)((close ? close : end) - v);
                // Room for the terminator is needed: a capacity of 4 takes 3 bytes. A null value
                // also ends here, so 3002 then tells that the attribute exists.
                if (!value || length >= capacity) return TQ_XML_NO_ROOM;
                memcpy(value, v, length);
                value[length] = 0;
                return close ? TQ_XML_ATTRIBUTE : TQ_XML_NO_ATTRIBUTE;
            }
            // A quoted value is jumped over whole, so a "/" or ">" inside it does not end the
            // search.
            if (p < end && *p == '"') {
                const char *close = findChar(p + 1, end, '"');
                p = close ? close + 1 : end;
            } else {
                while (p < end && !isSpace(*p) && *p != '>') p++;
            }
        } else if (nameLength == 0) {
            // The name loop stops at a quote without taking it; without this step the search would
            // stand still.
            p++; // a stray double quote
        }
    }
}

int tqXmlNextAttribute(TQ_XML_READER *state, TQ_XML_SPAN *name, TQ_XML_SPAN *value)
{
    if (!state) return TQ_XML_NO_STATE;
    TQ_XML_SPAN spareName, spareValue;
    if (!name) name = &spareName;
    if (!value) value = &spareValue;
    const char *p = state->cursor, *end = state->end;
    for (;;) {
        p = skipSpace(p, end);
        if (p >= end || *p == '/' || *p == '>') {
            // Resting on the "/" or ">" lets the next scan still find the tag's close and see
            // whether the element is empty.
            state->cursor = p;
            return TQ_XML_NO_ATTRIBUTE;
        }
        const char *n = p;
        while (p < end && !isSpace(*p) && *p != '=' && *p != '/' && *p != '>' && *p != '"') p++;
        const char *nameEnd = p;
        const char *q = skipSpace(p, end);
        if (q < end && *q == '=') {
            q = skipSpace(q + 1, end);
            const char *v, *ve;
            if (q < end && *q == '"') {
                v = q + 1;
                const char *close = findChar(v, end, '"');
                ve = close ? close : end;
                p = close ? close + 1 : end;
            } else {
                // In an unquoted value a "/" ends the value only before ">": a=b/c/> gives "b/c".
                v = q;
                while (q < end && !isSpace(*q) && *q != '>' && !(*q == '/' && q + 1 < end && q[1] == '>')) q++;
                ve = p = q;
            }
            name->text = n;
            name->length = (uint32_t)(nameEnd - n);
            value->text = v;
            value->length = (uint32_t)(ve - v);
            // Behind the closing quote, so that a later search for ">" starts outside quotes.
            state->cursor = p;
            return 0;
        }
        if (p == n) {
            p++; // a stray double quote
            continue;
        }
        // A name without "=" has no value.
        name->text = n;
        // In x y="1" the first call gives x with an empty value and the second gives y with 1.
        name->length = (uint32_t)(p - n);
        value->text = p;
        value->length = 0;
        state->cursor = p;
        return 0;
    }
}

void tqXmlSkipElement(TQ_XML_READER *s)
{
    if (!s) return;
    const char *p = s->cursor, *end = s->end;
    if (s->inCdata) {
        const char *close = findText(p, end, "]]>");
        // Without an end to the section nothing changes, and the reader stays inside it.
        if (!close) return;
        s->cursor = close + 3;
        s->inCdata = 0;
        s->inTag = 0;
        pop(s);
        if (s->depth < TQ_XML_DEPTH) s->names[s->depth][0] = 0;
        return;
    }
    if (!s->inTag) return;
    bool quoted = false, ended = false;
    for (; p < end; p++) {
        if (*p == '"') {
            quoted = !quoted;
        } else if (!quoted && *p == '/' && p + 1 < end && p[1] == '>') {
            p += 2; // an empty element
            ended = true;
            break;
        } else if (!quoted && *p == '>') {
            const char *close = findEndTag(p + 1, end, topName(s), false);
            const char *gt = close ? findChar(close, end, '>') : nullptr;
            // Without an end tag the rest of the text is skipped and the element stays open, since
            // `ended` is false.
            p = gt ? gt + 1 : end;
            ended = gt != nullptr;
            break;
        }
    }
    s->cursor = p;
    if (ended) pop(s);
    s->inTag = 0;
    // The test matters when nothing was popped at full depth: names has no slot 20.
    if (s->depth < TQ_XML_DEPTH) s->names[s->depth][0] = 0;
}

bool tqXmlIsEmptyElement(const TQ_XML_READER *s)
{
    if (!s || !s->inTag || s->inCdata) return false;
    const char *gt = tagClose(s->cursor, s->end);
    // The cursor may already stand on the ">", so the byte before it can lie before the cursor;
    // the test keeps it inside the text.
    return gt && gt > textStart(s) && gt[-1] == '/';
}

int tqXmlElementContent(TQ_XML_READER *s, char *buffer, uint32_t capacity, const char **content,
                        uint32_t *length)
{
    if (!s) return TQ_XML_NO_STATE;
    // content and length are left untouched here, so a caller has to preset them to tell this from
    // an empty element.
    if (!s->inTag || s->inCdata) return 0;
    if (buffer && capacity) buffer[0] = 0;
    const char *p = s->cursor, *end = s->end;
    bool quoted = false;
    for (; p < end; p++) {
        if (*p == '"') quoted = !quoted;
        else if (!quoted && *p == '/' && p + 1 < end && p[1] == '>') return TQ_XML_NO_CONTENT;
        else if (!quoted && *p == '>') break;
    }
    if (p >= end) return TQ_XML_END_OF_TEXT;
    const char *start = p + 1;
    // The "/" must follow a "<" here, so a slash in the text does not end the content.
    const char *close = findEndTag(start, end, topName(s), true);
    if (!close) return TQ_XML_NO_CONTENT;
    // close is on the "/", one past the "<": in <t>abc</t> this gives 3.
    uint32_t n = (uint32_t)(close - 1 - start);
    // Points into the text, unterminated. Both results are stored before the room test, so after
    // 3002 the caller knows the length it needs.
    if (content) *content = start;
    if (length) *length = n;
    if (buffer && capacity) {
        if (n >= capacity) return TQ_XML_NO_ROOM;
        memcpy(buffer, start, n);
        buffer[n] = 0;
    }
    return 0;
}
