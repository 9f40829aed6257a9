// The user picker as the archive search dialog runs it to add participants.
// The picker (the two-page user search wizard with its shared state) is
// not part of the archive room: whoever provides it fills these entries at
// start-up. An entry left empty does nothing and answers as a picker the
// user cancelled.
#ifndef ARCPICKER_H
#define ARCPICKER_H

#include <windows.h>
#include <comdef.h>

struct ArchiveUserPicker {
    // Forgets the wizard's user search before a run.
    void (*reset)();
    // Runs the wizard modal over `owner`; true when the user finished it.
    bool (*collect)(HWND owner);
    // How many users were chosen (0 when a user id was typed instead).
    int (*count)();
    // The first name, last name, user id and DN of chosen user `index`;
    // false when there is none.
    bool (*fields)(int index, _bstr_t &first, _bstr_t &last, _bstr_t &userId, _bstr_t &dn);
    // Looks the typed user id up through the provider: false, after the
    // provider's error was shown, when there is no such user.
    bool (*lookup)(_bstr_t &first, _bstr_t &last, _bstr_t &userId, _bstr_t &dn);
    // Empties the chosen users and lets the user search go.
    void (*end)();
};

// The participant wizard's user search (wizard/partwizard.cpp); tests may
// put their own in its place.
extern ArchiveUserPicker g_archiveUserPicker;

#endif
