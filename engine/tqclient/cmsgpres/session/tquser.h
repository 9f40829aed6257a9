// The user object: the engine's model of one signed-in session. The record
// behind a user handle, its flags and the user lock.
#ifndef TQUSER_H
#define TQUSER_H

#include <stddef.h>

#include "base/fields/fbase.h"
#include "tqenv2.h"
#include "tqclient/cmsgpres/core/tqobjlock.h"

// Flag bits of TQ_USER::flags.
#define TQ_USER_PRIVACY_LOADED 0x02 // the privacy lists are loaded
#define TQ_USER_FIRST_LOGIN 0x08    // the object has never completed a login
#define TQ_USER_HAS_AUTH_ID 0x10    // the login reply carried an authorization id

// The own status until a login sets it: available.
#define TQ_USER_DEFAULT_STATUS 2

struct TqListIndex;
struct TqRegistryIndex;

// The record behind a user handle, zero-filled when created. The user owns
// every text and list below; the list members, the privacy contacts and
// the held status records hold one reference on each handle they list,
// which the user's release gives back before the lists are freed. The
// contact registry and the conference list hold none.
typedef struct TQ_USER {
    SV_LOCK lock;                 // the user lock: stored list, own DN, status, location, devices, flags
    RKF_FIELD *stored;            // the login reply as received, merged into later
    RKF_FIELD *contacts;          // folder and contact objects by kind (tags 135, 136), no references
    RKF_FIELD *conferences;       // tag-6002 conference handles, no references
    RKF_FIELD *privacyContacts;   // contact handles of the loaded privacy lists
    RKMM_HANDLE *held;            // status records the user holds, heldCount of heldCapacity
    char *ownDn;                  // distinguished name (tag 153 of the login reply)
    char *clientName;             // first part of the user agent sent at login
    TQ_EVENT_CALLBACK callback;   // the event callback registered at login, or null
    uintptr_t callbackData;       // passed back with every event
    RKMM_HANDLE server;           // server address record
    RKMM_HANDLE ownStatusRecord;  // status record of the own DN
    uint32_t connectAbort;        // set to abort a connect in progress
    uint16_t ownStatus;           // presence code, 2 until a login sets it
    char *ownStatusText;
    uint32_t flags;               // TQ_USER_* bits
    uint32_t contactCount;        // cached number of contact records
    uint32_t folderCount;         // cached number of folder records
    RKMM_HANDLE self;             // the object's own handle
    uint32_t protocolRevision;    // tag 196 of the login reply
    uint32_t protocolVersion;     // tag 195 of the login reply
    RKMM_HANDLE statusCache;
    RKMM_HANDLE chatTable;
    RKMM_HANDLE conferenceTable;
    SV_SEMAPHORE contactListLock; // registry, membership, held status records; taken after the user lock is released
    SV_SEMAPHORE releaseLock;     // taken by the release before the connection record is freed
    RKMM_HANDLE connection;       // connection record
    uint32_t lastActivity;        // GMT seconds of the last server reply
    uint32_t replyInProgress;     // written by the connection layer
    uint32_t listenerThread;      // thread id of the connection's listener
    uint32_t capabilities;        // bit 0 mobile, bit 1 low bandwidth, bit 2 typing notices
    char *location;
    char *title;
    uint16_t locationKind;        // 1 to 3
    RKF_FIELD *devices;           // tag 251 of the login reply: one nested list per device
    uint32_t ipv4Only;
    uint32_t lastSearchId;        // the id of the user's last directory search
    uint32_t heldCount;
    uint32_t heldCapacity;
    RKMM_HANDLE *members;         // the contact list's folders and contacts, memberCount of memberCapacity
    uint32_t memberCount;
    uint32_t memberCapacity;
    // Changes of the contact list on the server (tqlistchg.h): the revision
    // moves when one starts and when it ends, and when a refresh replaces
    // the list; listChangesOpen counts the changes running.
    uint64_t contactListRevision;
    uint32_t listChangesOpen;
    // Indexes of the readers that go through the contact list item by item
    // (tqfolder_index.cpp, tqcontct_index.cpp), each valid while its
    // revision stays where it was built. The list revision moves at every
    // take of the user lock but tqUserLockToRead's; the registry revision
    // whenever a registry entry or an object id changes.
    uint64_t listRevision;
    TqListIndex *listIndex;
    uint64_t registryRevision;
    TqRegistryIndex *registryIndex;
} TQ_USER;

#define TQ_USER_LOCK_OFFSET offsetof(TQ_USER, lock)

// Locks the user's handle and takes the user lock; *user points at the
// record until tqUserUnlock. 0xD101 null handle, 0xD137 being released.
TQRESULT tqUserLock(RKMM_HANDLE handle, TQ_USER **user);
void tqUserUnlock(RKMM_HANDLE handle);
// The same lock for a caller that changes nothing in the record while it
// holds it (released with tqUserUnlock): the stored list's index stays.
TQRESULT tqUserLockToRead(RKMM_HANDLE handle, TQ_USER **user);

// Whether the DN is the user's own, compared without case; false for a
// null DN or a user without one. The first is for a caller that holds the
// user lock, the second takes it.
bool tqUserOwnsDn(const TQ_USER *u, const char *dn);
bool tqUserIsOwnDn(RKMM_HANDLE user, const char *dn);

// Frees the texts and field lists the user owns and sets them to null. The
// references that some lists hold are given back by the caller first.
void tqUserFreeMembers(TQ_USER *user);

#endif
