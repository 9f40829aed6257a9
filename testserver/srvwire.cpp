/*
 * Requests are read incrementally: feed() passes the bytes to readHead() until the empty line is
 * found, then to readBody(), which collects four value ranges per field and has finishField() turn
 * them into a Field in the right list. The parser keeps offsets from the request's first byte, so
 * each call must pass the buffer from that byte on. A finished or failed parser stays so until
 * reset(). In the other direction, replies and events are built by recursive field writers that
 * append to a string; the two forms differ in the order of a field's head and in how lists end.
 */
#include "srvwire.h"

#include <string.h>
#include <strings.h>

namespace tqsrv {

Field Field::number(uint16_t tag, uint8_t type, uint64_t value, uint8_t method)
{
    Field f;
    f.tag = tag;
    f.type = type;
    f.value = value;
    f.method = method;
    return f;
}

Field Field::textField(uint16_t tag, const std::string &text, uint8_t type)
{
    Field f;
    f.tag = tag;
    f.type = type;
    f.hasText = true;
    f.text = text;
    return f;
}

// The value repeats the entry count, as it does for a parsed list, but the writers take their
// count from items.
Field Field::list(uint16_t tag, std::vector<Field> items, uint8_t type)
{
    Field f;
    f.tag = tag;
    f.type = type;
    f.items = std::move(items);
    f.value = f.items.size();
    return f;
}

// Searches this level only, not nested lists, and the first match wins. The pointer goes into the
// vector, so it is good only until that vector changes.
const Field *findField(const std::vector<Field> &fields, uint16_t tag)
{
    for (const Field &f : fields)
        if (f.tag == tag) return &f;
    return nullptr;
}

std::string findText(const std::vector<Field> &fields, uint16_t tag)
{
    const Field *f = findField(fields, tag);
    return f && f->hasText ? f->text : std::string();
}

// The character is a code, not the number itself: '1' gives 5 and '4' gives 42, so digits must not
// be converted by subtracting '0'.
int methodFromChar(char c)
{
    switch (c) {
    case '0': return 0;
    case '2': return 2;
    case '3': return 3;
    case 'G': return 4;
    case '1': return 5;
    case 'F': return 6;
    case 'E': return 10;
    case 'D': return 12;
    case 'C': return 14;
    case 'B': return 15;
    case 'A': return 16;
    case '9': return 17;
    case '8': return 19;
    case '7': return 20;
    case '6': return 40;
    case '5': return 41;
    case '4': return 42;
    default: return -1;
    }
}

std::string Request::transactionId() const { return findText(fields, kTagTransaction); }

// ---------------------------------------------------------------- requests

namespace {

const char kPost[] = "POST /";
const char *const kPartNames[4] = {"&ntag=", "&cmd=", "&val=", "&type="};

int hexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Reads a decimal number of at most maxDigits digits no larger than maxValue.
bool parseDecimal(const char *p, size_t n, size_t maxDigits, uint64_t maxValue, uint64_t &out)
{
    if (n == 0 || n > maxDigits) return false;
    uint64_t v = 0;
    for (size_t i = 0; i < n; i++) {
        if (p[i] < '0' || p[i] > '9') return false;
        v = v * 10 + (uint64_t)(p[i] - '0');
    }
    // The callers allow at most 10 digits, so v cannot overflow 64 bits before this test. For a
    // 32-bit number 4294967295 passes and 4294967296 is refused.
    if (v > maxValue) return false;
    out = v;
    return true;
}

bool parseDecimal(const std::string &s, size_t maxDigits, uint64_t maxValue, uint64_t &out)
{
    return parseDecimal(s.data(), s.size(), maxDigits, maxValue, out);
}

// Splits at the last colon, so a host that has colons itself survives: "[::1]:8080" gives "[::1]"
// and 8080. A missing port or an empty host is refused, and req is changed only once both halves
// are accepted.
bool parseHost(const std::string &value, Request &req)
{
    size_t colon = value.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    uint64_t port;
    if (!parseDecimal(value.substr(colon + 1), 5, 65535, port)) return false;
    req.host = value.substr(0, colon);
    req.port = (uint32_t)port;
    req.hasHost = true;
    return true;
}

// Digits of a 32-bit number; a value part longer than this or than three
// bytes per text byte can be refused before its end arrives.
const size_t kNumberDigits = 10;

}  // namespace

RequestParser::RequestParser(const ParseLimits &limits) : limits_(limits) {}

void RequestParser::reset()
{
    // The byte count runs on across requests; everything else, the open lists included, goes back
    // to its initial state with the same limits.
    uint64_t examined = examined_;
    *this = RequestParser(limits_);
    examined_ = examined;
}

// Makes the failure final, as feed() does no more work once the status is not Incomplete.
// Functions that return bool call it and then return false.
ParseStatus RequestParser::fail(const std::string &why)
{
    error_ = why;
    status_ = ParseStatus::Bad;
    return status_;
}

ParseStatus RequestParser::feed(const char *data, size_t size)
{
    if (status_ != ParseStatus::Incomplete) return status_;
    // Incomplete from readHead() has two meanings: more head bytes are needed, or the head is
    // finished and inBody_ is now set. In the second case the body bytes already in the buffer are
    // read in this same call.
    if (!inBody_ && readHead(data, size) != ParseStatus::Incomplete) return status_;
    if (inBody_) readBody(data, size);
    return status_;
}

ParseStatus RequestParser::readHead(const char *data, size_t size)
{
    // Garbage is refused as soon as its first bytes show it.
    size_t prefix = size < sizeof kPost - 1 ? size : sizeof kPost - 1;
    // Only the bytes present are compared, so "PO" waits for more while "GE" is refused at once.
    if (memcmp(data, kPost, prefix) != 0) return fail("not a POST request");

    // Request line and headers, up to the empty line.
    size_t headEnd = (size_t)-1;
    size_t limit = size < limits_.maxHead ? size : limits_.maxHead;
    size_t i = headScan_;
    // The search stops three bytes before the end of the data, since an end mark may be split
    // between calls. With 10 bytes it stops at 7, and the next call resumes there, when bytes 7 to
    // 9 may turn out to begin the mark.
    for (; i + 3 < limit + 3 && i + 3 < size; i++) {
        examined_++;
        if (data[i] == '\r' && memcmp(data + i, "\r\n\r\n", 4) == 0) {
            headEnd = i;
            break;
        }
    }
    if (headEnd == (size_t)-1) {
        headScan_ = i;
        if (size >= limits_.maxHead) return fail("request head too long");
        return status_;
    }

    Request &req = request_;
    std::string head(data, headEnd);
    examined_ += headEnd;
    size_t lineEnd = head.find("\r\n");
    std::string line = head.substr(0, lineEnd);
    // Starts behind "POST /", so the space after POST is not taken for the end of the command.
    size_t space = line.find(' ', sizeof kPost - 1);
    if (space == std::string::npos) return fail("bad request line");
    req.command = line.substr(sizeof kPost - 1, space - (sizeof kPost - 1));
    if (req.command.empty() || req.command.size() > limits_.maxCommand) return fail("bad command name");
    for (char c : req.command)
        if ((unsigned char)c <= ' ' || (unsigned char)c >= 0x7F || c == '/') return fail("bad command name");
    if (line.compare(space, std::string::npos, " HTTP/1.0") != 0) return fail("bad protocol version");

    // The head was cut before its final CRLFCRLF, so the last header has no CRLF behind it; find()
    // then gives npos and the loop ends after that header. With no headers at all it does not run.
    while (lineEnd != std::string::npos) {
        size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        std::string h = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        req.headers.push_back(h);
        // The name matches in either case. If the header is repeated, the last one sets the host
        // and port.
        if (h.size() >= 5 && strncasecmp(h.c_str(), "Host:", 5) == 0) {
            size_t v = 5;
            while (v < h.size() && h[v] == ' ') v++;
            if (!parseHost(h.substr(v), req)) return fail("bad Host header");
        }
    }
    if (req.command == "login" && !req.hasHost) return fail("login request without Host header");
    inBody_ = true;
    bodyStart_ = pos_ = headEnd + 4;
    part_ = Tag;
    scan_ = 0;
    return status_;
}

// The body is a run of fields, each four parts "&ntag=..&cmd=..&val=..&type=..",
// up to the CRLF. A part's value ends at the next "&" or CR, which no value
// may hold (texts are escaped); a part is read when that end has arrived.
ParseStatus RequestParser::readBody(const char *data, size_t size)
{
    for (;;) {
        // Zero can mark "at a part's name" because real scan positions lie behind the head and are
        // never 0.
        if (scan_ == 0) {
            // At a part's name; a field may instead give way to the end.
            if (part_ == Tag && pos_ < size && data[pos_] == '\r') {
                // A CR alone decides nothing yet; the next call looks at it again together with
                // the byte after it.
                if (pos_ + 1 >= size) return status_;
                if (data[pos_ + 1] != '\n') return fail("bad end of the body");
                if (pos_ - bodyStart_ > limits_.maxBody) return fail("request body too long");
                if (!frames_.empty()) return fail("nested list shorter than its count");
                consumed_ = pos_ + 2;
                status_ = ParseStatus::Done;
                return status_;
            }
            const char *name = kPartNames[part_];
            size_t n = strlen(name);
            // As much of the name as has arrived is compared, so a wrong name is refused early. A
            // partial name leaves scan_ at 0 and is compared again from its start on the next
            // call.
            size_t have = size - pos_ < n ? size - pos_ : n;
            examined_ += have;
            if (memcmp(data + pos_, name, have) != 0) return fail(std::string("expected \"") + name + "\"");
            if (pos_ + have - bodyStart_ > limits_.maxBody) return fail("request body too long");
            if (have < n) return status_;
            scan_ = pos_ + n;
            values_[part_][0] = scan_;
        }
        size_t start = values_[part_][0];
        size_t i = scan_;
        while (i < size && data[i] != '&' && data[i] != '\r') i++;
        examined_ += i - scan_;
        scan_ = i;
        // Tested before the value's end is known, as is the length below, so an endless value is
        // refused without buffering it all.
        if (i - bodyStart_ > limits_.maxBody) return fail("request body too long");
        size_t maxValue = part_ == Val ? (limits_.maxText * 3 > kNumberDigits ? limits_.maxText * 3 : kNumberDigits)
                                       : kNumberDigits;
        if (i - start > maxValue) return fail(part_ == Val ? "value too long" : "bad number");
        // The value may go on in the next bytes, even if it looks complete; only a "&" or CR ends
        // it.
        if (i == size) return status_;
        values_[part_][1] = i;
        pos_ = i;
        scan_ = 0;
        // For "&ntag=193&cmd=0&val=abc&type=10" the first three parts only store their ranges. The
        // field is made after the type, because the type decides how the value is read.
        if (part_ != Type) {
            part_ = (Part)(part_ + 1);
            continue;
        }
        part_ = Tag;
        if (!finishField(data)) return status_;
    }
}

bool RequestParser::unescape(const char *p, size_t n, std::string &out)
{
    examined_ += n;
    out.clear();
    out.reserve(n);
    for (size_t i = 0; i < n; i++) {
        char c = p[i];
        if (isAlnum(c)) {
            out += c;
        } else if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must lie inside the value, so "%4" at its end fails. The second is
            // looked up only when the first was good, which keeps the read in range.
            int hi = i + 2 < n ? hexDigit(p[i + 1]) : -1;
            int lo = hi >= 0 ? hexDigit(p[i + 2]) : -1;
            if (lo < 0) return fail("bad %-escape in a text"), false;
            char b = (char)(hi * 16 + lo);
            if (b == 0) return fail("escaped NUL in a text"), false;
            out += b;
            i += 2;
        } else {
            return fail("unescaped byte in a text"), false;
        }
        // The limit is on decoded bytes: "%41" counts as one.
        if (out.size() > limits_.maxText) return fail("text too long"), false;
    }
    return true;
}

// Makes a field of the four parts just read and files it in the list it
// belongs to; a nested list with entries opens a list of its own.
bool RequestParser::finishField(const char *data)
{
    // The ranges are offsets and not pointers because the caller's buffer may have moved between
    // calls.
    auto value = [&](Part p) { return data + values_[p][0]; };
    auto length = [&](Part p) { return values_[p][1] - values_[p][0]; };
    Field f;
    uint64_t n;
    // Tags run from 1 to 65535; 0 is refused, as it ends the list in an event.
    if (!parseDecimal(value(Tag), length(Tag), 5, 0xFFFF, n) || n == 0) return fail("bad tag"), false;
    f.tag = (uint16_t)n;
    int method = length(Cmd) == 1 ? methodFromChar(*value(Cmd)) : -1;
    if (method < 0) return fail("bad method character"), false;
    f.method = (uint8_t)method;
    if (!parseDecimal(value(Type), length(Type), 3, 255, n)) return fail("bad type"), false;
    f.type = (uint8_t)n;
    switch (f.type) {
    case 0: case 2: case 9: case 12: case 14: case 16:
        return fail("type " + std::to_string(f.type) + " is never sent"), false;
    case kTypeText:
    case kTypeDn:
        f.hasText = true;
        if (!unescape(value(Val), length(Val), f.text)) return false;
        break;
    case kTypeList:
    case kTypeMulti:
        // The count of the entries that follow, as many as were written.
        if (!parseDecimal(value(Val), length(Val), kNumberDigits, 0xFFFFFFFFu, f.value))
            return fail("bad nested count"), false;
        if (f.value > 0 && frames_.size() + 1 > (size_t)limits_.maxDepth) return fail("nested too deep"), false;
        break;
    default:
        // Every other type, 20 and above too, is a 32-bit number.
        if (!parseDecimal(value(Val), length(Val), kNumberDigits, 0xFFFFFFFFu, f.value))
            return fail("bad number"), false;
        break;
    }

    // The frame's pointer stays good because an outer list gets no new entry while a list inside
    // it is open, so its vector cannot move the entry being filled.
    std::vector<Field> &list = frames_.empty() ? request_.fields : *frames_.back().list;
    // An entry is counted in its parent before its own entries arrive. Take a list of 2 whose
    // second entry is a list of 1: the outer count reaches 0 when the inner list opens, yet its
    // frame stays. The next field brings the inner count to 0, and the loop below closes both.
    if (!frames_.empty()) frames_.back().left--;
    bool opens = isListType(f.type) && f.value > 0;
    uint64_t count = f.value;
    list.push_back(std::move(f));
    if (opens) {
        frames_.push_back({&list.back().items, count});
    } else {
        while (!frames_.empty() && frames_.back().left == 0) frames_.pop_back();
    }
    return true;
}

// Uses a parser for this one call, so an Incomplete result keeps no progress and consumed stays 0.
ParseResult parseRequest(const char *data, size_t size, const ParseLimits &limits)
{
    RequestParser parser(limits);
    ParseResult r;
    r.status = parser.feed(data, size);
    if (r.status == ParseStatus::Done) {
        r.consumed = parser.consumed();
        r.request = std::move(parser.request());
    } else if (r.status == ParseStatus::Bad) {
        r.error = parser.error();
    }
    return r;
}

// Goes through nested lists too and returns the first reason found.
std::string unsendable(const std::vector<Field> &fields)
{
    for (const Field &f : fields) {
        if (f.tag == 0) return "tag 0 cannot be sent: it ends an event";
        switch (f.type) {
        case 0: return "type 0 cannot be sent: it ends a reply";
        case 2: case 9: case 12: case 14: case 16:
            return "type " + std::to_string(f.type) + " is a local value and is never sent";
        default:
            if (f.type >= kTypeFirstBad) return "type " + std::to_string(f.type) + " is outside the readers' types";
        }
        if (isListType(f.type)) {
            std::string why = unsendable(f.items);
            if (!why.empty()) return why;
        }
    }
    return std::string();
}

// ---------------------------------------------------------------- replies and events

namespace {

// The wider writers build on this one, low byte first: putU32 of 0x01020304 appends 04 03 02 01.
void putU8(std::string &out, uint32_t v) { out += (char)(v & 0xFF); }

void putU16(std::string &out, uint32_t v)
{
    putU8(out, v);
    putU8(out, v >> 8);
}

void putU32(std::string &out, uint32_t v)
{
    putU16(out, v & 0xFFFF);
    putU16(out, v >> 16);
}

void putU64(std::string &out, uint64_t v)
{
    putU32(out, (uint32_t)v);
    putU32(out, (uint32_t)(v >> 32));
}

// The length includes the NUL, which tells a null text from an empty one: null is length 0 with
// nothing after it, "" is length 1 and a NUL, "abc" is length 4.
void putText(std::string &out, const Field &f)
{
    if (!f.hasText) {
        putU32(out, 0);
        return;
    }
    putU32(out, (uint32_t)f.text.size() + 1);
    out += f.text;
    out += '\0';
}

// The type comes first because a type of 0 ends a reply. Nested lists have no end mark here; the
// reader relies on the count.
void putReplyField(std::string &out, const Field &f)
{
    putU8(out, f.type);
    putU8(out, f.method);
    putU16(out, f.tag);
    if (isTextType(f.type)) {
        putText(out, f);
    } else if (isListType(f.type)) {
        // The count is exactly the number of entries that follow.
        putU32(out, (uint32_t)f.items.size());
        for (const Field &item : f.items) putReplyField(out, item);
    } else if (f.type == kTypeWide18 || f.type == kTypeWide19) {
        putU64(out, f.value);
    } else {
        putU32(out, (uint32_t)f.value);
    }
}

// The tag comes first because a tag of 0 ends an event's list. Types 18 and 19 have no 8-byte form
// here: their low 32 bits are written.
void putEventField(std::string &out, const Field &f)
{
    putU16(out, f.tag);
    putU8(out, f.method);
    putU8(out, f.type);
    if (isTextType(f.type)) {
        putText(out, f);
    } else if (isListType(f.type)) {
        putU32(out, (uint32_t)f.items.size());
        // A list with entries has both a count and an ending tag 0; an empty one is the count 0
        // alone, without the tag.
        if (!f.items.empty()) writeEventFields(out, f.items);
    } else {
        putU32(out, (uint32_t)f.value);
    }
}

// The broken field appended for a malformed reply or event.
std::vector<Field> malformedFields(Malform m)
{
    std::vector<Field> out;
    switch (m) {
    case Malform::None:
        break;
    case Malform::TypeOutOfRange:
        out.push_back(Field::number(9001, kTypeFirstBad, 1));
        break;
    case Malform::DeepNesting: {
        Field inner = Field::number(9001, kTypeU32, 1);
        // Each turn wraps the previous result, leaving the number at the bottom of 100 lists.
        for (int i = 0; i < 100; i++) inner = Field::list(9001, {inner});
        out.push_back(inner);
        break;
    }
    default:
        break;
    }
    return out;
}

// Forms that the field writers cannot make, written by hand.
void putRawMalform(std::string &out, Malform m, bool event)
{
    if (m != Malform::TextWithoutNul && m != Malform::HugeLength) return;
    if (event) {
        putU16(out, 9001);
        putU8(out, 0);
        putU8(out, kTypeText);
    } else {
        putU8(out, kTypeText);
        putU8(out, 0);
        putU16(out, 9001);
    }
    if (m == Malform::TextWithoutNul) {
        // The announced 5 bytes do follow, but the last is 'e' where a NUL belongs.
        putU32(out, 5);
        out += "abcde";
    } else {
        putU32(out, 0xFFFFFFF0u);
        out += "abcd";
    }
}

}  // namespace

void writeReplyFields(std::string &out, const std::vector<Field> &fields)
{
    for (const Field &f : fields) putReplyField(out, f);
}

void writeEventFields(std::string &out, const std::vector<Field> &fields)
{
    for (const Field &f : fields) putEventField(out, f);
    putU16(out, 0);
}

// Broken parts go behind the good fields and before the end mark, so a reader meets them after
// reading valid ones. The end is a single byte here, where an event's is two.
std::string writeReply(const std::vector<Field> &fields, Malform malform)
{
    std::string out = "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n";
    writeReplyFields(out, fields);
    writeReplyFields(out, malformedFields(malform));
    putRawMalform(out, malform, false);
    putU8(out, 0);
    return out;
}

std::string writeRedirect(const std::string &location)
{
    return "HTTP/1.0 301 Moved Permanently\r\nLocation: " + location + "\r\n\r\n";
}

std::string writeEvent(const std::vector<Field> &fields, Malform malform)
{
    std::string out;
    putU32(out, 100);
    std::vector<Field> all = fields;
    for (Field &f : malformedFields(malform)) all.push_back(std::move(f));
    // Calls putEventField() directly, since writeEventFields() would put the ending tag before the
    // raw broken part.
    for (const Field &f : all) putEventField(out, f);
    putRawMalform(out, malform, true);
    putU16(out, 0);
    return out;
}

}  // namespace tqsrv
