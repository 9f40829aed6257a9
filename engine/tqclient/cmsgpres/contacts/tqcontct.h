// Contact objects: one reference-counted TQ_CONTACT per folder of the
// contact list (kind 1) and per user the session meets (kind 2), the
// user's registry of them and the one find-or-create for a DN.
#ifndef TQCONTCT_H
#define TQCONTCT_H

#include <atomic>
#include <vector>

#include "base/fields/fbase.h"
#include "tqenv2.h"
#include "tqclient/cmsgpres/core/tqobjlock.h"
#include "tqclient/cmsgpres/session/tquser.h"

#define TQ_ERR_NO_OBJECT 0xD118 // no such object or record
#define TQ_ERR_BAD_KIND 0xD117  // a kind other than folder or contact, or an object being destroyed

#define TQ_CONTACT_FOLDER 1
#define TQ_CONTACT_USER 2

#define TQ_CONTACT_ID_SIZE 40
#define TQ_CONTACT_NAME_SIZE 768

// The record behind a contact or folder handle, zero-filled when made.
// The object id changes only under the user's contact-list lock (and the
// object's lock); the kind and the reference count are atomic, so that the
// registry scans read them under the contact-list lock alone.
typedef struct TQ_CONTACT {
    RKMM_HANDLE user;
    SV_LOCK lock;
    char objectId[TQ_CONTACT_ID_SIZE]; // "0" outside the list and for the root folder
    char name[TQ_CONTACT_NAME_SIZE];   // DN of a contact; folder name; the own DN for the root
    std::atomic<uint8_t> kind;         // 1 folder, 2 contact, 0 once destruction has begun
    uint32_t batchFlags;
    char *keptName;                    // display name of a contact outside the list, owned
    std::atomic<uint16_t> references;  // the object is destroyed when this reaches 0
    RKMM_HANDLE status;                // status record of a contact's DN, one reference
} TQ_CONTACT;

// The user's contact-list lock (registry, membership, held records):
// 0xD137 once the user is going. The caller keeps the user record alive
// (tqobjref.h).
TQRESULT tqContactListLock(TQ_USER *u);
void tqContactListUnlock(TQ_USER *u);

// Creates an object with one reference (returned) and registers it. The
// caller holds the user's contact-list lock. 0xD117 for another kind.
TQRESULT tqContactCreate(RKMM_HANDLE user, uint8_t kind, const char *objectId, const char *name, RKMM_HANDLE *out);
// A new reference to the first live contact whose DN equals the text
// (case-blind UTF-8), or 0xD118. Takes the contact-list lock.
TQRESULT tqContactFindByDN(RKMM_HANDLE user, const char *dn, RKMM_HANDLE *out);
// A new reference to the first live object of the kind whose id equals the
// text byte for byte, or 0xD118. Takes the contact-list lock.
TQRESULT tqContactFindById(RKMM_HANDLE user, uint8_t kind, const char *objectId, RKMM_HANDLE *out);
// The contact of a DN, found or created with object id "0", under one hold
// of the contact-list lock: every module that meets a DN gets one object.
TQRESULT tqContactGetForDN(RKMM_HANDLE user, const char *dn, RKMM_HANDLE *out);
// Finds in the registry under the contact-list lock the caller holds,
// through the registry's indexes (tqcontct_index.cpp): by object id, or a
// user contact by DN.
RKMM_HANDLE tqContactRegistryFind(TQ_USER *u, uint8_t kind, const char *objectId, const char *dn);
// The positions in the kind's registry list `list` of the entries whose
// object id is `objectId`, in list order; false when the index cannot be
// made (no memory), and the caller scans. The caller holds the contact-list
// lock; an entry added or removed, or an id changed, moves the user's
// registry revision, and the index is made again.
bool tqContactRegistryIndexed(TQ_USER *u, uint8_t kind, RKF_FIELD *list, const char *objectId,
                              const std::vector<uint32_t> **positions);
// The first entry of the user contacts' list `list` whose DN equals `dn`
// (case-blind) and that `take` hands out, through the DN index; *indexed
// false when the index cannot be made (no memory), and the caller scans.
// The caller holds the contact-list lock.
RKMM_HANDLE tqContactRegistryFindDn(TQ_USER *u, RKF_FIELD *list, const char *dn, bool *indexed,
                                    RKMM_HANDLE (*take)(RKMM_HANDLE entry, const char *dn));
// The DN index follows an entry added to a registry list (`dn` null for a
// folder) or entries taken out of one, when it held the registry as it was
// at revision `before`; after any other change it is made again when next
// used. The caller holds the contact-list lock; removed entries' records
// are still allocated.
void tqContactRegistryDnAdded(TQ_USER *u, uint64_t before, const char *dn, RKMM_HANDLE h);
void tqContactRegistryDnRemoved(TQ_USER *u, uint64_t before, const RKMM_HANDLE *handles, size_t count);
void tqContactRegistryIndexFree(TQ_USER *u);
// One more reference, unless the object's count is already 0 (being
// destroyed): then false.
bool tqContactAddRef(RKMM_HANDLE contact);
// Whether the object still counts references (as tqContactAddRef would
// take one), without taking one: for a caller that keeps it alive already.
bool tqContactLive(RKMM_HANDLE contact);
// Gives one reference back and clears the caller's handle; the last one
// destroys the object and takes it out of the registry.
TQRESULT tqContactRelease(RKMM_HANDLE *contact);
// Gives back one reference of each (0 entries skipped), as tqContactRelease
// one by one would; the objects of one user whose last reference goes are
// taken out of its registry in one pass, so that giving back N costs O(N).
void tqContactReleaseMany(const RKMM_HANDLE *contacts, size_t count);
// The object's recursive lock; 0xD137 once destruction has begun.
TQRESULT tqContactLock(RKMM_HANDLE contact, TQ_CONTACT **record);
void tqContactUnlock(RKMM_HANDLE contact);
// Copies the object's id (and user handle) under its lock.
TQRESULT tqContactIdentity(RKMM_HANDLE contact, char objectId[TQ_CONTACT_ID_SIZE], RKMM_HANDLE *user,
                           uint8_t *kind);
// A new reference to a contact's status record (0xD118 for a folder).
TQRESULT tqContactStatusRecord(RKMM_HANDLE contact, RKMM_HANDLE *status);
// The contact's status record (0 for a folder) without a reference of its
// own or the contact's lock, for a caller that keeps the contact alive (a
// reference, or its membership under the contact-list lock): the record
// is set when the contact is made and lives as long as the contact.
RKMM_HANDLE tqContactListedStatus(RKMM_HANDLE contact);
// A presence subscription through the contact's status record ("notify"
// and "unsubscribe" when one starts or ends on the server).
TQRESULT tqContactSubscribe(RKMM_HANDLE contact);
TQRESULT tqContactUnsubscribe(RKMM_HANDLE contact);
// Appends (tag 154, type 10) the display name sent when a contact outside
// the list is added to a folder: the kept name, the full name, first and
// last name, the authorization id, the user id (with its domain), the DN.
// Takes the contact's lock itself; no lock may be held (details may be
// fetched from the server).
TQRESULT tqContactDefaultDisplayName(RKMM_HANDLE contact, RKF_FIELD **list);
// Conversation holds on a contact's presence (event 103 when the first
// hold or the last drop changes what an offline contact reports).
TQRESULT tqContactStatusHold(RKMM_HANDLE contact);
TQRESULT tqContactStatusDrop(RKMM_HANDLE contact);
// A contact array of the contacts that can be referenced (one new
// reference each), ended by 0; released with TQReleaseContactArray.
TQRESULT tqContactArrayMake(const RKMM_HANDLE *contacts, uint32_t count, RKMM_HANDLE *array);
// The contacts of an attribute array built with contacts, one new
// reference each, in a block ended by 0 (the caller releases the
// references and frees the block); 0xD11A for an empty or DN array.
TQRESULT tqAttributeArrayContacts(RKMM_HANDLE array, RKMM_HANDLE **contacts, uint32_t *count);
// Sets the object id under the contact's lock; the caller holds the
// contact-list lock.
void tqContactSetId(RKMM_HANDLE contact, const char *objectId);
// Room in a growing array of `count` handles (the held records, the list
// members) for `more` beyond them, doubling as it grows; 0xAB01 without
// memory, and the array stays as it was.
TQRESULT tqHandlesReserve(RKMM_HANDLE **array, uint32_t *capacity, uint32_t count, size_t more);

#endif
