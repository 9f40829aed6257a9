// Message boxes and the provider's error messages (see tqmsgbox.h).
#include "tqmsgbox.h"

#include <comdef.h>

#include "tqclres.h"
#include "tqcontract.h"
#include "tqlanglib.h"
#include "tqrestext.h"

// Shows the client's boxes through shared helpers: BoxOwner picks the window, ReadingOrder adds
// the right-to-left flag and LoadAppTitle supplies the caption. Resource ids are turned into text
// first and then take the same path as plain text. Provider errors are looked up in a table from
// code to string and icon, with a generic text for codes that have no row. The links start out
// null and are tested before each call, so plain boxes also work before anything has filled them
// in.
MessageBoxLinks g_messageBoxLinks;

static HWND BoxOwner(void)
{
    // GetActiveWindow sees only windows of the calling thread, so a thread without one falls back
    // to the main window, or to no owner when that link is empty.
    HWND owner = GetActiveWindow();
    if (!owner && g_messageBoxLinks.mainHwnd) owner = g_messageBoxLinks.mainHwnd();
    return owner;
}

static UINT ReadingOrder(UINT flags)
{
    // Added here, so callers need not think about the interface's direction.
    return g_rightToLeft ? flags | MB_RTLREADING : flags;
}

int ShowMessageBox(const wchar_t *text, UINT flags)
{
    _bstr_t caption = LoadAppTitle();
    HWND owner = BoxOwner();
    // This has to happen before the box opens, because MessageBoxW returns only once the box is
    // closed.
    if (owner) SetForegroundWindow(owner);
    return MessageBoxW(owner, text, caption, ReadingOrder(flags));
}

int ShowResMessageBox(UINT id, UINT flags)
{
    // The temporary _bstr_t lives until the whole expression ends, so its text stays valid while
    // the box is open.
    return ShowMessageBox(LoadResString(id), flags);
}

int ShowMessage(const wchar_t *text)
{
    return ShowMessageBox(text, 0);
}

int ShowResMessage(UINT id)
{
    return ShowResMessageBox(id, 0);
}

int AskYesNo(const wchar_t *text, bool defaultNo)
{
    _bstr_t caption = LoadAppTitle();
    // Calls MessageBoxW directly, because ShowMessageBox would bring the owner to the front.
    // Without defaultNo the first button, Yes, is the default.
    return MessageBoxW(BoxOwner(), text, caption,
                       ReadingOrder(MB_YESNO | MB_ICONQUESTION | (defaultNo ? MB_DEFBUTTON2 : 0)));
}

int AskYesNoRes(UINT id)
{
    return AskYesNo(LoadResString(id));
}

// One table row: a provider code, its string and an icon flag. The icon is passed on as the box's
// entire flags, so these boxes have just an OK button.
struct ErrorMessage {
    int code;
    UINT string;
    UINT icon;
};

// Searched from the top, so the first row for a code wins. Rows may share a string, as TQErrTCPIP
// and TQErrServerResponse do. A code without a row gets the generic text.
static const ErrorMessage kErrorMessages[] = {
    {TQErrRights, IDS_ERR_RIGHTS, MB_ICONERROR},
    {TQErrPasswordInvalid, IDS_ERR_PASSWORD_INVALID, MB_ICONWARNING},
    {TQErrUserNotFound, IDS_ERR_USER_NOT_FOUND, MB_ICONWARNING},
    {TQErrUserDisabled, IDS_ERR_USER_DISABLED, MB_ICONWARNING},
    {TQErrServerResponse, IDS_ERR_SERVER_RESPONSE, MB_ICONWARNING},
    {TQErrAdminLocked, IDS_NO_BROADCAST_RIGHT, MB_ICONWARNING},
    {TQErrDuplicateStatus, IDS_ERR_DUPLICATE_STATUS, MB_ICONWARNING},
    {TQErrDuplicateParticipant, IDS_ERR_DUPLICATE_PARTICIPANT, MB_ICONWARNING},
    {TQErrDuplicateContact, IDS_ERR_DUPLICATE_CONTACT, MB_ICONWARNING},
    {TQErrDuplicateFolder, IDS_ERR_DUPLICATE_FOLDER, MB_ICONWARNING},
    {TQErrCantAddSelf, IDS_ERR_CANT_ADD_SELF, MB_ICONWARNING},
    {TQErrTooManyContacts, IDS_ERR_TOO_MANY_CONTACTS, MB_ICONWARNING},
    {TQErrServerBusy, IDS_ERR_SERVER_BUSY, MB_ICONWARNING},
    {TQErrTCPIP, IDS_ERR_SERVER_RESPONSE, MB_ICONWARNING},
    {TQErrFileTooBig, IDS_ERR_FILE_TOO_BIG, MB_ICONWARNING},
    {TQErrConferenceNotFound, IDS_ERR_CONFERENCE_NOT_FOUND, MB_ICONWARNING},
    {TQErrTooManyFolders, IDS_ERR_TOO_MANY_CONTACTS, MB_ICONWARNING},
    {TQErrDataOverflow, IDS_ERR_DATA_OVERFLOW, MB_ICONWARNING},
    {TQErrInvalidHost, IDS_ERR_INVALID_HOST, MB_ICONWARNING},
    {TQErrDirectoryFailure, IDS_ERR_DIRECTORY_FAILURE, MB_ICONWARNING},
    {TQErrSearchNotFound, IDS_ERR_SEARCH_NOT_FOUND, MB_ICONWARNING},
    {TQErrObjectNotFound, IDS_ERR_OBJECT_NOT_FOUND, MB_ICONWARNING},
    {TQErrDirectoryUpdate, IDS_ERR_DIRECTORY_UPDATE, MB_ICONWARNING},
    {TQErrEmptyMessage, IDS_ERR_EMPTY_MESSAGE, MB_ICONWARNING},
    {TQErrInvalidCredentials, IDS_ERR_INVALID_CREDENTIALS, MB_ICONWARNING},
    {TQErrDirectoryMemory, IDS_ERR_DIRECTORY_MEMORY, MB_ICONWARNING},
    {TQErrPasswordExpired, IDS_ERR_PASSWORD_EXPIRED, MB_ICONWARNING},
    {TQErrProtocol, IDS_ERR_PROTOCOL, MB_ICONWARNING},
    {TQUserBlocked, IDS_ERR_USER_BLOCKED, MB_ICONWARNING},
    {TQCredentialsMissing, IDS_ERR_CREDENTIALS_MISSING, MB_ICONWARNING},
    {TQSessionNotFound, IDS_ERR_SESSION_NOT_FOUND, MB_ICONWARNING},
    {TQArcSearchFailed, IDS_ERR_ARCHIVE_SEARCH, MB_ICONWARNING},
    {TQInvalidLogin, IDS_ERR_INVALID_LOGIN, MB_ICONWARNING},
    {TQNoMoreUsers, IDS_ERR_NO_MORE_USERS, MB_ICONWARNING},
    {TQSSLRequired, IDS_ERR_SSL_REQUIRED, MB_ICONWARNING},
    {TQChatNotFound, IDS_ERR_CHAT_NOT_FOUND, MB_ICONWARNING},
    {TQChatActive, IDS_ERR_CHAT_ACTIVE, MB_ICONWARNING},
    {TQInsufficientConferenceRights, IDS_ERR_CONFERENCE_RIGHTS, MB_ICONWARNING},
    {TQConferenceFull, IDS_ERR_CONFERENCE_FULL, MB_ICONWARNING},
    {TQErrConnectionRefused, IDS_ERR_CONNECTION_REFUSED, MB_ICONWARNING},
    {TQErrUnknownHost, IDS_ERR_UNKNOWN_HOST, MB_ICONWARNING},
    {TQErrHostNotReachable, IDS_ERR_HOST_NOT_REACHABLE, MB_ICONWARNING},
    {TQErrFeatureNotSupported, IDS_ERR_FEATURE_NOT_SUPPORTED, MB_ICONINFORMATION},
    {TQErrUntrustedLDAPServer, IDS_ERR_UNTRUSTED_LDAP, MB_ICONWARNING},
    {TQErrDatabaseFailure, IDS_ERR_DATABASE_FAILURE, MB_ICONWARNING},
    {TQErrDatabaseUpdate, IDS_ERR_DATABASE_UPDATE, MB_ICONWARNING},
    {TQErrDatabaseMemory, IDS_ERR_DATABASE_MEMORY, MB_ICONWARNING},
    {TQErrFileStatus, IDS_ERR_FILE_STATUS, MB_ICONWARNING},
    {TQErrFileHash, IDS_ERR_FILE_HASH, MB_ICONWARNING},
    {TQErrFileUpload, IDS_ERR_FILE_UPLOAD, MB_ICONWARNING},
    {TQErrFileDownload, IDS_ERR_FILE_DOWNLOAD, MB_ICONWARNING},
    {TQErrFileTransferUnderway, IDS_ERR_FILE_UNDERWAY, MB_ICONWARNING},
    {TQErrFileCancelled, IDS_ERR_FILE_CANCELLED, MB_ICONINFORMATION},
    {TQErrFileLinkInvalid, IDS_ERR_FILE_LINK_INVALID, MB_ICONWARNING},
    {TQErrFileRights, IDS_ERR_FILE_RIGHTS, MB_ICONWARNING},
    {TQErrMoreFactorsRequired, IDS_ERR_MORE_FACTORS, MB_ICONWARNING},
    {TQErrInsufficientEnrollment, IDS_ERR_INSUFFICIENT_ENROLLMENT, MB_ICONWARNING},
};

// Writes the outputs only when it answers true. On false they stay as they were, which for
// ShowProviderError means uninitialised, so they must not be read then.
static bool ProviderErrorMessage(int code, UINT *stringId, UINT *icon)
{
    for (const ErrorMessage &m : kErrorMessages) {
        if (m.code != code) continue;
        *stringId = m.string;
        *icon = m.icon;
        return true;
    }
    return false;
}

void ShowProviderError(int code)
{
    // Without a lastError link the code stays TQErrNone and the next line returns.
    if (code == TQErrNone) code = g_messageBoxLinks.lastError ? g_messageBoxLinks.lastError() : TQErrNone;
    // Tested after the substitution above, so a last error of either kind is silent too.
    if (code == TQErrNone || code == TQErrServerCertUntrusted) return;
    UINT id, icon;
    if (ProviderErrorMessage(code, &id, &icon)) {
        ShowResMessageBox(id, icon);
        return;
    }
    // Only codes without a row get this far, so an error from the table is shown even when there
    // is no provider to ask for a raw value.
    if (!g_messageBoxLinks.lastErrorValue) _com_issue_error(E_POINTER);
    long value = g_messageBoxLinks.lastErrorValue();
    _bstr_t format = LoadResString(IDS_ERR_GENERIC), title = LoadAppTitle();
    wchar_t text[260];
    // The letters "sd" describe the title and the value: a format like "%s: error %d" gets both,
    // while one with the placeholders swapped is shown unfilled. The casts make the arguments
    // match those letters, since a _bstr_t object cannot stand in for a text pointer among
    // variable arguments. The result is cut at 259 characters.
    FormatResText(text, 260, format, "sd", (const wchar_t *)title, (int)value);
    ShowMessageBox(text, MB_ICONINFORMATION);
}
