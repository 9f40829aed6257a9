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

Field Field::list(uint16_t tag, std::vector<Field> items, uint8_t type)
{
    Field f;
    f.tag = tag;
    f.type = type;
    f.items = std::move(items);
    f.value = f.items.size();
    return f;
}

const Field *findField(const std::vector<Field> &fields, uint16_t tag)
{
    for (const Field &f : fields)
        if (f.tag == tag) return &f;
    return nullptr;
}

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

std::string Request::transactionId() const
{
    const Field *f = findField(fields, kTagTransaction);
    return f && f->hasText ? f->text : std::string();
}

// ---------------------------------------------------------------- requests

namespace {

const char kPost[] = "POST /";

// Finds "\r\n" at or after pos; returns npos-like size when absent.
size_t findCrlf(const char *data, size_t size, size_t pos)
{
    for (size_t i = pos; i + 1 < size; i++)
        if (data[i] == '\r' && data[i + 1] == '\n') return i;
    return (size_t)-1;
}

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
bool parseDecimal(const std::string &s, int maxDigits, uint64_t maxValue, uint64_t &out)
{
    if (s.empty() || (int)s.size() > maxDigits) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (uint64_t)(c - '0');
    }
    if (v > maxValue) return false;
    out = v;
    return true;
}

class BodyReader {
public:
    BodyReader(const char *p, const char *end, const ParseLimits &limits)
        : p_(p), end_(end), limits_(limits) {}

    bool readList(std::vector<Field> &out, long count, int depth)
    {
        while (count < 0 ? p_ < end_ : count-- > 0) {
            Field f;
            if (!readField(f, depth)) return false;
            out.push_back(std::move(f));
        }
        return true;
    }

    std::string error;

private:
    bool fail(const std::string &why)
    {
        if (error.empty()) error = why;
        return false;
    }

    // Expects the literal name (such as "&ntag=") and returns the raw text up
    // to the next '&' or the end of the body.
    bool readPart(const char *name, std::string &raw)
    {
        size_t n = strlen(name);
        if ((size_t)(end_ - p_) < n || memcmp(p_, name, n) != 0)
            return fail(std::string("expected \"") + name + "\"");
        p_ += n;
        const char *start = p_;
        while (p_ < end_ && *p_ != '&') p_++;
        raw.assign(start, p_);
        return true;
    }

    bool unescape(const std::string &raw, std::string &out)
    {
        out.clear();
        for (size_t i = 0; i < raw.size(); i++) {
            char c = raw[i];
            if (isAlnum(c)) {
                out += c;
            } else if (c == '+') {
                out += ' ';
            } else if (c == '%') {
                int hi = i + 2 < raw.size() ? hexDigit(raw[i + 1]) : -1;
                int lo = hi >= 0 ? hexDigit(raw[i + 2]) : -1;
                if (lo < 0) return fail("bad %-escape in a text");
                char b = (char)(hi * 16 + lo);
                if (b == 0) return fail("escaped NUL in a text");
                out += b;
                i += 2;
            } else {
                return fail("unescaped byte in a text");
            }
            if (out.size() > limits_.maxText) return fail("text too long");
        }
        return true;
    }

    bool readField(Field &f, int depth)
    {
        std::string tag, cmd, val, type;
        if (!readPart("&ntag=", tag) || !readPart("&cmd=", cmd) || !readPart("&val=", val) ||
            !readPart("&type=", type))
            return false;
        uint64_t n;
        if (!parseDecimal(tag, 5, 0xFFFF, n) || n == 0) return fail("bad tag");
        f.tag = (uint16_t)n;
        if (cmd.size() != 1 || methodFromChar(cmd[0]) < 0) return fail("bad method character");
        f.method = (uint8_t)methodFromChar(cmd[0]);
        if (!parseDecimal(type, 3, 255, n)) return fail("bad type");
        f.type = (uint8_t)n;
        switch (f.type) {
        case 0: case 2: case 9: case 12: case 14: case 16:
            return fail("type " + type + " is never sent");
        case kTypeText:
        case kTypeDn:
            f.hasText = true;
            return unescape(val, f.text);
        case kTypeList:
        case kTypeMulti:
            // The count is kept in 16 bits by the sender.
            if (!parseDecimal(val, 5, 0xFFFF, f.value)) return fail("bad nested count");
            if (f.value == 0) return true;
            if (depth + 1 > limits_.maxDepth) return fail("nested too deep");
            return readList(f.items, (long)f.value, depth + 1) ||
                   fail("nested list shorter than its count");
        default:
            if (f.type >= kTypeFirstBad) return fail("type out of range");
            if (!parseDecimal(val, 10, 0xFFFFFFFFu, f.value)) return fail("bad number");
            return true;
        }
    }

    const char *p_;
    const char *end_;
    const ParseLimits &limits_;
};

ParseResult bad(const std::string &why)
{
    ParseResult r;
    r.status = ParseStatus::Bad;
    r.error = why;
    return r;
}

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

}  // namespace

ParseResult parseRequest(const char *data, size_t size, const ParseLimits &limits)
{
    // Garbage is refused as soon as its first bytes show it.
    size_t prefix = size < sizeof kPost - 1 ? size : sizeof kPost - 1;
    if (memcmp(data, kPost, prefix) != 0) return bad("not a POST request");

    // Request line and headers, up to the empty line.
    size_t headEnd = (size_t)-1;
    for (size_t i = 0; i + 3 < size && i < limits.maxHead; i++) {
        if (memcmp(data + i, "\r\n\r\n", 4) == 0) {
            headEnd = i;
            break;
        }
    }
    if (headEnd == (size_t)-1) {
        if (size >= limits.maxHead) return bad("request head too long");
        return ParseResult();
    }
    size_t bodyStart = headEnd + 4;
    size_t bodyEnd = findCrlf(data, size, bodyStart);
    if (bodyEnd == (size_t)-1) {
        if (size - bodyStart > limits.maxBody) return bad("request body too long");
        return ParseResult();
    }
    if (bodyEnd - bodyStart > limits.maxBody) return bad("request body too long");

    ParseResult r;
    Request &req = r.request;
    std::string head(data, headEnd);
    size_t lineEnd = head.find("\r\n");
    std::string line = head.substr(0, lineEnd);
    size_t space = line.find(' ', sizeof kPost - 1);
    if (space == std::string::npos) return bad("bad request line");
    req.command = line.substr(sizeof kPost - 1, space - (sizeof kPost - 1));
    if (req.command.empty() || req.command.size() > limits.maxCommand) return bad("bad command name");
    for (char c : req.command)
        if ((unsigned char)c <= ' ' || (unsigned char)c >= 0x7F || c == '/') return bad("bad command name");
    if (line.compare(space, std::string::npos, " HTTP/1.0") != 0) return bad("bad protocol version");

    while (lineEnd != std::string::npos) {
        size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        std::string h = head.substr(start, lineEnd == std::string::npos ? std::string::npos : lineEnd - start);
        req.headers.push_back(h);
        if (h.size() >= 5 && strncasecmp(h.c_str(), "Host:", 5) == 0) {
            size_t v = 5;
            while (v < h.size() && h[v] == ' ') v++;
            if (!parseHost(h.substr(v), req)) return bad("bad Host header");
        }
    }
    if (req.command == "login" && !req.hasHost) return bad("login request without Host header");

    BodyReader body(data + bodyStart, data + bodyEnd, limits);
    if (!body.readList(req.fields, -1, 0)) return bad(body.error);
    r.status = ParseStatus::Done;
    r.consumed = bodyEnd + 2;
    return r;
}

// ---------------------------------------------------------------- replies and events

namespace {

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

void putEventField(std::string &out, const Field &f)
{
    putU16(out, f.tag);
    putU8(out, f.method);
    putU8(out, f.type);
    if (isTextType(f.type)) {
        putText(out, f);
    } else if (isListType(f.type)) {
        putU32(out, (uint32_t)f.items.size());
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
    for (const Field &f : all) putEventField(out, f);
    putRawMalform(out, malform, true);
    putU16(out, 0);
    return out;
}

}  // namespace tqsrv
