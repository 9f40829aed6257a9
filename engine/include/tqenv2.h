/*
 * tqenv2 - the messaging engine's exported interface.
 *
 * Every export and the engine callback use the TQAPI calling convention
 * (cdecl), and are exported under their plain names by tqenv2.def.
 * Handles and field values are pointer-sized: 32-bit in the Windows
 * deliverable, 64-bit in the native build.
 */
#ifndef TQENV2_H
#define TQENV2_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define TQAPI __cdecl
#else
#define TQAPI
#endif
#define TQCALLBACK TQAPI

#ifdef __cplusplus
extern "C" {
#endif

/* An opaque block of the engine's memory manager; 0 is no block. */
typedef uintptr_t RKMM_HANDLE;

/* 16-bit result code: 0 success, the high byte names the module. */
typedef uint16_t TQRESULT;

/* A UTF-16 code unit as the exported text functions take and give it. */
#if defined(_WIN32)
typedef wchar_t TQWCHAR;
#else
typedef char16_t TQWCHAR;
#endif

/* ---- memory manager: handle interface, Rkmem family ---------------- */
TQRESULT TQAPI RkmemTestAlloc(uint32_t size, RKMM_HANDLE *outHandle, int zero,
                              const char *file, uint32_t line);
TQRESULT TQAPI RkmemTestAllocLocked(uint32_t size, RKMM_HANDLE *outHandle, void **outPtr,
                                    int zero, const char *file, uint32_t line);
TQRESULT TQAPI RkmemTestLock(RKMM_HANDLE handle, void **outPtr, const char *file, uint32_t line);
TQRESULT TQAPI RkmmTestUnlock(RKMM_HANDLE handle, const char *file, uint32_t line);
TQRESULT TQAPI RkmemTestFreeLocked(RKMM_HANDLE *handle, const char *file, uint32_t line);
TQRESULT TQAPI RkmemTestRealloc(uint32_t newSize, RKMM_HANDLE *handle, const char *file,
                                uint32_t line);
TQRESULT TQAPI RkmemTestSize(RKMM_HANDLE handle, uint32_t *outSize, const char *file,
                             uint32_t line);
TQRESULT TQAPI RkmemTestDup(RKMM_HANDLE handle, RKMM_HANDLE *outHandle, const char *file,
                            uint32_t line);

TQRESULT TQAPI _RkmemAlloc(uint32_t size, RKMM_HANDLE *outHandle);
TQRESULT TQAPI _RkmemAllocLocked(uint32_t size, RKMM_HANDLE *outHandle, void **outPtr);
TQRESULT TQAPI _RkmemCalloc(uint32_t size, RKMM_HANDLE *outHandle);
TQRESULT TQAPI _RkmemCallocLocked(uint32_t size, RKMM_HANDLE *outHandle, void **outPtr);
TQRESULT TQAPI _RkmemFree(RKMM_HANDLE *handle);
TQRESULT TQAPI _RkmemRealloc(uint32_t newSize, RKMM_HANDLE *handle);
TQRESULT TQAPI _RkmemSize(RKMM_HANDLE handle, uint32_t *outSize);

/* ---- memory manager: Rkmm family (returns handles and pointers) ---- */
RKMM_HANDLE TQAPI RkmmTestAlloc(uint32_t size, int zero, const char *file, uint32_t line);
void *TQAPI RkmmTestAllocLocked(uint32_t size, RKMM_HANDLE *outHandle, int zero,
                                const char *file, uint32_t line);
void *TQAPI RkmmTestLock(RKMM_HANDLE handle, const char *file, uint32_t line);
TQRESULT TQAPI RkmmTestFree(RKMM_HANDLE handle, const char *file, uint32_t line);
TQRESULT TQAPI RkmmTestFreeLocked(RKMM_HANDLE handle, const char *file, uint32_t line);
RKMM_HANDLE TQAPI RkmmTestRealloc(RKMM_HANDLE handle, uint32_t newSize, const char *file,
                                  uint32_t line);
uint16_t TQAPI RkmmTestSize(RKMM_HANDLE handle, const char *file, uint32_t line);
RKMM_HANDLE TQAPI RkmmTestDup(RKMM_HANDLE handle, const char *file, uint32_t line);

RKMM_HANDLE TQAPI _RkmmAlloc(uint16_t size);
RKMM_HANDLE TQAPI _RkmmAllocLocked(uint16_t size, void **outPtr);
TQRESULT TQAPI _RkmmFree(RKMM_HANDLE handle);
RKMM_HANDLE TQAPI _RkmmRealloc(RKMM_HANDLE handle, uint16_t newSize);
uint16_t TQAPI _RkmmSize(RKMM_HANDLE handle);
RKMM_HANDLE TQAPI _RkmmDup(RKMM_HANDLE handle);

/* ---- memory test mode control -------------------------------------- */
typedef void(TQCALLBACK *RKMM_DEBUG_CALLBACK)(int kind, RKMM_HANDLE handle, uint32_t size,
                                               uintptr_t a, uintptr_t b);
TQRESULT TQAPI RkmmTestInit(void);
TQRESULT TQAPI RkmmTestCleanup(const char *file, uint32_t line);
int TQAPI RkEnableMemCheck(int flag);
int TQAPI RkmemIsMemTstEnabled(void);
void TQAPI RkmemSetDebugCallback(RKMM_DEBUG_CALLBACK fn, uintptr_t a, uintptr_t b);
int TQAPI RkmmTestEnableStackWalk(int flag);
uint32_t TQAPI RkmmTestGetAllocCount(void);
uint32_t TQAPI RkmmTestGetFreeCount(void);
RKMM_HANDLE TQAPI RkmmTestGetCallStack(void);
int TQAPI RkmmTestLevel(int level);
int TQAPI _RkmmTestOptions(int padSize, int noShuffle, int noChecksum, int flag);

/* ---- API conventions ----------------------------------------------- */
/* Text encoding of every text argument and result: 0 UTF-8 (bytes),
 * 1 UTF-16 (16-bit units). Setting 1 or 2 selects UTF-16, anything else
 * UTF-8. */
int TQAPI TQSetTextEncoding(uint16_t encoding);
int TQAPI TQGetTextEncoding(uint16_t *encoding);

/* ---- events -------------------------------------------------------- */
/* The event callback registered at login: event handle, event code and
 * the caller's callback data. Its answer is read per event code. */
typedef int(TQCALLBACK *TQ_EVENT_CALLBACK)(RKMM_HANDLE event, uint32_t code, uintptr_t data);

/* Event accessors: the event handle first; 0xD101 for a null handle or
 * out pointer. Object accessors give a new reference. */
int TQAPI TQGetEventType(RKMM_HANDLE event, uint32_t *code);
int TQAPI TQGetEventGMT(RKMM_HANDLE event, uint32_t *time);
int TQAPI TQGetEventReason(RKMM_HANDLE event, uint16_t *reason);
int TQAPI TQGetEventFlags(RKMM_HANDLE event, uint32_t *flags);
int TQAPI TQGetEventSource(RKMM_HANDLE event, void *buffer, uint32_t size);
int TQAPI TQGetEventAttribute(RKMM_HANDLE event, uint16_t *id, uint8_t *operation, void *buffer,
                              uint32_t size);
int TQAPI TQGetEventOldChatName(RKMM_HANDLE event, void *buffer, uint32_t size);
int TQAPI TQGetEventConference(RKMM_HANDLE event, RKMM_HANDLE *conference);
int TQAPI TQGetEventContact(RKMM_HANDLE event, RKMM_HANDLE *contact);
int TQAPI TQGetEventChat(RKMM_HANDLE event, RKMM_HANDLE *chat);
int TQAPI TQGetEventNotification(RKMM_HANDLE event, RKMM_HANDLE *notification);
int TQAPI TQGetEventMessage(RKMM_HANDLE event, RKMM_HANDLE *message);
int TQAPI TQGetEventFile(RKMM_HANDLE event, RKMM_HANDLE *file);
int TQAPI TQGetEventHistoryFile(RKMM_HANDLE event, RKMM_HANDLE *historyFile);
int TQAPI TQGetEventCertificate(RKMM_HANDLE event, uint32_t *size, uint8_t *buffer);
/* One more reference on the event (0 and a null copy for a null event). */
int TQAPI TQCopyEvent(RKMM_HANDLE event, RKMM_HANDLE *copy);
/* Gives back one reference and clears the caller's handle. */
int TQAPI TQReleaseEvent(RKMM_HANDLE *event);

/* ---- server connection -------------------------------------------- */
/* The host (API text encoding; empty when none) and port of a server
 * address record. 0xD101 null argument, 0xD11D buffer too small. */
int TQAPI TQGetServerInfo(RKMM_HANDLE server, void *buffer, uint32_t size, uint16_t *port);
/* The address family (2 IPv4, 23 IPv6) and, with a buffer, the local
 * address of the user's logged-in connection. 0xD10A when not logged in. */
int TQAPI TQTcpGetMyConnectionAddress(RKMM_HANDLE user, uint32_t *family, void *buffer, uint32_t size);
/* Drops the user's logged-in connection without an event. */
int TQAPI TQTcpForceDisconnect(RKMM_HANDLE user);

/* ---- engine start and stop ---------------------------------------- */
/* Counted: the first start sets the engine up, the last stop releases it
 * with every session still listed. */
int TQAPI TQInitialize(void);
int TQAPI TQDeInitialize(void);

/* ---- user creation and login --------------------------------------- */
int TQAPI TQCreateUser(RKMM_HANDLE *user);
/* The client name: 3 to 33 units, a "/", no white space, "(", ")" or ";".
 * 0xD11A otherwise, 0xD14D while logged in. */
int TQAPI TQSetUserAgent(RKMM_HANDLE user, const void *name);
int TQAPI TQGetUserAgent(RKMM_HANDLE user, void *buffer, uint32_t size);
int TQAPI TQSetIPV4Only(RKMM_HANDLE user, uint32_t flag);
/* Signs in; with *user 0 a user object is made and stored there on
 * success. 0, 0xD10B (password expired, signed in) or a failure code. */
int TQAPI TQLogin(const void *userId, const void *password, const void *dn, const void *token,
                  const void *server, uint16_t port, TQ_EVENT_CALLBACK callback, uintptr_t data,
                  RKMM_HANDLE *user);

/* ---- logout, release and other connections ------------------------- */
int TQAPI TQLogout(RKMM_HANDLE *user);
/* Frees the user object. Refused with TQ_ERR_IN_CALLBACK, freeing nothing,
 * on a thread that is running one of this user's event callbacks: the
 * engine code that raised the event still uses the object. */
int TQAPI TQReleaseUser(RKMM_HANDLE *user);
#define TQ_ERR_IN_CALLBACK 0xD1E0
int TQAPI TQIsUserSecure(RKMM_HANDLE user, uint32_t *secure);
int TQAPI TQGetDeviceCount(RKMM_HANDLE user, uint32_t *count);
int TQAPI TQGetDevice(RKMM_HANDLE user, uint32_t index, RKMM_HANDLE *device);
void TQAPI TQReleaseDevice(RKMM_HANDLE *device);
int TQAPI TQDeviceGetName(RKMM_HANDLE device, void *buffer, uint32_t size);
int TQAPI TQDeviceGetUserAgent(RKMM_HANDLE device, void *buffer, uint32_t size);
int TQAPI TQDeviceGetAddress(RKMM_HANDLE device, void *buffer, uint32_t size);
int TQAPI TQDeviceGetType(RKMM_HANDLE device, uint32_t *type);
int TQAPI TQDeviceGetLoginTime(RKMM_HANDLE device, uint32_t *time);
int TQAPI TQDeviceIsMe(RKMM_HANDLE device, uint32_t *isMe);
int TQAPI TQLogoutOtherConnections(RKMM_HANDLE user);
int TQAPI TQLogoutOtherDevice(RKMM_HANDLE user, RKMM_HANDLE device);
int TQAPI TQGetAdvancedAuthenticationData(RKMM_HANDLE user, void *address, uint32_t addressSize, void *clientId,
                                          uint32_t clientIdSize, void *signedId, uint32_t signedIdSize);

/* ---- own status, identity and location ----------------------------- */
int TQAPI TQSetUserStatus(RKMM_HANDLE user, uint16_t status, const void *text, const void *autoReply);
int TQAPI TQGetUserStatus(RKMM_HANDLE user, uint16_t *status, void *buffer, uint32_t size);
int TQAPI TQGetUserFullName(RKMM_HANDLE user, void *buffer, uint32_t size);
int TQAPI TQGetUserFirstName(RKMM_HANDLE user, void *buffer, uint32_t size);
int TQAPI TQGetUserLastName(RKMM_HANDLE user, void *buffer, uint32_t size);
int TQAPI TQGetUserOID(RKMM_HANDLE user, void *buffer, uint32_t size);
int TQAPI TQGetUserExportID(RKMM_HANDLE user, void *buffer, uint32_t size);
int TQAPI TQGetDisplayUserID(RKMM_HANDLE user, void *buffer, uint32_t size);
int TQAPI TQGetUserAuthorizationID(RKMM_HANDLE user, void *buffer, uint32_t size);
int TQAPI TQSetUserLocationAndTitle(RKMM_HANDLE user, const void *location, const void *title, uint16_t kind);
int TQAPI TQSetUserLocation(RKMM_HANDLE user, const void *location, uint16_t kind);
int TQAPI TQGetUserLocationAndTitle(RKMM_HANDLE user, void *buffer, uint32_t size, uint16_t *kind,
                                    void *titleBuffer, uint32_t titleSize);
int TQAPI TQGetUserLocation(RKMM_HANDLE user, void *buffer, uint32_t size, uint16_t *kind);
int TQAPI TQSetUserMobile(RKMM_HANDLE user, uint32_t on);
int TQAPI TQSetUserLowBandwidth(RKMM_HANDLE user, uint32_t on);
int TQAPI TQSetUserLowBandwidthAndTyping(RKMM_HANDLE user, uint32_t typing, uint32_t lowBandwidth);
int TQAPI TQGetUserCapabilityFlags(RKMM_HANDLE user, uint32_t *flags);
int TQAPI TQRefreshContacts(RKMM_HANDLE user);
int TQAPI TQGetUserSettings(RKMM_HANDLE user, RKMM_HANDLE *settings);
int TQAPI TQGetUserServer(RKMM_HANDLE user, RKMM_HANDLE *server);

/* ---- rights, server capabilities and keep-alive -------------------- */
int TQAPI TQCanModifyContactList(RKMM_HANDLE user, uint32_t *can);
int TQAPI TQAreUserSearchesAllowed(RKMM_HANDLE user, uint32_t *on);
int TQAPI TQCanUserBroadcast(RKMM_HANDLE user, uint32_t *broadcast, uint32_t *systemBroadcast);
int TQAPI TQCanUserChat(RKMM_HANDLE user, uint32_t *on);
int TQAPI TQCanCreateChat(RKMM_HANDLE user, uint32_t *on);
int TQAPI TQCanModifyPassword(RKMM_HANDLE user, uint32_t *on);
int TQAPI TQCanRememberPassword(RKMM_HANDLE user, uint32_t *on);
int TQAPI TQIsUserArchiving(RKMM_HANDLE user, uint32_t *on);
int TQAPI TQIsPersonalHistoryEnabled(RKMM_HANDLE user, uint32_t *on);
int TQAPI TQIsPrintSaveEnabled(RKMM_HANDLE user, uint32_t *on);
int TQAPI TQIsConferencingEnabled(RKMM_HANDLE user, uint32_t *on);
/* "url" or "allowQuilletCredentials" (any case); 0xD10E for another name. */
int TQAPI TQGetConferencingSetting(RKMM_HANDLE user, const void *name, void *buffer, uint32_t size);
uint32_t TQAPI TQDoesServerSupport(RKMM_HANDLE user, uint32_t version);
uint32_t TQAPI TQDoesServerSupportVersion(RKMM_HANDLE user, uint32_t version, uint32_t revision);
int TQAPI TQGetServerKeepAlive(RKMM_HANDLE user, uint32_t *minutes);
/* Sends "ping" only when no reply came for more than a minute. */
int TQAPI TQPing(RKMM_HANDLE user);

/* ---- text and clock ------------------------------------------------ */
uint32_t TQAPI UTF8ToUnicode(const char *text, TQWCHAR *buffer);
uint32_t TQAPI UnicodeToUTF8(const TQWCHAR *text, char *buffer);
TQRESULT TQAPI RkdateGetGMT(uint32_t *outSeconds, RKMM_HANDLE zoneRule);

/* ---- archive results -------------------------------------------------
 * Results pages, session summaries, sessions, conference results and
 * events of the archive search. Handles are counted: each Release gives
 * back one reference and clears the caller's handle. 0xD101 null handle
 * or pointer, 0xD116 index at or beyond the count, 0xD11D buffer too
 * small, 0xD10E field missing. Getters with (buffer or null, size in/out)
 * give the needed size (API encoding, terminator included) for a null
 * buffer. */
int TQAPI TQArcGetAvailHits(RKMM_HANDLE results, uint32_t *hits);
int TQAPI TQArcGetSearchResult(RKMM_HANDLE results, uint32_t index, RKMM_HANDLE *summary);
int TQAPI TQArcReleaseResults(RKMM_HANDLE *results);

int TQAPI TQArcGetSessionStartTime(RKMM_HANDLE summary, uint32_t *time);
int TQAPI TQArcGetConferenceType(RKMM_HANDLE summary, uint32_t *type);
int TQAPI TQArcGetParticipantCount(RKMM_HANDLE summary, uint32_t *count);
int TQAPI TQArcGetParticipant(RKMM_HANDLE summary, uint32_t index, void *buffer, uint32_t size);
int TQAPI TQArcGetParticipantFirstName(RKMM_HANDLE summary, uint32_t index, void *buffer, uint32_t size);
int TQAPI TQArcGetParticipantLastName(RKMM_HANDLE summary, uint32_t index, void *buffer, uint32_t size);
int TQAPI TQArcGetParticipantFullName(RKMM_HANDLE summary, uint32_t index, void *buffer, uint32_t size);
int TQAPI TQArcGetSummaryText(RKMM_HANDLE summary, void *buffer, uint32_t size);
/* The hit's session, fetched from the archive once and kept by the
 * summary; each call gives one more reference. */
int TQAPI TQArcGetSession(RKMM_HANDLE summary, RKMM_HANDLE *session);
int TQAPI TQArcReleaseSearchResult(RKMM_HANDLE *summary);

int TQAPI TQArcSessionGetStartTime(RKMM_HANDLE session, uint32_t *time);
int TQAPI TQArcSessionGetParticipantCount(RKMM_HANDLE session, uint32_t *count);
int TQAPI TQArcSessionGetParticipant(RKMM_HANDLE session, uint32_t index, void *buffer, uint32_t size);
int TQAPI TQArcSessionGetParticipantFirstName(RKMM_HANDLE session, uint32_t index, void *buffer,
                                              uint32_t size);
int TQAPI TQArcSessionGetParticipantLastName(RKMM_HANDLE session, uint32_t index, void *buffer,
                                             uint32_t size);
int TQAPI TQArcSessionGetParticipantFullName(RKMM_HANDLE session, uint32_t index, void *buffer,
                                             uint32_t size);
int TQAPI TQArcGetEventCount(RKMM_HANDLE session, uint32_t *count);
int TQAPI TQArcGetEvent(RKMM_HANDLE session, uint32_t index, RKMM_HANDLE *event);
int TQAPI TQArcSessionGetStartEvent(RKMM_HANDLE session, RKMM_HANDLE *event);
/* 0xD13E when the session has no events. */
int TQAPI TQArcSessionGetEndEvent(RKMM_HANDLE session, RKMM_HANDLE *event);
int TQAPI TQArcReleaseSession(RKMM_HANDLE *session);

int TQAPI TQArcConferenceGetAvailHits(RKMM_HANDLE conference, uint32_t *hits);
int TQAPI TQArcConferenceGetStartTime(RKMM_HANDLE conference, uint32_t *time);
int TQAPI TQArcConferenceGetEndTime(RKMM_HANDLE conference, uint32_t *time);
int TQAPI TQArcConferenceGetParticipantCount(RKMM_HANDLE conference, uint32_t *count);
int TQAPI TQArcConferenceGetParticipant(RKMM_HANDLE conference, uint32_t index, void *buffer, uint32_t size);
int TQAPI TQArcConferenceGetParticipantFirstName(RKMM_HANDLE conference, uint32_t index, void *buffer,
                                                 uint32_t size);
int TQAPI TQArcConferenceGetParticipantLastName(RKMM_HANDLE conference, uint32_t index, void *buffer,
                                                uint32_t size);
int TQAPI TQArcConferenceGetParticipantFullName(RKMM_HANDLE conference, uint32_t index, void *buffer,
                                                uint32_t size);
int TQAPI TQArcConferenceGetSessionCount(RKMM_HANDLE conference, uint32_t *count);
int TQAPI TQArcConferenceGetSession(RKMM_HANDLE conference, uint32_t index, RKMM_HANDLE *session);
int TQAPI TQArcReleaseConference(RKMM_HANDLE *conference);

/* Source and target operations: 0xD145 for an event without a type;
 * targets only for invitations (type 4), else 0xD10E. */
int TQAPI TQArcGetEventType(RKMM_HANDLE event, uint32_t *type);
int TQAPI TQArcGetEventTime(RKMM_HANDLE event, uint32_t *time);
int TQAPI TQArcGetEventTextLength(RKMM_HANDLE event, uint32_t *length);
int TQAPI TQArcGetEventText(RKMM_HANDLE event, void *buffer, uint32_t size);
int TQAPI TQArcGetEventClearText(RKMM_HANDLE event, void *buffer, uint32_t *size);
int TQAPI TQArcGetEventTextType(RKMM_HANDLE event, uint32_t *type);
int TQAPI TQArcGetEventNotificationType(RKMM_HANDLE event, uint16_t *type);
int TQAPI TQArcGetEventSourceLength(RKMM_HANDLE event, uint32_t *length);
int TQAPI TQArcGetEventSource(RKMM_HANDLE event, void *buffer, uint32_t size);
int TQAPI TQArcGetEventSourceFirstName(RKMM_HANDLE event, void *buffer, uint32_t *size);
int TQAPI TQArcGetEventSourceLastName(RKMM_HANDLE event, void *buffer, uint32_t *size);
int TQAPI TQArcGetEventSourceFullName(RKMM_HANDLE event, void *buffer, uint32_t *size);
int TQAPI TQArcGetEventTarget(RKMM_HANDLE event, void *buffer, uint32_t *size);
int TQAPI TQArcGetEventTargetFirstName(RKMM_HANDLE event, void *buffer, uint32_t *size);
int TQAPI TQArcGetEventTargetLastName(RKMM_HANDLE event, void *buffer, uint32_t *size);
int TQAPI TQArcGetEventTargetFullName(RKMM_HANDLE event, void *buffer, uint32_t *size);
int TQAPI TQArcReleaseEvent(RKMM_HANDLE *event);
/* ---- archive client ----------------------------------------------------
 * The archive user logs in to the archive server on a connection of its
 * own; searches run there and are polled for their results. */
int TQAPI TQCanArchiveSearch(RKMM_HANDLE user, uint32_t *allowed);
int TQAPI TQGetArchiveAddressPort(RKMM_HANDLE user, void *buffer, uint32_t size, uint16_t *port);
int TQAPI TQArcLogin(const void *userId, const void *password, const void *secondId, const void *host,
                     uint16_t port, TQ_EVENT_CALLBACK callback, uintptr_t callbackData, RKMM_HANDLE *arcUser);
int TQAPI TQArcLogout(RKMM_HANDLE *arcUser);
int TQAPI TQArcCreateSearch(RKMM_HANDLE arcUser, RKMM_HANDLE *search);
/* start and end: GMT seconds; the provider passes 0 and 0xFFFFFFFF for none. */
int TQAPI TQArcDefineQuery(RKMM_HANDLE search, const void *participant, uint32_t start, uint32_t end,
                           const void *text);
int TQAPI TQArcAddParticipant(RKMM_HANDLE search, const void *participant);
int TQAPI TQArcRangedSearch(RKMM_HANDLE search, uint32_t first, uint32_t count, uint32_t maximum);
int TQAPI TQArcSearch(RKMM_HANDLE search, uint32_t count, uint32_t maximum);
int TQAPI TQArcStopSearch(RKMM_HANDLE search);
int TQAPI TQArcGetSearchID(RKMM_HANDLE search, uint32_t *id);
int TQAPI TQArcReleaseSearch(RKMM_HANDLE *search);
int TQAPI TQArcCreateRangedConferenceSearch(RKMM_HANDLE summary, uint32_t first, uint32_t count, uint32_t maximum,
                                            RKMM_HANDLE *search);
int TQAPI TQArcCreateConferenceSearch(RKMM_HANDLE summary, uint32_t count, uint32_t maximum, RKMM_HANDLE *search);
/* status: the search's state (5 when no answer was read); count: hits or
 * sessions of this answer. */
int TQAPI TQArcGetResults(RKMM_HANDLE search, uint16_t *status, RKMM_HANDLE *results, uint32_t *count);
int TQAPI TQArcGetConferenceResults(RKMM_HANDLE search, uint16_t *status, RKMM_HANDLE *conference,
                                    uint32_t *count);
/* ---- contacts and folders (a folder is a contact of kind 1) ---------- */
RKMM_HANDLE TQAPI TQCopyContact(RKMM_HANDLE contact);
int TQAPI TQReleaseContact(RKMM_HANDLE *contact);
int TQAPI TQGetContactDN(RKMM_HANDLE contact, void *buffer, uint32_t size);
int TQAPI TQIsContactAttached(RKMM_HANDLE contact);
int TQAPI TQGetContactDisplayName(RKMM_HANDLE contact, void *buffer, uint32_t size);
int TQAPI TQGetContactSequence(RKMM_HANDLE contact, int32_t *sequence);
int TQAPI TQGetParentFolder(RKMM_HANDLE contact, RKMM_HANDLE *folder);
int TQAPI TQGetContactLimitInfo(RKMM_HANDLE user, uint32_t *count, uint32_t *limit);
int TQAPI TQGetFolderLimitInfo(RKMM_HANDLE user, uint32_t *count, uint32_t *limit);
int TQAPI TQGetRootFolder(RKMM_HANDLE user, RKMM_HANDLE *folder);
int TQAPI TQFindFolder(RKMM_HANDLE user, const void *name, RKMM_HANDLE *folder);
int TQAPI TQFindContactByName(RKMM_HANDLE user, const void *name, RKMM_HANDLE *contact);
int TQAPI TQFindContactByID(RKMM_HANDLE user, const void *id, RKMM_HANDLE *contact);
int TQAPI TQFolderGetUser(RKMM_HANDLE folder, RKMM_HANDLE *user);
int TQAPI TQGetFolderName(RKMM_HANDLE folder, void *buffer, uint32_t size);
/* The second argument is not read. */
int TQAPI TQGetFolderContactsCount(RKMM_HANDLE folder, uint32_t reserved, uint32_t *count);
int TQAPI TQGetFolderContact(RKMM_HANDLE folder, uint32_t index, RKMM_HANDLE *contact);
int TQAPI TQGetSubFolderCount(RKMM_HANDLE folder, uint32_t *count);
int TQAPI TQGetSubFolder(RKMM_HANDLE folder, uint32_t index, RKMM_HANDLE *sub);
int TQAPI TQGetFolderSequence(RKMM_HANDLE folder, int32_t *sequence);
int TQAPI TQGetFolderStatus(RKMM_HANDLE folder, int32_t *status);
int TQAPI TQIsFolderRoot(RKMM_HANDLE folder, int *root);
int TQAPI TQReleaseFolder(RKMM_HANDLE *folder);
int TQAPI TQGetContactStatus(RKMM_HANDLE contact, uint16_t *status, void *buffer, uint32_t size);
int TQAPI TQGetContactCapabilityFlags(RKMM_HANDLE contact, uint32_t *flags);
int TQAPI TQIsContactMobile(RKMM_HANDLE contact, int *mobile);
int TQAPI TQIsContactSubscribed(RKMM_HANDLE contact, int *subscribed);
int TQAPI TQSubscribeToContact(RKMM_HANDLE contact);
int TQAPI TQUnsubscribeFromContact(RKMM_HANDLE contact);
/* id: a DN, a user id or id@domain; the cache answers, else "statuslookup". */
int TQAPI TQGetStatus(RKMM_HANDLE user, const void *id, void *dnBuffer, uint32_t dnSize, uint16_t *status,
                      void *textBuffer, uint32_t textSize);
/* Contact details: names, ids and custom properties; details the server
   cannot give read as empty texts. */
int TQAPI TQGetContact(RKMM_HANDLE user, const void *id, RKMM_HANDLE *contact);
int TQAPI TQGetContactFirstName(RKMM_HANDLE contact, void *buffer, uint32_t size);
int TQAPI TQGetContactLastName(RKMM_HANDLE contact, void *buffer, uint32_t size);
int TQAPI TQGetContactFullName(RKMM_HANDLE contact, void *buffer, uint32_t size);
int TQAPI TQGetContactExportID(RKMM_HANDLE contact, void *buffer, uint32_t size);
int TQAPI TQGetDisplayContactID(RKMM_HANDLE contact, void *buffer, uint32_t size);
int TQAPI TQGetContactAuthorizationID(RKMM_HANDLE contact, void *buffer, uint32_t size);
int TQAPI TQGetContactInternetEMailAddress(RKMM_HANDLE contact, void *buffer, uint32_t size);
int TQAPI TQGetContactTitle(RKMM_HANDLE contact, void *buffer, uint32_t size);
int TQAPI TQGetContactDepartment(RKMM_HANDLE contact, void *buffer, uint32_t size);
int TQAPI TQGetPropertyCount(RKMM_HANDLE contact, uint32_t *count);
int TQAPI TQGetProperty(RKMM_HANDLE contact, uint32_t index, void *name, uint32_t nameSize, void *value,
                        uint32_t valueSize);
int TQAPI TQIsContactArchiving(RKMM_HANDLE contact, int *archiving);
int TQAPI TQGetContactLocation(RKMM_HANDLE contact, void *location, uint32_t size, uint16_t *kind);
int TQAPI TQGetContactLocationAndTitle(RKMM_HANDLE contact, void *location, uint32_t size, uint16_t *kind,
                                       void *title, uint32_t titleSize);
int TQAPI TQGetContactAddress(RKMM_HANDLE contact, void *buffer, uint32_t size);
int TQAPI TQSetContactDisplayName(RKMM_HANDLE contact, const void *name);
int TQAPI TQSetContactSequence(RKMM_HANDLE contact, int32_t position);
int TQAPI TQSetFolderSequence(RKMM_HANDLE folder, int32_t position);
/* Contact arrays other calls return, and attribute arrays the caller builds. */
int TQAPI TQGetContactFromContactArray(RKMM_HANDLE array, uint32_t index, RKMM_HANDLE *contact);
int TQAPI TQReleaseContactArray(RKMM_HANDLE *array);
int TQAPI TQInitializeAttributeArray(RKMM_HANDLE user, RKMM_HANDLE *array);
int TQAPI TQReleaseAttributeArray(RKMM_HANDLE *array);
int TQAPI TQAddOIDToArray(RKMM_HANDLE array, const void *dn);
int TQAPI TQAddContactToArray(RKMM_HANDLE array, RKMM_HANDLE contact);
int TQAPI TQSubscribeToArray(RKMM_HANDLE array);
int TQAPI TQUnsubscribeFromArray(RKMM_HANDLE array);

/* ---- chat rooms ------------------------------------------------------
 * A room is a chat handle; its properties are read from the server once
 * and changes wait in a pending set until TQCommitChatChanges (or, for a
 * new room, TQRegisterChat) sends them. */
int TQAPI TQCreateChat(RKMM_HANDLE user, const void *name, RKMM_HANDLE *chat);
int TQAPI TQReleaseChat(RKMM_HANDLE *chat);
int TQAPI TQRefreshChatDetails(RKMM_HANDLE chat);
int TQAPI TQCommitChatChanges(RKMM_HANDLE chat);
int TQAPI TQAbandonChatChanges(RKMM_HANDLE chat);
int TQAPI TQSetChatName(RKMM_HANDLE chat, const void *name);
int TQAPI TQGetChatName(RKMM_HANDLE chat, void *name, uint32_t size);
int TQAPI TQSetChatDescription(RKMM_HANDLE chat, const void *description);
int TQAPI TQGetChatDescription(RKMM_HANDLE chat, void *description, uint32_t size);
int TQAPI TQSetChatDisclaimer(RKMM_HANDLE chat, const void *disclaimer);
int TQAPI TQGetChatDisclaimer(RKMM_HANDLE chat, void *disclaimer, uint32_t size);
int TQAPI TQSetChatOwner(RKMM_HANDLE chat, RKMM_HANDLE contact);
int TQAPI TQSetUserAsChatOwner(RKMM_HANDLE chat);
int TQAPI TQGetChatOwner(RKMM_HANDLE chat, RKMM_HANDLE *owner);
int TQAPI TQSetChatAlwaysArchive(RKMM_HANDLE chat, int always);
int TQAPI TQGetChatAlwaysArchive(RKMM_HANDLE chat, int *always);
int TQAPI TQSetChatPublished(RKMM_HANDLE chat, int published);
int TQAPI TQGetChatPublished(RKMM_HANDLE chat, int *published);
int TQAPI TQSetChatMaxParticipants(RKMM_HANDLE chat, int limit);
int TQAPI TQGetChatMaxParticipants(RKMM_HANDLE chat, int *limit);
int TQAPI TQGetChatParticipantCount(RKMM_HANDLE chat, int *count);
int TQAPI TQGetChatCreator(RKMM_HANDLE chat, RKMM_HANDLE *creator);
int TQAPI TQGetChatCreatorName(RKMM_HANDLE chat, void *name, uint32_t size);
int TQAPI TQGetChatCreationTime(RKMM_HANDLE chat, int *time);
int TQAPI TQIsChatPasswordRequired(RKMM_HANDLE chat, int *required);
int TQAPI TQRegisterChat(RKMM_HANDLE chat);
int TQAPI TQUnregisterChat(RKMM_HANDLE chat);
/* An empty new password removes the password; at most 767 UTF-8 bytes. */
int TQAPI TQSetChatPassword(RKMM_HANDLE chat, const void *oldPassword, const void *newPassword);
int TQAPI TQJoinChat(RKMM_HANDLE chat, const void *password, RKMM_HANDLE *conference);
int TQAPI TQGetChatRights(RKMM_HANDLE chat, uint32_t *rights);
int TQAPI TQGetChatAccessCount(RKMM_HANDLE chat, uint32_t *count);
int TQAPI TQGetChatAccessByIndex(RKMM_HANDLE chat, uint32_t index, RKMM_HANDLE *contact, uint32_t *rights);
int TQAPI TQGetChatAccess(RKMM_HANDLE chat, RKMM_HANDLE contact, uint32_t *rights, uint32_t *isDefault);
int TQAPI TQSetChatAccess(RKMM_HANDLE chat, RKMM_HANDLE contact, uint32_t rights);
int TQAPI TQAddChatAccess(RKMM_HANDLE chat, RKMM_HANDLE contact, uint32_t rights);
int TQAPI TQRemoveChatAccess(RKMM_HANDLE chat, RKMM_HANDLE contact);
int TQAPI TQSetChatDefaultAccess(RKMM_HANDLE chat, uint32_t rights);
int TQAPI TQGetChatDefaultAccess(RKMM_HANDLE chat, uint32_t *rights);
int TQAPI TQCreateChatSearch(RKMM_HANDLE user, RKMM_HANDLE *search);
int TQAPI TQReleaseChatSearch(RKMM_HANDLE *search);
int TQAPI TQChatSearch(RKMM_HANDLE search);
/* count: rooms wanted in, rooms delivered out; status 1, 7, 8 nothing yet,
 * 9 a batch and more to come, 2 the last batch. */
int TQAPI TQGetChatResults(RKMM_HANDLE search, uint16_t *state, RKMM_HANDLE *results, uint32_t *count);
int TQAPI TQReleaseChatResults(RKMM_HANDLE *results);
int TQAPI TQGetChatSearchResultCount(RKMM_HANDLE results, uint32_t *count);
int TQAPI TQGetChatFromSearchResults(RKMM_HANDLE results, uint32_t index, RKMM_HANDLE *chat);
int TQAPI TQChatStopSearch(RKMM_HANDLE search);
/* ---- directory search ------------------------------------------------ */
int TQAPI TQCreateSearch(RKMM_HANDLE user, RKMM_HANDLE *search);
int TQAPI TQDefineBasicQuery(RKMM_HANDLE search, const void *name);
int TQAPI TQDefineFullQuery(RKMM_HANDLE search, const void *firstName, uint8_t firstOp, const void *lastName,
                            uint8_t lastOp, const void *userId, uint8_t userIdOp, const void *title, uint8_t titleOp,
                            const void *department, uint8_t departmentOp);
int TQAPI TQDefineQuery(RKMM_HANDLE search, uint8_t op, const void *userId, const void *firstName,
                        const void *lastName);
int TQAPI TQSearch(RKMM_HANDLE search);
/* index 0xFFFFFFFF: status and count only. */
int TQAPI TQGetSearchResults(RKMM_HANDLE search, uint32_t index, uint16_t *status, RKMM_HANDLE *contact,
                             uint32_t *count);
int TQAPI TQGetSearchStatus(RKMM_HANDLE search, uint16_t *status);
int TQAPI TQStopSearch(RKMM_HANDLE search);
int TQAPI TQReleaseSearch(RKMM_HANDLE *search);
/* ---- history records ------------------------------------------------- */
int TQAPI TQInitializeHistory(RKMM_HANDLE user, const void *path, const void *id, RKMM_HANDLE *history);
int TQAPI TQDeinitializeHistory(RKMM_HANDLE *history);
int TQAPI TQHistorySetPath(RKMM_HANDLE history, const void *path, const void *id);
int TQAPI TQHistoryGetPath(RKMM_HANDLE history, void *path, uint16_t size);
int TQAPI TQHistorySentBroadcastExists(RKMM_HANDLE history, uint32_t *exists);
int TQAPI TQHistoryCreateFile(RKMM_HANDLE history, const void *name, const void *identifier, uint16_t type,
                              RKMM_HANDLE *file);
int TQAPI TQHistoryOpenFileUser(RKMM_HANDLE history, const void *id, const void *dn, uint16_t type,
                                RKMM_HANDLE *file);
int TQAPI TQReleaseHistoryFile(RKMM_HANDLE *file);
int TQAPI TQHistoryFileAddConferenceId(RKMM_HANDLE file, const void *conferenceId);
int TQAPI TQHistoryFileGetConferenceId(RKMM_HANDLE file, void *id, uint32_t size);
int TQAPI TQHistoryFileGetFileName(RKMM_HANDLE file, void *name, uint32_t size);
int TQAPI TQHistoryFileGetBroadcastFileName(RKMM_HANDLE file, void *name, uint32_t size);
int TQAPI TQHistoryFileGetType(RKMM_HANDLE file, uint16_t *type);
int TQAPI TQHistoryFileSetSystemBroadcast(RKMM_HANDLE file);
int TQAPI TQHistoryFileGetSystemBroadcast(RKMM_HANDLE file, uint32_t *systemBroadcast);
int TQAPI TQHistoryFileAddRecipient(RKMM_HANDLE file, RKMM_HANDLE contact);
int TQAPI TQHistoryFileGetRecipientCount(RKMM_HANDLE file, uint16_t *count);
int TQAPI TQHistoryFileGetRecipient(RKMM_HANDLE file, uint16_t index, RKMM_HANDLE *contact);
/* The message's texts are UTF-16 whatever the text encoding; time is a DATE. */
int TQAPI TQHistoryFileAddMessage(RKMM_HANDLE file, const TQWCHAR *name, const TQWCHAR *text, uint32_t type,
                                  double time, const TQWCHAR *fileName, const TQWCHAR *fileId,
                                  const TQWCHAR *fileSize, const TQWCHAR *fileHash);
int TQAPI TQHistoryFileGetMessageData(RKMM_HANDLE file, const TQWCHAR **name, const TQWCHAR **text, uint32_t *type,
                                      double *time, const TQWCHAR **fileName, const TQWCHAR **fileId,
                                      const TQWCHAR **fileSize, const TQWCHAR **fileHash);
int TQAPI TQHistoryFileClose(RKMM_HANDLE file);
int TQAPI TQHistoryFileLoad(RKMM_HANDLE file);
/* ---- client settings, auto-update settings and passwords ------------ */
/* The settings handle is the user handle (TQGetUserSettings). */
int TQAPI TQGetUserClientSetting(RKMM_HANDLE user, const void *name, void *value, uint32_t size);
int TQAPI TQGetUserClientSettingSize(RKMM_HANDLE user, const void *name, uint32_t *size);
int TQAPI TQGetClientSettingCount(RKMM_HANDLE user, uint32_t *count);
int TQAPI TQGetIndexedClientSetting(RKMM_HANDLE user, uint32_t index, void *name, uint32_t nameSize, void *value,
                                    uint32_t valueSize);
int TQAPI TQSetUserClientSetting(RKMM_HANDLE user, const void *name, const void *value);
int TQAPI TQRefreshClientSettings(RKMM_HANDLE settings);
/* Update arrays: changes collected and sent together. */
int TQAPI TQCreateClientSettingsArray(RKMM_HANDLE user, RKMM_HANDLE *array);
int TQAPI TQReleaseClientSettingsArray(RKMM_HANDLE *array);
int TQAPI TQAddClientSettingToUpdateArray(RKMM_HANDLE array, const void *name, const void *value);
int TQAPI TQCommitClientSettingsArray(RKMM_HANDLE array);
int TQAPI TQGetAutoUpdateSettings(RKMM_HANDLE user, void *clientVersion, uint32_t clientVersionSize,
                                  void *clientDate, uint32_t clientDateSize, void *availableVersion,
                                  uint32_t availableVersionSize, void *availableDate, uint32_t availableDateSize,
                                  void *description, uint32_t descriptionSize, uint16_t *graceLogins);
int TQAPI TQIsAutoUpdateEnabled(RKMM_HANDLE user, uint32_t *enabled);
int TQAPI TQChangePassword(RKMM_HANDLE user, const void *oldPassword, const void *newPassword);
int TQAPI TQValidatePassword(RKMM_HANDLE user, const void *password);
/* ---- saved custom states ---------------------------------------------- */
int TQAPI TQCanModifySavedStatusList(RKMM_HANDLE settings, int *allowed);
int TQAPI TQGetSavedStatusCount(RKMM_HANDLE settings, int *count);
int TQAPI TQGetSavedStatus(RKMM_HANDLE settings, uint32_t index, uint16_t *status, void *title, uint32_t titleSize,
                           void *autoReply, uint32_t autoReplySize);
int TQAPI TQRefreshCustomStatus(RKMM_HANDLE settings);
int TQAPI TQCreateSavedStatus(RKMM_HANDLE settings, uint16_t status, const void *title, const void *autoReply);
int TQAPI TQSetSavedStatus(RKMM_HANDLE settings, uint32_t index, uint16_t status, const void *title,
                           const void *autoReply);
int TQAPI TQRemoveSavedStatus(RKMM_HANDLE settings, uint32_t index);
/* ---- privacy lists ------------------------------------------------------ */
int TQAPI TQCanModifyPrivacy(RKMM_HANDLE settings, uint32_t *allowed);
int TQAPI TQGetPrivacyDefaultDeny(RKMM_HANDLE settings, int *deny);
int TQAPI TQSetPrivacyDefaultDeny(RKMM_HANDLE settings, int deny);
int TQAPI TQGetPrivacyAllowedCount(RKMM_HANDLE settings, uint32_t *count);
int TQAPI TQGetPrivacyDeniedCount(RKMM_HANDLE settings, uint32_t *count);
int TQAPI TQGetPrivacyAllowedEntry(RKMM_HANDLE settings, uint32_t index, void *dn, uint32_t dnSize, void *name,
                                   uint32_t nameSize, int *locked);
int TQAPI TQGetPrivacyDeniedEntry(RKMM_HANDLE settings, uint32_t index, void *dn, uint32_t dnSize, void *name,
                                  uint32_t nameSize, int *locked);
int TQAPI TQGetPrivacyAllowedContact(RKMM_HANDLE settings, uint32_t index, RKMM_HANDLE *contact, int *locked);
int TQAPI TQGetPrivacyDeniedContact(RKMM_HANDLE settings, uint32_t index, RKMM_HANDLE *contact, int *locked);
int TQAPI TQCreatePrivacyAllowedEntry(RKMM_HANDLE settings, const void *dn, const void *displayName);
int TQAPI TQCreatePrivacyDeniedEntry(RKMM_HANDLE settings, const void *dn, const void *displayName);
int TQAPI TQAddPrivacyAllowedContact(RKMM_HANDLE settings, RKMM_HANDLE contact);
int TQAPI TQAddPrivacyDeniedContact(RKMM_HANDLE settings, RKMM_HANDLE contact);
int TQAPI TQRemovePrivacyAllowedEntry(RKMM_HANDLE settings, const void *dn);
int TQAPI TQRemovePrivacyDeniedEntry(RKMM_HANDLE settings, const void *dn);
int TQAPI TQRemovePrivacyAllowedContact(RKMM_HANDLE settings, RKMM_HANDLE contact);
int TQAPI TQRemovePrivacyDeniedContact(RKMM_HANDLE settings, RKMM_HANDLE contact);
int TQAPI TQRefreshPrivacyList(RKMM_HANDLE settings);
/* ---- conferences and messages -------------------------------------- */
/* A conference is local until its first send makes it on the server;
 * releases take the address of the caller's handle and clear it. */
int TQAPI TQGetConferenceCount(RKMM_HANDLE user, uint32_t *count);
int TQAPI TQGetConference(RKMM_HANDLE user, uint32_t index, RKMM_HANDLE *conference);
int TQAPI TQCreateConference(RKMM_HANDLE user, RKMM_HANDLE *conference);
int TQAPI TQCreateBroadcast(RKMM_HANDLE user, int system, RKMM_HANDLE *conference);
int TQAPI TQConferenceGetUser(RKMM_HANDLE conference, RKMM_HANDLE *user);
int TQAPI TQAreConferencesEqual(RKMM_HANDLE conference, RKMM_HANDLE other);
int TQAPI TQIsConferenceInstantiated(RKMM_HANDLE conference);
int TQAPI TQIsConferenceBroadcast(RKMM_HANDLE conference);
int TQAPI TQIsConferenceSystemBroadcast(RKMM_HANDLE conference);
int TQAPI TQCopyConferenceGUID(void);
int TQAPI TQReplaceConference(RKMM_HANDLE other, RKMM_HANDLE *conference);
int TQAPI TQGetConferenceGUID(RKMM_HANDLE conference, void *guid, uint32_t size);
int TQAPI TQGetConferenceName(RKMM_HANDLE conference, void *name, uint32_t size);
int TQAPI TQSetConferenceName(RKMM_HANDLE conference, const void *name);
int TQAPI TQGetConferenceTopic(RKMM_HANDLE conference, void *topic, uint32_t size);
int TQAPI TQGetConferenceRights(RKMM_HANDLE conference, uint32_t *rights);
int TQAPI TQGetConferenceContactRights(RKMM_HANDLE conference, RKMM_HANDLE contact, uint32_t *rights);
int TQAPI TQIsConferenceLogged(RKMM_HANDLE conference, int *logged);
int TQAPI TQIsConferenceChat(RKMM_HANDLE conference, int *chat);
int TQAPI TQIsConferenceSecure(RKMM_HANDLE conference, int *secure);
int TQAPI TQGetConferenceChat(RKMM_HANDLE conference, RKMM_HANDLE *chat);
int TQAPI TQGetParticipantLimit(RKMM_HANDLE conference, uint32_t *limit);
int TQAPI TQGetParticipantCount(RKMM_HANDLE conference, uint32_t *count);
int TQAPI TQGetParticipant(RKMM_HANDLE conference, uint32_t index, RKMM_HANDLE *contact);
int TQAPI TQGetInviteeCount(RKMM_HANDLE conference, uint32_t *count);
int TQAPI TQGetInvitee(RKMM_HANDLE conference, uint32_t index, RKMM_HANDLE *contact);
/* Blocks of handle slots ending with 0, owned by the caller with the
 * references in them. */
int TQAPI TQGetConferenceContacts(RKMM_HANDLE conference, RKMM_HANDLE *participants, uint32_t *participantCount,
                                  RKMM_HANDLE *invitees, uint32_t *inviteeCount);
int TQAPI TQIsUserInConference(RKMM_HANDLE conference, int selector, int *in);
int TQAPI TQAddConferenceContact(RKMM_HANDLE conference, RKMM_HANDLE contact, const void *invitation);
int TQAPI TQAddConferenceRecipient(RKMM_HANDLE conference, const void *dn, const void *invitation);
int TQAPI TQRemoveConferenceContact(RKMM_HANDLE conference, RKMM_HANDLE contact);
int TQAPI TQRemoveConferenceRecipient(RKMM_HANDLE conference, const void *dn);
int TQAPI TQIgnoreConferenceParticipant(RKMM_HANDLE conference, RKMM_HANDLE contact, int ignore);
int TQAPI TQIsConferenceParticipantIgnored(RKMM_HANDLE conference, RKMM_HANDLE contact, int *ignored);
int TQAPI TQReleaseConference(RKMM_HANDLE *conference);
int TQAPI TQCloseConference(RKMM_HANDLE *conference);
int TQAPI TQJoinConference(RKMM_HANDLE conference, uint32_t reserved);
int TQAPI TQRejectConference(RKMM_HANDLE *conference);
int TQAPI TQLeaveConference(RKMM_HANDLE *conference, uint32_t reserved, int disconnected);
int TQAPI TQUninstantiate2WayConference(RKMM_HANDLE conference, uint32_t reserved);
int TQAPI TQSendTyping(RKMM_HANDLE conference, int typing);
int TQAPI TQSetConferenceTopic(RKMM_HANDLE conference, const void *topic);
int TQAPI TQRemoveConferenceParticipant(RKMM_HANDLE conference, RKMM_HANDLE contact, const void *reason);
int TQAPI TQCreateMessage(RKMM_HANDLE conference, RKMM_HANDLE *message);
int TQAPI TQSetMessageText(RKMM_HANDLE message, const void *text);
int TQAPI TQSetMessageTextAndType(RKMM_HANDLE message, const void *text, const void *alternative, int32_t type);
int TQAPI TQGetMessageSize(RKMM_HANDLE message, uint32_t *size);
int TQAPI TQGetMessageText(RKMM_HANDLE message, void *text, uint32_t size);
int TQAPI TQGetSenderDN(RKMM_HANDLE message, void *dn, uint32_t size);
int TQAPI TQGetSender(RKMM_HANDLE message, RKMM_HANDLE *sender);
int TQAPI TQGetMessageConference(RKMM_HANDLE message, RKMM_HANDLE *conference);
int TQAPI TQGetMessageGMT(RKMM_HANDLE message, uint32_t *time);
int TQAPI TQGetMessageType(RKMM_HANDLE message, int32_t *type);
int TQAPI TQSendMessage(RKMM_HANDLE message);
int TQAPI TQReleaseMessage(RKMM_HANDLE *message);
int TQAPI TQGetMessageStatus(void);
int TQAPI TQReceiveMessage(void);
/* ---- files ----------------------------------------------------------- */
int TQAPI TQCanFileTransfer(RKMM_HANDLE user, uint32_t *allowed);
int TQAPI TQGetFileSizeLimit(RKMM_HANDLE user, uint32_t *limit);
int TQAPI TQCreateFile(RKMM_HANDLE conference, RKMM_HANDLE *file);
int TQAPI TQCreateFileToGet(RKMM_HANDLE user, const void *fileId, const void *name, RKMM_HANDLE *file);
int TQAPI TQCreateFileByHistoryID(RKMM_HANDLE user, const void *historyId, RKMM_HANDLE *file);
int TQAPI TQCopyFile(RKMM_HANDLE file, RKMM_HANDLE *copy);
int TQAPI TQReleaseFile(RKMM_HANDLE *file);
int TQAPI TQGetFilename(RKMM_HANDLE file, void *buffer, uint32_t size);
int TQAPI TQGetFileSenderID(RKMM_HANDLE file, void *buffer, uint32_t size);
int TQAPI TQGetFileID(RKMM_HANDLE file, void *buffer, uint32_t size);
int TQAPI TQGetFileHash(RKMM_HANDLE file, void *buffer, uint32_t size);
int TQAPI TQGetFileHistoryID(RKMM_HANDLE file, void *buffer, uint32_t size);
int TQAPI TQGetFileSize(RKMM_HANDLE file, uint32_t *size);
int TQAPI TQGetFileTransferredSize(RKMM_HANDLE file, uint32_t *size);
int TQAPI TQGetFileStatus(RKMM_HANDLE file, uint16_t *status);
int TQAPI TQOpenFileAfterDownload(RKMM_HANDLE file, uint16_t *open);
int TQAPI TQGetFileConference(RKMM_HANDLE file, RKMM_HANDLE *conference);
int TQAPI TQGetFileUser(RKMM_HANDLE file, RKMM_HANDLE *user);
int TQAPI TQGetFileSender(RKMM_HANDLE file, RKMM_HANDLE *sender);
int TQAPI TQSetFilename(RKMM_HANDLE file, const void *path);
int TQAPI TQSendFile(RKMM_HANDLE file);
int TQAPI TQGetFile(RKMM_HANDLE file, const void *path);
int TQAPI TQGetFileByID(RKMM_HANDLE file, const void *fileId, const void *name, const void *path);
int TQAPI TQGetFileByIDandOpen(RKMM_HANDLE file, const void *fileId, const void *name, const void *path,
                               uint32_t open);
int TQAPI TQCheckFileForDownload(RKMM_HANDLE file);
int TQAPI TQDownloadFile(RKMM_HANDLE file, const void *path);
int TQAPI TQCheckFile(RKMM_HANDLE file);
int TQAPI TQDoesHashMatch(const void *path, const void *hash, uint32_t *match);

/* ---- notifications ------------------------------------------------- */
/* A typed message with named user attributes sent to its recipients;
 * every send makes a new server conference. */
int TQAPI TQCreateNotification(RKMM_HANDLE user, RKMM_HANDLE *notification);
int TQAPI TQNotificationSetType(RKMM_HANDLE notification, uint16_t type);
int TQAPI TQNotificationGetType(RKMM_HANDLE notification, uint16_t *type);
int TQAPI TQNotificationSetInviteDescription(RKMM_HANDLE notification, const void *description);
int TQAPI TQNotificationGetInviteDescription(RKMM_HANDLE notification, void *description, uint32_t size);
int TQAPI TQNotificationGetInviteDescriptionSize(RKMM_HANDLE notification, uint32_t *size);
int TQAPI TQNotificationSetAlternativeMessageText(RKMM_HANDLE notification, const void *text);
int TQAPI TQNotificationSetAlternativeMessageTextAndType(RKMM_HANDLE notification, const void *text,
                                                         const void *alternative, int32_t type);
int TQAPI TQNotificationGetAlternateMessageSize(RKMM_HANDLE notification, uint32_t *size);
int TQAPI TQNotificationGetAlternateMessageText(RKMM_HANDLE notification, void *text, uint32_t size);
int TQAPI TQNotificationGetAlternativeMessageType(RKMM_HANDLE notification, int32_t *type);
int TQAPI TQNotificationGetSenderDN(RKMM_HANDLE notification, void *dn, uint32_t size);
int TQAPI TQNotificationGetSender(RKMM_HANDLE notification, RKMM_HANDLE *sender);
int TQAPI TQNotificationGetGMT(RKMM_HANDLE notification, uint32_t *time);
int TQAPI TQNotificationSetUserAttribute(RKMM_HANDLE notification, const void *name, const void *value);
int TQAPI TQNotificationGetUserAttributeCount(RKMM_HANDLE notification, uint32_t *count);
int TQAPI TQNotificationGetUserAttribute(RKMM_HANDLE notification, uint32_t index, void *name, uint32_t nameSize,
                                         void *value, uint32_t valueSize);
int TQAPI TQNotificationGetUserAttributeValue(RKMM_HANDLE notification, const void *name, void *value, uint32_t size);
int TQAPI TQNotificationGetUserAttributeValueSize(RKMM_HANDLE notification, const void *name, uint32_t *size);
int TQAPI TQIsNotificationLogged(RKMM_HANDLE notification, uint32_t *logged);
int TQAPI TQIsNotificationSecure(RKMM_HANDLE notification, uint32_t *secure);
int TQAPI TQNotificationGetRecipientCount(RKMM_HANDLE notification, uint32_t *count);
int TQAPI TQNotificationGetRecipient(RKMM_HANDLE notification, uint32_t index, RKMM_HANDLE *contact);
int TQAPI TQNotificationAddRecipient(RKMM_HANDLE notification, const void *recipient);
int TQAPI TQNotificationAddContact(RKMM_HANDLE notification, RKMM_HANDLE contact);
int TQAPI TQNotificationRemoveRecipient(RKMM_HANDLE notification, const void *recipient);
int TQAPI TQNotificationRemoveContact(RKMM_HANDLE notification, RKMM_HANDLE contact);
int TQAPI TQNotificationGetContacts(RKMM_HANDLE notification, RKMM_HANDLE *contacts, uint32_t *count);
int TQAPI TQNotificationSend(RKMM_HANDLE notification);
int TQAPI TQCopyNotification(RKMM_HANDLE notification, RKMM_HANDLE *copy);
int TQAPI TQReleaseNotification(RKMM_HANDLE *notification);

/* ---- web meetings ---------------------------------------------------- */
/* Sessions of an outside web-meeting service: the engine only composes the
 * meeting addresses and carries invitations as notification attributes.
 * 0xD302 a required argument is missing, 0xD306 no attendee key. */
int TQAPI DimdimInitialize(const void *address, RKMM_HANDLE *session);
int TQAPI DimdimDeinitialize(RKMM_HANDLE *session);
int TQAPI DimdimLogin(RKMM_HANDLE session, const void *user, const void *password, const void *group);
int TQAPI DimdimLogout(RKMM_HANDLE session);
int TQAPI DimdimCheckMeeting(RKMM_HANDLE session, uint32_t *running);
int TQAPI DimdimStartMeeting(RKMM_HANDLE session, const void *attendeeKey, void *url, uint32_t size,
                             RKMM_HANDLE notification);
int TQAPI DimdimJoinMeeting(RKMM_HANDLE notification, const void *displayName, void *url, uint32_t size);
int TQAPI DimdimGetAttendeeURL(RKMM_HANDLE session, void *url, uint32_t size);
int TQAPI DimdimSetDisplayName(RKMM_HANDLE session, const void *name);
/* Kept for callers, doing nothing: each returns 0 whatever its arguments. */
int TQAPI DimdimEndMeeting(RKMM_HANDLE session);
int TQAPI TQSendSingleFile(void);
/* Leaves a chat room's conference (as TQLeaveConference, not local only). */
int TQAPI TQLeaveChat(RKMM_HANDLE *conference, uint32_t reserved);

/* Contact-list changes. */
int TQAPI TQCreateFolder(RKMM_HANDLE parent, const void *name, int32_t position, RKMM_HANDLE *folder);
int TQAPI TQSetFolderName(RKMM_HANDLE folder, const void *name);
int TQAPI TQSetFolderStatus(RKMM_HANDLE folder, int32_t status);
int TQAPI TQRemoveFolder(RKMM_HANDLE *folder);
int TQAPI TQCreateFolderContact(RKMM_HANDLE folder, const void *dn, RKMM_HANDLE *contact);
int TQAPI TQAddFolderContactAndUpdate(RKMM_HANDLE folder, RKMM_HANDLE *contact);
int TQAPI TQAddFolderContact(RKMM_HANDLE folder, RKMM_HANDLE contact);
int TQAPI TQAddMultipleContacts(RKMM_HANDLE folder, RKMM_HANDLE *contacts, uint32_t count);
int TQAPI TQRemoveFolderContact(RKMM_HANDLE folder, RKMM_HANDLE contact);
int TQAPI TQMoveFolderContactToPosition(RKMM_HANDLE folder, RKMM_HANDLE contact, int32_t position);
int TQAPI TQMoveFolderContact(RKMM_HANDLE folder, RKMM_HANDLE contact);
/* Contact arrays: the usable contacts of an attribute array built with
 * contacts (not the user, presence known and valid, online unless the
 * conference is a broadcast or notification, within the participant limit)
 * join the conference; the added ones come back as a contact array.
 * 0xD10A system broadcast, 0xD11A not an array of contacts. */
int TQAPI TQAddContactArrayToConference(RKMM_HANDLE conference, RKMM_HANDLE array, const void *invitation,
                                        RKMM_HANDLE *added, uint32_t *addedCount);
int TQAPI TQNotificationAddContactArray(RKMM_HANDLE notification, RKMM_HANDLE array, RKMM_HANDLE *added,
                                        uint32_t *addedCount);

#ifdef __cplusplus
}
#endif

/* Source position for the test-mode calls. */
#define RKMM_AT __FILE__, __LINE__

#endif /* TQENV2_H */
