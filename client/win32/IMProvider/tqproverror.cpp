// The engine result map and the process-wide last-error pair.
#include "tqproverror.h"

#include <atomic>
#include <cstdint>

namespace {

// Code in the low half, raw value in the high half: one atomic word.
std::atomic<uint64_t> g_lastError{0};

// The casts through uint32_t stop a negative value from spreading its sign into the other half:
// code 2 with raw -1 packs to 0xFFFFFFFF00000002.
uint64_t Pack(TQErrorCode code, long raw)
{
    return (uint64_t)(uint32_t)code | ((uint64_t)(uint32_t)raw << 32);
}

// Sets the code, and the raw value unless it is 0.
void Store(TQErrorCode code, long raw)
{
    // The new word can depend on the old one, so a plain store would not do. A failed exchange
    // reloads `old`, and the raw value to keep is worked out again from it. After 0xD104 has been
    // recorded, a 0 leaves TQErrNone with 0xD104 still behind it.
    uint64_t old = g_lastError.load();
    for (;;) {
        long keep = raw ? raw : (long)(int32_t)(uint32_t)(old >> 32);
        // The weak form may fail even when nothing has changed; the loop simply tries again.
        if (g_lastError.compare_exchange_weak(old, Pack(code, keep)))
            return;
    }
}

// One row of the table. Several engine codes may share one TQErrorCode (0xD102 and 0xD103 both
// give TQErrMemory), so the raw value is needed to tell them apart.
struct CodeMap {
    long engine;
    TQErrorCode code;
};

// The server and library codes 0xD101 to 0xD179 that have a code of their own.
const CodeMap kLibraryCodes[] = {
    {0xD101, TQErrParameter},
    {0xD102, TQErrMemory},
    {0xD103, TQErrMemory},
    {0xD104, TQErrFile},
    {0xD105, TQErrUserNotFound},
    {0xD106, TQErrRights},
    {0xD107, TQErrFile},
    {0xD109, TQErrConnection},
    {0xD10A, TQErrNotSupported},
    {0xD10B, TQInfoPasswordExpired},
    {0xD10C, TQErrPasswordInvalid},
    {0xD10D, TQErrUserNotFound},
    {0xD10E, TQErrAttrNotFound},
    {0xD110, TQErrUserDisabled},
    {0xD111, TQErrDirectoryFailure},
    {0xD118, TQErrAttrNotFound},
    {0xD119, TQErrInvalidHost},
    {0xD11C, TQErrAdminLocked},
    {0xD11E, TQErrDuplicateStatus},
    {0xD11F, TQErrDuplicateParticipant},
    {0xD121, TQErrSearchNotFound},
    {0xD123, TQErrServerBusy},
    {0xD124, TQErrObjectNotFound},
    {0xD125, TQErrDirectoryUpdate},
    {0xD126, TQErrDuplicateFolder},
    {0xD127, TQErrDuplicateContact},
    {0xD128, TQErrCantAddSelf},
    {0xD129, TQErrTooManyContacts},
    {0xD12A, TQErrFileTooBig},
    {0xD12B, TQErrConferenceNotFound},
    {0xD12C, TQErrTooManyFolders},
    {0xD12D, TQErrDataOverflow},
    {0xD12E, TQErrEmptyMessage},
    {0xD12F, TQErrInvalidCredentials},
    {0xD130, TQErrProtocol},
    {0xD134, TQConferenceFull},
    {0xD139, TQUserBlocked},
    {0xD13C, TQSessionNotFound},
    {0xD13D, TQErrDirectoryMemory},
    {0xD142, TQErrPasswordExpired},
    {0xD146, TQCredentialsMissing},
    {0xD147, TQSessionNotFound},
    {0xD148, TQArcSearchFailed},
    {0xD149, TQInvalidLogin},
    {0xD14A, TQNoMoreUsers},
    {0xD14B, TQUnsupportedClientVersion},
    {0xD151, TQDuplicateChat},
    {0xD152, TQChatNotFound},
    {0xD153, TQInvalidChatName},
    {0xD154, TQChatActive},
    {0xD155, TQInsufficientConferenceRights},
    {0xD15A, TQUpdateFailed},
    {0xD15C, TQErrFeatureNotSupported},
    {0xD15E, TQErrProtocol},
    {0xD164, TQErrServerCertUntrusted},
    {0xD168, TQErrUntrustedLDAPServer},
    {0xD169, TQErrDatabaseFailure},
    {0xD16A, TQErrDatabaseUpdate},
    {0xD16B, TQErrDatabaseMemory},
    {0xD16C, TQErrFileStatus},
    {0xD16D, TQErrFileHash},
    {0xD16E, TQErrFileUpload},
    {0xD16F, TQErrFileDownload},
    {0xD170, TQErrFileTransferUnderway},
    {0xD172, TQErrFileCancelled},
    {0xD173, TQErrFileLinkInvalid},
    {0xD174, TQErrFileRights},
    {0xD178, TQErrMoreFactorsRequired},
    {0xD179, TQErrInsufficientEnrollment},
};

} // namespace

// Tries zero, then the connection range, then the table. 0x8922 gives TQSSLRequired and 0x8930
// TQErrServerResponse, while 0xD108, which has no row, falls through to TQErrServerInternal.
TQErrorCode tqErrorFromEngine(long code)
{
    if (code == 0)
        return TQErrNone;
    // The connection range.
    if (code >= 0x8901 && code <= 0x89FF) {
        // Each case returns, so a code of this range never reaches the table.
        switch (code) {
        case 0x8922:
            return TQSSLRequired;
        case 0x8925:
            return TQErrConnectionRefused;
        case 0x8926:
            return TQErrUnknownHost;
        case 0x8927:
            return TQErrHostNotReachable;
        default:
            return TQErrServerResponse;
        }
    }
    for (const CodeMap &m : kLibraryCodes)
        if (m.engine == code)
            return m.code;
    return TQErrServerInternal;
}

void MapEngineError(long code)
{
    // The raw code is kept as well, so that one without a row can still be told from others
    // through tqErrorLastValue.
    Store(tqErrorFromEngine(code), code);
}

void SetProviderError(TQErrorCode code, long raw)
{
    // The code is stored as given, without the engine map.
    Store(code, raw);
}

TQErrorCode tqErrorLastCode()
{
    return (TQErrorCode)(int32_t)(uint32_t)g_lastError.load();
}

long tqErrorLastValue()
{
    // The cast through int32_t brings the sign back: a raw value stored as -1 is read as -1.
    return (long)(int32_t)(uint32_t)(g_lastError.load() >> 32);
}
