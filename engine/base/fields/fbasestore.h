// The user's stored list: contact-list entries, client settings and saved
// custom statuses in their text and structured forms, the merge of server
// replies into it, and the privacy lookup. Callers hold the user object's
// lock; nothing here locks.
#ifndef FBASESTORE_H
#define FBASESTORE_H

#include "fbase.h"

// Whether a record's value is text, and the nested list a list record holds.
inline bool tqFieldHasTextType(const RKF_FIELD *f) { return tqFieldTypeIsText(f->type); }
inline RKF_FIELD *tqFieldNested(const RKF_FIELD *f) { return reinterpret_cast<RKF_FIELD *>(f->value); }

// The structured field to pack is a list of several values.
#define TQ_ERR_PACK_MULTI 0xD10F

// Marks a record deleted: value freed, value and length 0, method 1,
// type 10, tag 5030. The next list copy without deleted records drops it.
void tqFieldMarkDeleted(RKF_FIELD *field);
// Marks it deleted the same way without freeing the value, which goes to
// the caller; 0 for a null record.
uintptr_t tqFieldTakeValue(RKF_FIELD *field);

// Merges a reply into the stored list: the reply is packed in place (it
// stays the caller's), a packed copy of the stored list gets the reply's
// updates, and the expanded result replaces *stored. Entries keep their
// methods, and the contact-list entries held keep their order (a new form
// of an item in the old one's place, new items last). Any error leaves
// *stored as it was. Nothing happens for a null reference or reply.
TQRESULT tqFieldListMergeReply(RKF_FIELD **stored, RKF_FIELD **reply);
// Applies the update methods (2 remove a text, 3 remove, 5 add a value,
// 6 replace) of each update field to *list.
TQRESULT tqFieldListApplyUpdate(RKF_FIELD **list, RKF_FIELD *update);
// The record holding the name among the allowed (73, 74) or denied
// (75, 76) privacy entries, or null.
RKF_FIELD *tqPrivacyFindEntry(RKF_FIELD *stored, const char *dn, int allowed);
// The first field of the tag, or the entry of its list of several values,
// whose text equals (case-blind) the given text; null when none does.
RKF_FIELD *tqFieldListFindText(uint16_t tag, const char *text, RKF_FIELD *list);

// Text form to structured form (89 to 132, 69 to 133, 92 to 139) ...
TQRESULT tqExpandEntryTexts(RKF_FIELD **list);
TQRESULT tqExpandSettingTexts(RKF_FIELD **list);
TQRESULT tqExpandStatusTexts(RKF_FIELD **list);
// ... and back (132 to 89, 133 to 69, 139 to 92).
TQRESULT tqPackEntryTexts(RKF_FIELD **list);
TQRESULT tqPackSettingTexts(RKF_FIELD **list);
TQRESULT tqPackStatusTexts(RKF_FIELD **list);

// ---- internal to the merge

// The three kinds of entries, in the order the merge packs and expands them.
enum { TQ_KIND_ENTRIES, TQ_KIND_SETTINGS, TQ_KIND_STATUSES, TQ_KINDS };
uint16_t tqKindTextTag(int kind);
uint16_t tqKindListTag(int kind);
TQRESULT tqPackKind(RKF_FIELD **list, int kind);

// A structured field whose entries are packed and expanded in one step: the
// text field packing adds sits at `index` with a null list, and `entries`
// (read in place, never changed) stand for the texts it would hold.
typedef struct TQ_PACK_LATER {
    uint32_t index;
    RKF_FIELD *entries; // null: nothing waits
} TQ_PACK_LATER;
// Packs the kind's first structured field of *list, whose entries are
// `entries`, as tqPackKind would, except that the texts are not made.
TQRESULT tqPackKindLater(RKF_FIELD **list, int kind, RKF_FIELD *entries, TQ_PACK_LATER *later);
// Expands the kind's text fields; `later` (or null) names the text field
// whose texts are made from its entries as they are expanded. Contact-list
// entries come out in tree order, except that with `held` (the entries the
// list held before a merge, or null) the items held keep their places and
// order and the new ones follow.
TQRESULT tqExpandKind(RKF_FIELD **list, int kind, const TQ_PACK_LATER *later, RKF_FIELD *held);

#endif
