// Field lists: growable arrays of RKF_FIELD records ended by a record whose
// tag is 0. Requests, replies, events and the user's stored list are all
// field lists. A list is named by a pointer to its first record, a locked
// memory block whose handle sits in that first record; an empty list is a
// null pointer. The list owns the values of the owned types and frees them
// with itself.
#ifndef FBASE_H
#define FBASE_H

#include "tqenv2.h"
#include "fbasetags.h"

// Result codes of the field lists (the engine allocator shares the range).
#define RKF_ERR_NOMEM 0xAB01
#define RKF_ERR_NOTYPE 0xAB03
#define RKF_ERR_FULL 0xAB04
#define RKF_ERR_NULL 0xAB08

// Value types (0 stands for the tag's default type).
enum {
    RKF_TYPE_DEFAULT = 0,
    RKF_TYPE_BYTES = 2,  // owned buffer of `length` bytes
    RKF_TYPE_SHORT = 6,
    RKF_TYPE_LONG = 8,
    RKF_TYPE_NAMED = 9,  // owned named list
    RKF_TYPE_TEXT = 10,  // owned UTF-8 text
    RKF_TYPE_NAMED2 = 12,
    RKF_TYPE_DN = 13,    // owned distinguished-name text, handled like 10
    RKF_TYPE_HANDLE = 14, // owned memory handle
    RKF_TYPE_LIST = 15,  // owned nested list: one structured record
    RKF_TYPE_OBJECT = 16, // handle of another engine object, not owned
    RKF_TYPE_MULTI = 17, // owned nested list: several values of one kind
    RKF_TYPE_WIDE1 = 18,
    RKF_TYPE_WIDE2 = 19
};

// Methods with a meaning of their own here.
#define RKF_METHOD_OMIT 1

// The deleted-entry marker of the stored lists.
#define RKF_TAG_DELETED 5030

// Most fields a list can hold.
#define RKF_MAX_FIELDS 5863

#pragma pack(push, 1)
typedef struct RKF_FIELD {
    uint16_t tag;    // 0 ends the list
    uint32_t length; // bytes of an owned text or buffer; entries of a nested list
    uint8_t method;  // operation sent with the field; 1 = left out
    uint8_t flags;   // local marker, never sent
    uintptr_t value; // number, or pointer/handle to the value
    uint8_t type;
    RKMM_HANDLE array; // first record only: the handle of the record array
} RKF_FIELD;

// One record of a named list (types 9 and 12); a null name ends the list.
typedef struct RKF_NAMED_FIELD {
    char *name;
    uint32_t length;
    uint8_t method;
    uint8_t flags;
    uintptr_t value;
    uint8_t type;
    RKMM_HANDLE array;
} RKF_NAMED_FIELD;
#pragma pack(pop)

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(RKF_FIELD) == 17, "a field record is 17 packed bytes");
#endif

// The default type of a client tag, or 0 when it has none.
uint8_t tqFieldDefaultType(uint16_t tag);

// Appends one record, creating the list when *list is null, in constant
// time (the list carries its count). An owned value passes to the list only
// on success. 0xAB08 null reference, 0xAB03 no
// type, 0xAB04 list full, memory-manager errors; a failure leaves the list
// as it was.
TQRESULT tqFieldAdd(RKF_FIELD **list, uint16_t tag, uint32_t length, uint8_t method, uint8_t flags,
                    uintptr_t value, uint8_t type);
// A number record of the given type, appended as tqFieldAdd does.
inline TQRESULT tqFieldAddNumber(RKF_FIELD **list, uint16_t tag, uint8_t type, uint32_t value)
{
    return tqFieldAdd(list, tag, 0, 0, 0, value, type);
}
// Types whose value is text (plain or a distinguished name), and those whose
// value is a nested list.
inline bool tqFieldTypeIsText(uint8_t type) { return type == RKF_TYPE_TEXT || type == RKF_TYPE_DN; }
inline bool tqFieldTypeIsList(uint8_t type) { return type == RKF_TYPE_LIST || type == RKF_TYPE_MULTI; }
// Room for at least `fields` fields in *list, so that adds up to that many
// neither grow nor move it; a null *list becomes a list of no fields, which
// the caller fills or frees (an empty list is otherwise a null pointer).
// 0xAB04 past RKF_MAX_FIELDS, memory-manager errors; a failure leaves the
// list as it was.
TQRESULT tqFieldListReserve(RKF_FIELD **list, uint32_t fields);
// First record with the tag, or null; never looks into nested lists.
RKF_FIELD *tqFieldFind(uint16_t tag, RKF_FIELD *list);
// Number of records before the terminator.
uint32_t tqFieldCount(const RKF_FIELD *list);
// Frees the owned value; value and length become 0.
TQRESULT tqFieldClear(RKF_FIELD *field);
// Frees the owned value and sets the length to 0; a number stays.
TQRESULT tqFieldFreeValue(RKF_FIELD *field);
// Frees every owned value and the array; *list becomes null. Yields the
// processor once per thousand records walked, nested ones included.
TQRESULT tqFieldListFree(RKF_FIELD **list);
// Frees the list on the engine's worker for large frees when one runs (from
// the engine's start to its stop), else at once; *list becomes null either
// way. For a list that no one else references.
void tqFieldListFreeLater(RKF_FIELD **list);
// Starts that worker; stopping it frees what it was given first. Waiting
// returns once it has freed everything it was given so far.
TQRESULT tqFieldReclaimStart(void);
void tqFieldReclaimStop(void);
void tqFieldReclaimWait(void);
// Deep copy into *dest (which starts null). With keepDeleted clear the
// deleted-entry records (tag 5030) are left out.
TQRESULT tqFieldListCopy(RKF_FIELD **dest, RKF_FIELD *src, int keepDeleted);
TQRESULT tqFieldListCopy(RKF_FIELD **dest, RKF_FIELD *src);
// As tqFieldListCopy, except that the records named in `shallow` (records
// of src holding nested lists) are copied without their values: the copy
// holds a null value, and the source's list is left as a copy would leave
// it (type 0 resolved, text lengths raised), so that reading it in place
// reads what a copy would hold.
TQRESULT tqFieldListCopyShallow(RKF_FIELD **dest, RKF_FIELD *src, int keepDeleted, RKF_FIELD *const *shallow,
                                uint32_t shallowCount);
// Appends deep copies of every source record (deleted ones too).
TQRESULT tqFieldListAppend(RKF_FIELD **dest, RKF_FIELD *src);
// Appends deep copies of the source records whose tag is one of `tags`, so
// that a refresh adds only what it refreshed.
TQRESULT tqFieldListAppendTags(RKF_FIELD **dest, RKF_FIELD *src, const uint16_t *tags, uint32_t count);
// Removes the first record with the tag (value freed, later records moved
// down). 0 also when there is none.
TQRESULT tqFieldListRemove(RKF_FIELD **list, uint16_t tag);
// Removes that record of the list the same way; 0 also for a record that
// is not one of the list's.
TQRESULT tqFieldListRemoveRecord(RKF_FIELD **list, RKF_FIELD *record);
// Removes the record the same way and frees a list left empty (*list
// becomes null).
void tqFieldListDrop(RKF_FIELD **list, RKF_FIELD *record);
// The same for a record of the nested list a field holds: the holder's
// value and length follow the list (no value once it is empty).
void tqFieldNestedDrop(RKF_FIELD *holder, RKF_FIELD *record);
// Removes every record of the nested list a field holds that `drop` picks
// (values freed), moving the others down once, in their order; the holder
// follows the list as with tqFieldNestedDrop. The number removed.
uint32_t tqFieldNestedDropIf(RKF_FIELD *holder, bool (*drop)(const RKF_FIELD *record, void *context), void *context);
// Ends the list after its first `count` records (a caller that compacted
// the records itself): writes the terminator and the count the list
// carries. Values beyond are neither freed nor cleared.
void tqFieldListTruncate(RKF_FIELD *list, uint32_t count);
// Deep-copies the source's value into dest (tag, method, flags, type,
// length and value); dest's old value is not freed.
TQRESULT tqFieldCopyValue(RKF_FIELD *src, RKF_FIELD *dest);
// A new zero-filled copy of `length` bytes of the text (0 = up to its
// terminator) with room for a terminator; a null text leaves *out alone.
TQRESULT tqStrDup(char **out, const char *text, uint32_t length);
// Appends a copy of a UTF-8 text as a text field (type 10) with the method;
// a null text goes as an empty one. The list owns the copy on success.
TQRESULT tqFieldAddText(RKF_FIELD **list, uint16_t tag, const char *text, uint8_t method = 0);

// ---- reading received and stored lists by wire type
// A field holds what a reader asks for only when its method is not 1 (left
// out) and its type carries that kind of value; a text must have a value as
// well (an empty text from the wire has none). Anything else counts as
// absent: a server that sends the wrong type never has a number taken for a
// pointer, nor a missing text for an empty one. Only the first field of a
// tag is looked at.

// A text (type 10 or 13) with a value.
bool tqFieldIsText(const RKF_FIELD *f);
// A number: every type that holds its value in place (6, 8, 18, 19 and the
// other plain types), not texts, buffers, handles, objects or lists.
bool tqFieldIsNumber(const RKF_FIELD *f);
// A nested list (type 15 or 17); a null value is an empty list.
bool tqFieldIsNested(const RKF_FIELD *f);
// The text of the tag's field, or null.
const char *tqFieldText(RKF_FIELD *list, uint16_t tag);
// The number a field holds (a type-6 value read as 16 bits); false when it
// holds none, and *value is left alone.
bool tqFieldNumberOf(const RKF_FIELD *f, uint32_t *value);
// The same for the tag's field.
bool tqFieldNumber(RKF_FIELD *list, uint16_t tag, uint32_t *value);
// The nested list of the tag's field, or null (also for an empty list).
RKF_FIELD *tqFieldNested(RKF_FIELD *list, uint16_t tag);

// A conference GUID: three u32 then two u16.
typedef struct TQ_GUID {
    uint32_t part1, part2, part3;
    uint16_t part4, part5;
} TQ_GUID;

// The GUID text: 38 characters, written with a terminator after them.
#define TQ_GUID_TEXT_LENGTH 38
#define TQ_GUID_TEXT_SIZE 39
void tqGuidToText(char *buffer, const TQ_GUID *guid);
// Reads the digits of a GUID text back; brackets and dashes are not
// checked. 0xAB08 for a null argument or a text shorter than 37 characters.
TQRESULT tqGuidFromText(const char *text, TQ_GUID *guid);

#endif
