// The user's server-kept settings: client settings and passwords, the
// saved custom states and the privacy lists. What their files share.
#ifndef TQSETT_H
#define TQSETT_H

#include "base/fields/fbase.h"
#include "tqenv2.h"
#include "tqclient/cmsgpres/connection/tqtcpconn.h"
#include "tqclient/cmsgpres/session/tquser.h"

// Result codes of these families.
#define TQ_ERR_NOT_ALLOWED 0xD11C // the user may not change this
#define TQ_ERR_NAME_USED 0xD11E   // the name is already used
#define TQ_ERR_WRONG_HANDLE 0xD120 // the handle is not of the kind the call takes
#define TQ_ERR_INDEX 0xD116       // an index not below the count
#define TQ_ERR_LISTED 0xD127      // the name is already on the list

// Methods of the changes sent and stored.
enum { TQ_METHOD_KEEP = 0, TQ_METHOD_REMOVE = 2, TQ_METHOD_ADD = 5, TQ_METHOD_SET = 6 };

// Adds a nested list as a field of type 15 or 17; the list passes to *list
// on success and is freed on failure (*nested becomes null either way).
TQRESULT tqSettAddList(RKF_FIELD **list, uint16_t tag, RKF_FIELD **nested, uint8_t method, uint8_t type);
// The text of the first field of the tag in a nested record, or null.
const char *tqSettPart(RKF_FIELD *record, uint16_t tag);
// The nested list of a record, or null when it holds none.
RKF_FIELD *tqSettNested(RKF_FIELD *record);
// Replaces the stored list's fields of the given tags by the reply's
// (one field of each tag removed, the reply's fields of those tags
// appended), then turns text forms into their structured forms.
TQRESULT tqSettReplaceTags(TQ_USER *u, RKF_FIELD *reply, const uint16_t *tags, uint32_t count);
// Sends a read command with no fields and, on success, replaces the
// stored fields of the tags by the reply's (tqSettReplaceTags).
TQRESULT tqSettRefresh(RKMM_HANDLE user, const char *command, const uint16_t *tags, uint32_t count);
// The number of records of the stored field's nested list (0 without
// one), under the user lock.
TQRESULT tqSettCount(RKMM_HANDLE user, uint16_t tag, uint32_t *count);
// Merges a change the server accepted into the stored list.
TQRESULT tqSettMerge(TQ_USER *u, RKF_FIELD **change);
// The record holding the name among the user's own allowed (73, 74) or
// denied (75, 76) entries, or null.
RKF_FIELD *tqSettPrivacyFind(TQ_USER *u, const char *dn, int allowed);
// Whether the stored list's read-only list names the tag, under the user
// lock: 0 and *allowed 1 when it does not.
TQRESULT tqSettCanModify(RKMM_HANDLE user, uint16_t tag, uint32_t *allowed);

// ---- client settings (caller holds the user lock)

// The stored 133 list, or null.
RKF_FIELD *tqSettingsList(TQ_USER *u);
// The first 6024 record whose 6022 equals the name without case, or null.
RKF_FIELD *tqSettingsFind(RKF_FIELD *settings, const char *name);
// The record's 6023 becomes a copy of the value (added when missing).
TQRESULT tqSettingsSetValue(RKF_FIELD *record, const char *value);
// Appends {6024 {6022 name, 6023 value}} with the given methods to *entry.
TQRESULT tqSettingsMakeEntry(const char *name, const char *value, uint8_t method, uint8_t valueMethod,
                             RKF_FIELD **entry);
// Appends a new record {6024 method 0 {6022 method 0, 6023 method 5}} to
// the stored 133 list, making the list when there is none.
TQRESULT tqSettingsAppendStored(TQ_USER *u, const char *name, const char *value);

// The privacy contacts are loaded on the first count after login or a
// refresh.
TQRESULT tqPrivacyContactsLoad(RKMM_HANDLE user);

#endif
