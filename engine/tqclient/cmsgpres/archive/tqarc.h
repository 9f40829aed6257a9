// Archive results: the objects made from the archive server's XML texts
// (results pages, session summaries, sessions, conference results, events)
// and the readers of those texts. The texts arrive already unprotected;
// the archive connection makes the objects through the makers below.
#ifndef TQARC_H
#define TQARC_H

#include <atomic>

#include "base/fields/fbase.h"
#include "toolkit/rkmemory.h"
#include "tqclient/cmsgpres/core/tqapi.h"

// Result codes of the archive results.
#define TQ_ERR_ARC_MISSING 0xD10E   // the field or entry asked for is missing
#define TQ_ERR_ARC_INDEX 0xD116     // index at or beyond the count
#define TQ_ERR_ARC_NOT_XML 0xD13B   // no hit text, or a text that is not XML
#define TQ_ERR_ARC_NO_SESSION 0xD13C // no session came back for a hit
#define TQ_ERR_ARC_NO_EVENTS 0xD13E // end event of a session without events
#define TQ_ERR_ARC_NO_HIT 0xD13F    // no hit with the number asked for
#define TQ_ERR_ARC_NO_ATTR 0xD140   // missing conv element or attribute, iteminfo or its len
#define TQ_ERR_ARC_NO_ELEMENT 0xD141 // missing conv, iteminfo or aid where its content is needed
#define TQ_ERR_ARC_READER 0xD144    // the reader failed while taking a content
#define TQ_ERR_ARC_NO_TYPE 0xD145   // an event without a type asked for its source or target

// Buffers the attribute values must fit: a summary's "time", the session
// and conference times, "type" and "cid".
#define TQ_ARC_TIME_SIZE 9
#define TQ_ARC_TIMES_SIZE 20
#define TQ_ARC_TYPE_SIZE 16
#define TQ_ARC_CID_SIZE 39

// The objects; each is a zero-filled memory block whose handle is the API
// handle, counted from 1. None holds a reference to the archive user.
typedef struct TQ_ARC_RESULTS {
    RKMM_HANDLE arcUser;
    uint32_t availHits;
    RKF_FIELD *hits; // tag-188 hit texts in hit order; null: no hit list
    std::atomic<uint16_t> references;
} TQ_ARC_RESULTS;

typedef struct TQ_ARC_SUMMARY {
    RKMM_HANDLE arcUser;
    RKF_FIELD *participants; // tag-210 entries read from the hit
    char *hit;               // owned copy of the hit text
    char *summaryText;       // made on first request
    RKMM_HANDLE session;     // one reference, fetched on first request
    std::atomic<uint16_t> references;
} TQ_ARC_SUMMARY;

typedef struct TQ_ARC_SESSION {
    RKMM_HANDLE arcUser;
    RKF_FIELD *events;       // tag-172 entries in document order
    RKF_FIELD *participants; // tag-210 entries, read on first need
    uint32_t startTime;
    char *text;              // owned session text
    uint8_t participantsRead;
    uint8_t startTimeRead;
    std::atomic<uint16_t> references;
} TQ_ARC_SESSION;

typedef struct TQ_ARC_CONFERENCE {
    RKMM_HANDLE arcUser;
    RKF_FIELD *sessions;     // tag-189 session texts in arrival order
    RKF_FIELD *participants; // tag-210 entries, built once
    uint32_t startTime;
    uint32_t endTime;
    uint32_t availHits;
    uint8_t startTimeRead;
    uint8_t endTimeRead;
    std::atomic<uint16_t> references;
} TQ_ARC_CONFERENCE;

typedef struct TQ_ARC_EVENT {
    RKMM_HANDLE session; // one reference
    uint32_t type;       // from tag 175, on first request
    RKF_FIELD *fields;   // copy of the session's entry
    uint8_t typeRead;
    std::atomic<uint16_t> references;
} TQ_ARC_EVENT;

// ---- makers, for the archive connection ------------------------------
// A results page holding the available number and, when a results XML is
// given, the hit texts numbered 1, 2, ... up to the first that is missing
// or cannot be read. Without XML the page has no hit list.
TQRESULT tqArcResultsCreate(RKMM_HANDLE arcUser, uint32_t availHits, const char *resultsXml,
                            RKMM_HANDLE *results);
// A session with `references` references made from a copy of the session
// text and parsed; a parse error frees it and is returned.
TQRESULT tqArcSessionCreate(RKMM_HANDLE arcUser, const char *sessionXml, uint16_t references,
                            RKMM_HANDLE *session);
// An empty conference results object, and what each poll adds to it.
TQRESULT tqArcConferenceCreate(RKMM_HANDLE arcUser, RKMM_HANDLE *conference);
TQRESULT tqArcConferenceSetAvailHits(RKMM_HANDLE conference, uint32_t availHits);
TQRESULT tqArcConferenceAddSession(RKMM_HANDLE conference, const char *sessionXml);
// Session texts held (records whose method is not 1).
TQRESULT tqArcConferenceSessionCount(RKMM_HANDLE conference, uint32_t *count);

// Fetching a hit's session on demand: given the archive user and the
// session reference ("<info><aid>…</aid>…</info>", not yet protected), the
// archive connection sends "getarcsession" and hands back the unprotected
// session XML (tqMemAlloc), or its error. Installed by the archive client;
// without one no session can be fetched (0xD13C).
typedef TQRESULT (*TQ_ARC_FETCH_SESSION)(RKMM_HANDLE arcUser, const char *request, char **sessionXml);
void tqArcSetSessionFetch(TQ_ARC_FETCH_SESSION fetch);

// ---- readers of the archive texts -------------------------------------
// Hit n of a results XML: its size (iteminfo len + 3) and its text copied
// into a buffer of that size.
TQRESULT tqArcXmlHitSize(const char *resultsXml, uint16_t number, uint32_t *size);
TQRESULT tqArcXmlHitCopy(const char *resultsXml, uint16_t number, char *buffer, uint32_t size);
// Hands each hit text of a results XML, numbered 1, 2, ... in the order of
// the text, to `take` (a stretch of the text, not terminated), reading the
// text once; stops quietly where the hits end or are unreadable, and with
// the first error `take` returns.
typedef TQRESULT (*TQ_ARC_HIT_TAKE)(void *context, const char *text, uint32_t length);
TQRESULT tqArcXmlEachHit(const char *resultsXml, TQ_ARC_HIT_TAKE take, void *context);
// An attribute of the first conv element into `value` (`capacity` bytes);
// *size = its length + 1 (0 when empty). A value that does not fit is
// refused with 0xD11D.
TQRESULT tqArcXmlConvAttribute(const char *text, const char *name, char *value, uint32_t capacity,
                               uint32_t *size);
// The content of the first conv element: with a null buffer *size becomes
// its length + 1 (0 when empty); else it is copied when *size is enough.
TQRESULT tqArcXmlConvContent(const char *text, char *buffer, uint32_t *size);
// The session reference of a hit (tqMemFree).
TQRESULT tqArcMakeSessionRequest(const char *hit, char **request);
// The usr elements after the part element as tag-210 entries (appended).
TQRESULT tqArcXmlReadParticipants(const char *text, RKF_FIELD **list);
// The summary text of a hit (tqMemFree): the conv content with character
// references replaced and CR and LF removed.
TQRESULT tqArcMakeSummaryText(const char *hit, char **text);
// Parses a session text into tag-172 event entries (appended). 0 at the
// conv end tag; the reader's code when the text ends or breaks first.
TQRESULT tqArcXmlParseSession(const char *text, RKF_FIELD **events);

// ---- shared by the object files ---------------------------------------
// The hit's user entry of a usr start tag at the reader's cursor: with
// `session` the session rule (uid, oid or else dn, names; neither oid nor
// dn gives none), else the hit rule (oid, names; none of them gives none).
struct TQ_XML_READER;
TQRESULT tqArcXmlReadUser(TQ_XML_READER *reader, int session, RKF_FIELD **entry);
// Appends a copy of `length` bytes of a text, or a nested entry (which
// the list then owns; on failure it is freed).
TQRESULT tqArcAddText(RKF_FIELD **list, uint16_t tag, const char *text, uint32_t length, uint8_t type);
TQRESULT tqArcAddEntry(RKF_FIELD **list, uint16_t tag, RKF_FIELD *entry);
// Entry `index` of the records with `tag` whose method is not 1, or null.
RKF_FIELD *tqArcEntryAt(RKF_FIELD *list, uint16_t tag, uint32_t index);
uint32_t tqArcEntryCount(RKF_FIELD *list, uint16_t tag);
// The text of field `tag` in a nested entry, or null.
const char *tqArcEntryText(RKF_FIELD *entry, uint16_t tag);
// A participant getter: the text of `tag` in entry `index` of a tag-210
// list into the caller's buffer. 0xD116 index, 0xD10E missing field.
TQRESULT tqArcParticipantText(RKF_FIELD *list, uint32_t index, uint16_t tag, void *buffer, uint32_t size);
// (buffer or null, size in/out): a null buffer gets the needed size in the
// API encoding; a buffer must be at least that large (0xD11D).
TQRESULT tqArcTextOut(const char *text, void *buffer, uint32_t *size);
// The size of a text in the API encoding with its terminator.
uint32_t tqArcTextSize(const char *text);
// Reference counting of the objects: one more reference, or the release
// rule of every archive object (a null reference or handle gives 0; the
// caller's handle is cleared; at zero `destroy` frees the record's members).
TQRESULT tqArcSessionAddRef(RKMM_HANDLE session);
int tqArcRelease(RKMM_HANDLE *object, size_t countOffset, void (*destroy)(void *record));

// Runs `body` on the record of an object's handle, locked for the call;
// 0xD101 for a null handle or out pointer.
template <typename T, typename F> int tqArcWith(RKMM_HANDLE object, const void *out, F body)
{
    if (!object || !out) return TQ_ERR_ARG;
    T *record = nullptr;
    TQRESULT r = RKMEM_LOCK(object, &record);
    if (r) return r;
    r = body(record);
    RKMM_UNLOCK(object);
    return r;
}

// A new event for entry `entry` of a locked session; the event takes one
// reference of the session.
TQRESULT tqArcEventCreate(RKMM_HANDLE session, TQ_ARC_SESSION *record, RKF_FIELD *entry, RKMM_HANDLE *event);

// The hit's session: the kept one, or fetched once and kept (one more
// reference for the caller).
TQRESULT tqArcSummaryGetSession(TQ_ARC_SUMMARY *summary, RKMM_HANDLE *session);
// A session's participants, read from its text on first need.
TQRESULT tqArcSessionParticipants(TQ_ARC_SESSION *session, RKF_FIELD **participants);

// ---- the archive client ------------------------------------------------
// Result codes of the archive connection and its searches.
#define TQ_ERR_ARC_ACTIVE 0xD113     // a query change after the start, or a start while active
#define TQ_ERR_ARC_NO_RIGHT 0xD11C   // the user may not search the archive
#define TQ_ERR_ARC_NOT_SEARCH 0xD120 // not an archive search, or one without archive user
#define TQ_ERR_ARC_NO_QUERY 0xD122   // a search started without a query
#define TQ_ERR_ARC_NO_HOST 0xD13A    // no archive server host in the user's settings
#define TQ_ERR_ARC_UNAVAILABLE 0xD147 // the archive has no such session
#define TQ_ERR_ARC_SEARCH_FAILED 0xD148 // the archive search failed

// The archive user is a user record (TQ_USER) of which only the own
// handle, the callback and its data, the server address, the connection
// (kind 0) and the release semaphore are set.

// Search states: 0 defined, 1 searching, 4 stopped; any other value is the
// last status the server reported. 1, 7, 8 and 9 are active.
#define TQ_ARC_SEARCH_KIND 2
enum { TQ_ARC_DEFINED = 0, TQ_ARC_SEARCHING = 1, TQ_ARC_STOPPED = 4, TQ_ARC_NO_STATUS = 5 };
inline bool tqArcStateActive(uint16_t state) { return state == 1 || state == 7 || state == 8 || state == 9; }

typedef struct TQ_ARC_SEARCH {
    uint16_t kind;           // TQ_ARC_SEARCH_KIND
    RKMM_HANDLE arcUser;     // no reference
    uint32_t id;             // the server's search id, 0 until started
    RKF_FIELD *query;        // protected participants, text, time range
    RKF_FIELD *reply;        // the reply a conference poll works on
    uint16_t state;
    std::atomic<uint16_t> references;
} TQ_ARC_SEARCH;

// A server result of an archive request as the engine reports it.
TQRESULT tqArcMapResult(TQRESULT serverResult);
// Stops and frees an archive user's connection and the user; *arcUser
// becomes 0.
void tqArcUserDestroy(RKMM_HANDLE *arcUser);
// Sends an archive request on the archive user's connection and waits for
// its reply; a non-zero server result comes back mapped.
TQRESULT tqArcRequest(RKMM_HANDLE arcUser, const char *command, RKF_FIELD *fields, RKF_FIELD **reply);
// Adds a text protected under the archive key.
TQRESULT tqArcAddProtected(RKF_FIELD **list, uint16_t tag, const char *text);

#endif
