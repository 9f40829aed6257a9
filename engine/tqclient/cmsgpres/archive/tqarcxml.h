// The archive's XML reader: a forward-only scanner over a text in memory
// that knows a fixed set of element names. It builds no tree; every search
// goes on from the cursor. It never reads past the text's end and never
// writes past a buffer: a name or value that does not fit is refused, not
// cut.
#ifndef TQARCXML_H
#define TQARCXML_H

#include <stddef.h>

#include "tqenv2.h"

// Reader limits: element names of at most 511 bytes, at most 20 open
// elements. A token is a name, or "/" and a name for an end tag.
#define TQ_XML_DEPTH 20
#define TQ_XML_NAME_SIZE 512
#define TQ_XML_TOKEN_SIZE (TQ_XML_NAME_SIZE + 1)

// Reader codes: below 2000 and from 5000 success, 2000 to 4999 errors.
enum {
    TQ_XML_START = 0,          // a start tag was read
    TQ_XML_ATTRIBUTE = 1000,   // an attribute was found
    TQ_XML_DECLARATION = 1001, // "<?" or "<!" skipped
    TQ_XML_CDATA = 1002,       // a CDATA section starts
    TQ_XML_OTHER_START = 1003, // a start tag not in the table
    TQ_XML_OTHER_END = 1004,   // an end tag not in the table
    TQ_XML_END_OF_TEXT = 2000,
    TQ_XML_NO_ATTRIBUTE = 2001,
    TQ_XML_NO_CONTENT = 2002,
    TQ_XML_NOT_MARKUP = 2004,  // the text does not begin with markup
    TQ_XML_NO_STATE = 2005,
    TQ_XML_BAD_END_TAG = 3001, // a "<" inside an end tag
    TQ_XML_NO_ROOM = 3002,     // a content or value longer than its buffer
    TQ_XML_TOO_BIG = 3003,     // a name over 511 bytes, or over 20 open elements
    TQ_XML_ERROR_FIRST = 2000,
    TQ_XML_ERROR_LAST = 4999
};
inline bool tqXmlIsError(int code) { return code >= TQ_XML_ERROR_FIRST && code <= TQ_XML_ERROR_LAST; }

// Codes of the known element names (they steer the parsers only).
enum {
    TQ_XML_CONV = 5001,
    TQ_XML_PART = 5002,
    TQ_XML_USR = 5003,
    TQ_XML_EVT = 5004,
    TQ_XML_EVT_END = 5005,
    TQ_XML_NOINDEX = 5006,
    TQ_XML_NOINDEX_END = 5007,
    TQ_XML_TXT = 5008,
    TQ_XML_TXT_END = 5009,
    TQ_XML_CONV_END = 5010,
    TQ_XML_PART_END = 5011,
    TQ_XML_MSG_TYPE = 5012,
    TQ_XML_MSG_TYPE_END = 5013,
    TQ_XML_NOT_TYPE = 5014,
    TQ_XML_NOT_TYPE_END = 5015
};

typedef struct TQ_XML_READER {
    const char *cursor;
    uint32_t length;
    const char *end;
    uint8_t inTag;   // the cursor is inside a start tag
    uint8_t inCdata; // the cursor is inside a CDATA section
    const char *attributes; // where the last start tag's attributes begin
    char names[TQ_XML_DEPTH][TQ_XML_NAME_SIZE]; // open elements
    char lastEnd[TQ_XML_NAME_SIZE];             // name of the last end tag
    uint16_t depth;
} TQ_XML_READER;

// A stretch of the text (not terminated).
typedef struct TQ_XML_SPAN {
    const char *text;
    uint32_t length;
} TQ_XML_SPAN;

// Starts reading a zero-terminated text: 0, 2004 when it is not markup
// (later scans then end at once), 2005 without a state.
int tqXmlInit(TQ_XML_READER *state, const char *text);
// Scans one token into `token` (TQ_XML_TOKEN_SIZE bytes).
int tqXmlScanToken(TQ_XML_READER *state, char *token);
// One token looked up in the name table: its code, 1003 or 1004 for names
// not in it; 1001, 1002 and errors as they come; 2000 when the cursor did
// not move.
int tqXmlNextElement(TQ_XML_READER *state, char *token);
// Scans forward to the next start tag with the given name ("<", "/" and
// anything from a space, tab or ">" left out): 0, or the first error.
int tqXmlFindElement(TQ_XML_READER *state, const char *name, char *token);
// The value of the last start tag's attribute `name` copied into `value`
// (`capacity` bytes): 1000 when it was closed by a double quote, 2001 when
// it was not or there is no such attribute, 3002 (and an empty value) when
// it does not fit.
int tqXmlGetAttribute(TQ_XML_READER *state, const char *name, char *value, uint32_t capacity);
// The next attribute of the current start tag from the cursor, as spans of
// the text: 0, or 2001 at the tag's "/" or ">" or the end.
int tqXmlNextAttribute(TQ_XML_READER *state, TQ_XML_SPAN *name, TQ_XML_SPAN *value);
// Moves the cursor past the current element and everything in it.
void tqXmlSkipElement(TQ_XML_READER *state);
// True when the current start tag ends with "/>"; the cursor stays.
bool tqXmlIsEmptyElement(const TQ_XML_READER *state);
// The content of the current element; the cursor stays. 0 (also when not
// inside a start tag, with nothing stored), 2002 no content or no end tag,
// 2000 the text ends in the start tag. With a buffer of capacity > 0 the
// content is copied and terminated; 3002 (and an empty buffer) when it
// does not fit.
int tqXmlElementContent(TQ_XML_READER *state, char *buffer, uint32_t capacity, const char **content,
                        uint32_t *length);

#endif
