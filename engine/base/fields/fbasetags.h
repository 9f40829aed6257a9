// Every field tag the engine reads or writes, in one place. A tag that
// means the same field wherever it travels has one name here; the server
// reuses a few numbers for unrelated fields of other commands (a chat
// room's properties, the password change, the archive search), and those
// get a name of their own beside it, said where. The tags of the engine's
// own lists, which never travel, close the file.
#ifndef FBASETAGS_H
#define FBASETAGS_H

enum : unsigned short {
    // ---- every request and reply
    TQ_TAG_CLIENT_ADDRESS = 24, // the sender's address (also a contact's, in "getlocation")
    TQ_TAG_TRANSACTION = 193,
    TQ_TAG_RESULT = 194,
    TQ_TAG_REPLY_DATA = 134, // the nested list a reply carries its data in: details, results, the item made

    // ---- the stored list: rights, limits and switches of the login reply
    TQ_TAG_SETTING_TEXTS = 69, // client settings, text form
    TQ_TAG_DEFAULT_DENY = 72,
    TQ_TAG_FILE_RIGHT = 82,
    TQ_TAG_FILE_LIMIT = 83,
    TQ_TAG_MAY_SEARCH = 85,
    TQ_TAG_ARCHIVING = 86, // the user, a contact or a conference is archived
    TQ_TAG_REMEMBER_PASSWORD = 87,
    TQ_TAG_MODIFY_PASSWORD = 88,
    TQ_TAG_ENTRY_TEXTS = 89, // contact-list entries, text form
    TQ_TAG_READ_ONLY = 91,
    TQ_TAG_SAVED_STATUS_TEXTS = 92, // saved custom states, text form
    TQ_TAG_CONTACT_LIMIT = 96,
    TQ_TAG_FOLDER_LIMIT = 97,
    TQ_TAG_BROADCAST = 98,
    TQ_TAG_SYSTEM_BROADCAST = 99,
    TQ_TAG_CREATE_CHAT = 100,
    TQ_TAG_PERSONAL_HISTORY = 101,
    TQ_TAG_PRINT_SAVE = 102,
    TQ_TAG_CHAT = 103,
    TQ_TAG_ENTRY_LIST = 132,        // contact-list entries, structured form
    TQ_TAG_SETTING_LIST = 133,      // client settings, structured form
    TQ_TAG_SAVED_STATUS_LIST = 139, // saved custom states, structured form
    // A status record: one saved custom state in 139's list; at the top of
    // the login's stored list, the status the user last had.
    TQ_TAG_SAVED_STATUS = 140,
    TQ_TAG_AU_SETTINGS = 142, // auto-update settings, holding 15 to 21
    TQ_TAG_AU_DESCRIPTION = 15,
    TQ_TAG_AU_CLIENT_VERSION = 16,
    TQ_TAG_AU_CLIENT_DATE = 17,
    TQ_TAG_AU_GRACE = 18,
    TQ_TAG_AU_AVAILABLE_DATE = 19,
    TQ_TAG_AU_AVAILABLE_VERSION = 20,
    TQ_TAG_AU_MODE = 21,
    // The privacy lists: each is four groups, the last two of them locked.
    TQ_TAG_ALLOW_GROUP_A = 73,
    TQ_TAG_ALLOW_GROUP_B = 74,
    TQ_TAG_ALLOW_LOCKED_A = 77,
    TQ_TAG_ALLOW_LOCKED_B = 78,
    TQ_TAG_DENY_GROUP_A = 75,
    TQ_TAG_DENY_GROUP_B = 76,
    TQ_TAG_DENY_LOCKED_A = 79,
    TQ_TAG_DENY_LOCKED_B = 80,
    TQ_TAG_PRIVACY_ALLOW = 159, // a name added to or removed from the allowed list
    TQ_TAG_PRIVACY_DENY = 160,  // ... the denied list
    TQ_TAG_ARCHIVE_RIGHT = 163,
    TQ_TAG_ARCHIVE_HOST = 180,
    TQ_TAG_ARCHIVE_PORT = 181,
    TQ_TAG_KEEP_ALIVE = 200,
    TQ_TAG_CONFERENCING = 232,
    TQ_TAG_CONFERENCING_SETTINGS = 248,
    TQ_TAG_CONFERENCING_URL = 302,
    TQ_TAG_CONFERENCING_CREDENTIALS = 303,
    TQ_TAG_OTHER_ENTRY = 6016, // a contact-list entry of an unknown kind

    // ---- contact-list entries and the records of users
    TQ_TAG_FOLDER = 126,
    TQ_TAG_CONTACT = 127,
    TQ_TAG_PRESENCE = 141, // a contact-list item's presence list
    TQ_TAG_OBJECT_ID = 146, // an object's id: a list item's, a conference's GUID, a directory search's
    TQ_TAG_PARENT = 147,
    TQ_TAG_POSITION = 149,
    TQ_TAG_KIND = 150, // a decimal kind: an entry's, a saved state's presence, typing (112 or 113)
    TQ_TAG_STATUS = 151,
    TQ_TAG_STATUS_TEXT = 152, // a presence's status text
    TQ_TAG_DN = 153,
    TQ_TAG_NAME = 154, // an item's or a saved state's name; a room's old name in event 130
    TQ_TAG_UID = 155,  // a user id as given (lookups, searches, the archive's "uid"); "getlocation": a DN
    TQ_TAG_TEXT = 156, // a message, an invitation's text, an automatic reply, a details status text
    TQ_TAG_FIRST_NAME = 116,
    TQ_TAG_LAST_NAME = 117,
    TQ_TAG_FULL_NAME = 118,
    TQ_TAG_ATTRIBUTES = 137, // a user's custom attributes: a list of 6024 records
    TQ_TAG_DOMAIN = 162,
    TQ_TAG_AUTH_ID = 199,
    TQ_TAG_USER_ID = 264,
    TQ_TAG_LOCATION = 212,
    TQ_TAG_LOCATION_VALUE = 213,
    TQ_TAG_CAPABILITIES = 214,
    TQ_TAG_TITLE = 231,
    // A name and value record (client settings, attributes of a user or of
    // a message) and its two parts.
    TQ_TAG_PAIR = 6024,
    TQ_TAG_PAIR_NAME = 6022,
    TQ_TAG_PAIR_VALUE = 6023,

    // ---- login, session and devices
    TQ_TAG_PROTOCOL_VERSION = 195,
    TQ_TAG_PROTOCOL_REVISION = 196,
    TQ_TAG_USER_AGENT = 201,
    TQ_TAG_DEVICE_NAME = 216,
    // Protected credentials: "id:dn:password" at login and in the archive's
    // search, the own DN when the password changes.
    TQ_TAG_CREDENTIALS = 218,
    TQ_TAG_OLD_PASSWORD = 219, // the password change
    TQ_TAG_NEW_PASSWORD = 220,
    TQ_TAG_DEVICES = 251,
    TQ_TAG_DEVICE_ADDRESS = 253,
    TQ_TAG_DEVICE_TYPE = 254,
    TQ_TAG_DEVICE_LOGIN_TIME = 255,
    TQ_TAG_DEVICE_IS_ME = 256,
    TQ_TAG_CLIENT_ID = 377,
    TQ_TAG_TOKEN = 380,
    TQ_TAG_AUTH_SERVICE = 381,
    TQ_TAG_SIGNED_ID = 382,

    // ---- directory search
    TQ_TAG_SEARCH_DEPARTMENT = 114,
    TQ_TAG_SEARCH_TITLE = 121,
    TQ_TAG_SEARCH_GROUP = 129,

    // ---- conferences, messages and notifications
    TQ_TAG_CONF = 128,
    TQ_TAG_MESSAGE = 130,
    TQ_TAG_PLAIN_TEXT = 157, // a message's alternate text, a notification's text
    TQ_TAG_TEXT_TYPE = 158,
    TQ_TAG_DESCRIPTION = 161,
    TQ_TAG_PARTICIPANTS = 170,
    TQ_TAG_INVITEES = 171,
    TQ_TAG_CONF_FLAGS = 191,
    TQ_TAG_RIGHTS = 203, // a participant's rights in a conference or a room
    TQ_TAG_TOPIC = 204,
    TQ_TAG_PARTICIPANT = 210,
    TQ_TAG_NOTIFY_TYPE = 233,
    TQ_TAG_MESSAGE_ATTRIBUTES = 234, // a list of 6024 records
    TQ_TAG_CONFERENCES = 246,
    TQ_TAG_ON_BEHALF = 252,

    // ---- files
    TQ_TAG_FILE_INFO = 131,
    TQ_TAG_FILE_HASH = 348,
    TQ_TAG_FILE_SIZE = 349,
    TQ_TAG_FILE_NAME = 350,
    TQ_TAG_FILE_ID = 351,
    TQ_TAG_FILE_ID_OFFERED = 353,
    TQ_TAG_FILE_TOKEN = 356,
    TQ_TAG_FILE_BASE_URL = 358,

    // ---- chat rooms: a room's properties and its requests
    TQ_TAG_CHAT_DESCRIPTION = 23,
    TQ_TAG_CHAT_MAX_PARTICIPANTS = 49,
    TQ_TAG_CHAT_PUBLISHED = 85, // in a room; in the stored list 85 is TQ_TAG_MAY_SEARCH
    TQ_TAG_CHAT_NAME = 105,
    TQ_TAG_CHAT_DISCLAIMER = 107,
    TQ_TAG_CHAT_OWNER = 108,
    TQ_TAG_CHAT_CREATOR = 110,
    TQ_TAG_CHAT_CREATOR_NAME = 111,
    TQ_TAG_CHAT_CREATED = 112,
    TQ_TAG_CHAT_ROOM = 143,
    TQ_TAG_CHAT_ACCESS = 144,
    TQ_TAG_CHAT_ACCESS_ENTRY = 145,
    TQ_TAG_CHAT_PASSWORD_REQUIRED = 205,
    TQ_TAG_CHAT_OWN_RIGHTS = 206,
    TQ_TAG_CHAT_PARTICIPANTS = 208, // the number of people in a room
    TQ_TAG_CHAT_OLD_PASSWORD = 218, // a room's password change
    TQ_TAG_CHAT_NEW_PASSWORD = 219,
    TQ_TAG_WANTED = 173,
    TQ_TAG_HAVE_TABLE = 207,
    TQ_TAG_COUNTS_ONLY = 209,

    // ---- searches of rooms and of the archive
    TQ_TAG_SEARCH_STATE = 179,
    TQ_TAG_LAST_WANTED = 182,
    TQ_TAG_FIRST_HIT = 183,
    TQ_TAG_LAST_HIT = 184,
    TQ_TAG_AVAILABLE = 185,
    TQ_TAG_SEARCH_ID = 186,
    TQ_TAG_RESULTS_XML = 187,
    TQ_TAG_SEARCH_KIND = 190,

    // ---- the archive: search ranges and the records its XML reader makes
    TQ_TAG_ARC_START = 165,
    TQ_TAG_ARC_END = 166,
    TQ_TAG_ARC_USERS = 141,   // an event's users (types 1 and 2); elsewhere 141 is TQ_TAG_PRESENCE
    TQ_TAG_ARC_EVENT = 172,
    TQ_TAG_ARC_EVENT_TIME = 174,
    TQ_TAG_ARC_EVENT_TYPE = 175,
    TQ_TAG_ARC_HIT = 188,     // a found session's reference, also sent to fetch it
    TQ_TAG_ARC_SESSION = 189, // a session's XML
    TQ_TAG_ARC_TARGETS = 192, // targets of an invitation (type 4)

    // ---- server events
    TQ_TAG_EVENT_NEW_NAME = 6008,
    TQ_TAG_EVENT_FLAGS = 6009,
    TQ_TAG_EVENT_RIGHTS = 6010,
    TQ_TAG_EVENT_CODE = 6012,
    TQ_TAG_EVENT_REASON = 6013,
    TQ_TAG_EVENT_STATUS = 6014,
    TQ_TAG_EVENT_LIST = 6015,
    TQ_TAG_EVENT_GUID = 6017,
    TQ_TAG_EVENT_TEXT = 6018,
    TQ_TAG_EVENT_NEW_OWNER = 6020,
    TQ_TAG_EVENT_SOURCE = 6021,
    TQ_TAG_EVENT_NOTIFICATION = 6025,
    TQ_TAG_EVENT_SETTINGS_FLAGS = 6027,

    // ---- the engine's own lists, never sent
    TQ_TAG_PENDING_REPLY = 134, // a reply filed for its waiter
    TQ_TAG_REG_FOLDERS = 135,   // the user's folder objects
    TQ_TAG_REG_CONTACTS = 136,  // the user's contact objects
    TQ_TAG_ARRAY_HANDLE = 6001, // a contact array's contacts
    // A handle in one of the engine's tables: conferences, the folder and
    // contact registry, a conference's participants, a room search's rooms.
    TQ_TAG_TABLE_HANDLE = 6002,
    TQ_TAG_HISTORY_FILE = 6005,
    // A handle in one of the engine's lists: contacts waiting for an
    // invitation, the contact-list membership, privacy contacts, a history
    // record's recipients.
    TQ_TAG_LIST_HANDLE = 6006,
};

#endif
