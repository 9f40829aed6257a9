// The test server's codec: reads the clients' URL-encoded requests and
// writes replies and events in the binary field forms. Kept apart from the
// engine's own codec on purpose, so that a misreading on one side shows up
// as a failure instead of being cancelled out by the same misreading.
#ifndef TQSRV_SRVWIRE_H
#define TQSRV_SRVWIRE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace tqsrv {

// Field value types as they travel.
enum : uint8_t {
    kTypeBytes = 2,
    kTypeU16 = 6,
    kTypeU32 = 8,
    kTypeText = 10,
    kTypeDn = 13,
    kTypeHandle = 14,
    kTypeList = 15,
    kTypeObject = 16,
    kTypeMulti = 17,
    kTypeWide18 = 18,
    kTypeWide19 = 19,
    kTypeFirstBad = 20,
};

enum : uint16_t {
    kTagClientAddress = 24,
    kTagTransaction = 193,
    kTagResult = 194,
};

inline bool isTextType(uint8_t t) { return t == kTypeText || t == kTypeDn; }
inline bool isListType(uint8_t t) { return t == kTypeList || t == kTypeMulti; }

// One field, with its nested list for types 15 and 17.
struct Field {
    uint16_t tag = 0;
    uint8_t method = 0;
    uint8_t type = 0;
    uint64_t value = 0;          // numbers (replies carry 8 bytes for 18 and 19)
    bool hasText = false;        // false: a null text
    std::string text;            // without its NUL
    std::vector<Field> items;    // nested list

    static Field number(uint16_t tag, uint8_t type, uint64_t value, uint8_t method = 0);
    static Field textField(uint16_t tag, const std::string &text, uint8_t type = kTypeText);
    static Field list(uint16_t tag, std::vector<Field> items, uint8_t type = kTypeList);
};

const Field *findField(const std::vector<Field> &fields, uint16_t tag);
// The text of the first field of that tag, or "" when it is missing or null.
std::string findText(const std::vector<Field> &fields, uint16_t tag);

// Method number for a method character of a request; -1 if there is none.
int methodFromChar(char c);

struct Request {
    std::string command;
    bool hasHost = false;        // a "Host:" header was present
    std::string host;
    uint32_t port = 0;
    std::vector<std::string> headers;   // every header line, without CRLF
    std::vector<Field> fields;

    // Tag 193's text, or "" when it is missing.
    std::string transactionId() const;
};

struct ParseLimits {
    size_t maxHead = 4096;       // request line and headers
    size_t maxBody = 8u << 20;   // fields up to the closing CRLF
    size_t maxText = 1u << 20;   // one unescaped text
    int maxDepth = 32;           // nested lists inside nested lists
    size_t maxCommand = 64;
};

enum class ParseStatus { Incomplete, Done, Bad };

// Reads one request as its bytes arrive. Each call is given the request's
// bytes from its first byte on, as far as they have arrived (the same bytes
// again, with more behind them); parts already read are not read again, so
// a request that arrives in many small pieces costs no more than one that
// arrives whole.
class RequestParser {
public:
    explicit RequestParser(const ParseLimits &limits = ParseLimits());

    // Incomplete asks for more bytes; Bad means the bytes can never become a
    // valid request.
    ParseStatus feed(const char *data, size_t size);

    ParseStatus status() const { return status_; }
    Request &request() { return request_; }           // when Done
    size_t consumed() const { return consumed_; }     // bytes of the request, when Done
    const std::string &error() const { return error_; }   // when Bad
    // Bytes looked at so far, counting every pass over them.
    uint64_t examined() const { return examined_; }

    // Ready for the next request.
    void reset();

private:
    struct Frame {
        std::vector<Field> *list;
        uint64_t left;           // entries still to come
    };
    enum Part { Tag, Cmd, Val, Type };

    ParseStatus fail(const std::string &why);
    ParseStatus readHead(const char *data, size_t size);
    ParseStatus readBody(const char *data, size_t size);
    bool finishField(const char *data);
    bool unescape(const char *p, size_t n, std::string &out);

    ParseLimits limits_;
    ParseStatus status_ = ParseStatus::Incomplete;
    Request request_;
    std::string error_;
    size_t consumed_ = 0;
    uint64_t examined_ = 0;

    bool inBody_ = false;
    size_t headScan_ = 0;        // where the search for the empty line goes on
    size_t bodyStart_ = 0;
    size_t pos_ = 0;             // start of the part being read (at its name)
    Part part_ = Tag;
    size_t scan_ = 0;            // where the search for the part's end goes on
    size_t values_[4][2] = {};   // each part's value: start and end
    std::vector<Frame> frames_;  // open nested lists, innermost last
};

struct ParseResult {
    ParseStatus status = ParseStatus::Incomplete;
    size_t consumed = 0;         // bytes of the request, when Done
    Request request;
    std::string error;           // when Bad
};

// Parses one request from the start of the buffer, all at once.
ParseResult parseRequest(const char *data, size_t size, const ParseLimits &limits = ParseLimits());

// Why a field list cannot go out in a reply or an event, or "" when it can.
// Tag 0 and type 0 end a list early; types 2, 9, 12, 14 and 16 are local
// values that the clients never send and their event reader refuses; types
// from 20 up are outside the readers' tables (the "malform" switches send
// broken output on purpose).
std::string unsendable(const std::vector<Field> &fields);

// Deliberately broken output for the client's error paths.
enum class Malform {
    None,
    TypeOutOfRange,   // a field of type 20
    TextWithoutNul,   // a text whose last byte is not 0
    DeepNesting,      // 100 nested lists, one inside the other
    HugeLength,       // a text announcing 0xFFFFFFF0 bytes
};

// The status line and headers, then the fields and the ending type 0.
std::string writeReply(const std::vector<Field> &fields, Malform malform = Malform::None);
// A 301 reply with a "Location:" header and no fields.
std::string writeRedirect(const std::string &location);
// The lead-in 100, the fields and the ending tag 0.
std::string writeEvent(const std::vector<Field> &fields, Malform malform = Malform::None);

// The binary field bodies alone (exposed for the tests).
void writeReplyFields(std::string &out, const std::vector<Field> &fields);
void writeEventFields(std::string &out, const std::vector<Field> &fields);

}  // namespace tqsrv

#endif
