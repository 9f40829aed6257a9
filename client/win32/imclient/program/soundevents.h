// The client's sound events in the system's sound scheme: under
// "AppEvents\Schemes\Apps\Tarnwick Quillet" of HKEY_CURRENT_USER each event
// has a key whose default value is its label, and below it ".current", whose
// default value is the wave file to play; "AppEvents\EventLabels" holds the
// labels again. The settings store reads and writes ".current" while the
// client runs; the registration run creates the keys.
#ifndef SOUNDEVENTS_H
#define SOUNDEVENTS_H

#include <windows.h>
#include <comdef.h>

struct SoundEvent {
    const wchar_t *name;        // "TQ_MessageIn"
    UINT label;                 // string id of the label
    const wchar_t *playFlag;    // the server-kept setting that switches it
    const wchar_t *defaultFile; // the wave file beside the program
    bool registeredWithFile;    // registration names the file; else an empty path (plays nothing)
};

// The seven events, in the order of registration.
extern const SoundEvent kSoundEvents[7];

// The application key below HKEY_CURRENT_USER.
extern const wchar_t kSoundAppKey[];     // "AppEvents\Schemes\Apps\Tarnwick Quillet"
extern const wchar_t kSoundAppsKey[];    // "AppEvents\Schemes\Apps"
extern const wchar_t kSoundAppName[];    // "Tarnwick Quillet"
extern const wchar_t kEventLabelsKey[];  // "AppEvents\EventLabels"

// The event's default wave file: the program's folder and its file name.
_bstr_t DefaultEventSound(const SoundEvent &event);

// Creates (or opens) the event's key below `appKey` with its label and, when
// there is no ".current" yet, ".current" naming `initialWave` (null or empty:
// an empty path). An existing ".current" is the user's choice and stays.
void RegisterSoundEvent(HKEY appKey, const wchar_t *event, UINT label, const wchar_t *initialWave);
// Creates (or opens) the event's key below `labelsKey` with its label.
void RegisterEventLabel(HKEY labelsKey, const wchar_t *event, UINT label);

#endif
