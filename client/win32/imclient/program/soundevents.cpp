// The client's sound events (see soundevents.h).
#include "soundevents.h"

#include "util/clutilfiles.h"
#include "core/tqclres.h"
#include "util/tqregistry.h"
#include "core/tqrestext.h"

// Holds the table of sound events and writes single events into the registry. The registration run
// walks the table: RegisterSoundEvent gets the application key and a wave path, which
// DefaultEventSound builds for rows with registeredWithFile set, and RegisterEventLabel gets the
// labels key. Both create the event's key below the open key they are given and return silently
// when that fails.
const SoundEvent kSoundEvents[7] = {
    {L"TQ_ContactOnline", IDS_SOUND_CONTACT_ONLINE, L"PlayPresenceOpenSound", L"useron.wav", false},
    {L"TQ_ContactOffline", IDS_SOUND_CONTACT_OFFLINE, L"PlayPresenceCloseSound", L"useroff.wav", false},
    {L"TQ_FirstMessageIn", IDS_SOUND_FIRST_MESSAGE, L"PlayFirstMessageInSound", L"invite.wav", true},
    {L"TQ_MessageIn", IDS_SOUND_MESSAGE_IN, L"PlayMessageInSound", L"imrcv.wav", true},
    {L"TQ_MessageOut", IDS_SOUND_MESSAGE_OUT, L"PlayMessageOutSound", L"imsend.wav", true},
    {L"TQ_BroadcastIn", IDS_SOUND_BROADCAST_IN, L"PlayBroadcastInSound", L"bcast.wav", true},
    {L"TQ_SysBroadcastIn", IDS_SOUND_SYSBROADCAST_IN, L"PlaySysBroadcastInSound", L"sysbcast.wav", true},
};

const wchar_t kSoundAppsKey[] = L"AppEvents\\Schemes\\Apps";
const wchar_t kSoundAppName[] = L"Tarnwick Quillet";
// Must stay the two texts above joined: registration creates the key from those parts, and
// unregistration deletes it by this path.
const wchar_t kSoundAppKey[] = L"AppEvents\\Schemes\\Apps\\Tarnwick Quillet";
const wchar_t kEventLabelsKey[] = L"AppEvents\\EventLabels";

namespace {

void SetDefaultText(CRegistry &key, const wchar_t *text)
{
    // An empty _bstr_t converts to a null pointer, which wcslen cannot take.
    if (!text)
        text = L"";
    // The size is in bytes and counts the null: "abc" is stored as 8 bytes.
    key.SetValue(nullptr, REG_SZ, reinterpret_cast<const BYTE *>(text),
                 (DWORD)((wcslen(text) + 1) * sizeof(wchar_t)));
}

} // namespace

_bstr_t DefaultEventSound(const SoundEvent &event)
{
    _bstr_t path;
    MakeProgramFilePath(event.defaultFile, path);
    return path;
}

void RegisterSoundEvent(HKEY appKey, const wchar_t *event, UINT label, const wchar_t *initialWave)
{
    CRegistry key;
    if (!key.CreateKey(appKey, event))
        return;
    // Written before the check for ".current", so registering again renews the label even where
    // the user's sound is kept.
    SetDefaultText(key, LoadResString(label));
    CRegistry currentKey;
    if (currentKey.Open(key.GetKey(), L".current"))
        return;
    if (currentKey.CreateKey(key.GetKey(), L".current"))
        SetDefaultText(currentKey, initialWave ? initialWave : L"");
}

void RegisterEventLabel(HKEY labelsKey, const wchar_t *event, UINT label)
{
    CRegistry key;
    if (key.CreateKey(labelsKey, event))
        SetDefaultText(key, LoadResString(label));
}
