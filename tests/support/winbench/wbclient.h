// The bench's side of the client: the client's windows built in-process
// against a resource library (the language library, loaded as data), and
// replacements for the client's seams (clientseams.h) that record what the
// client asked for and answer it, so that tests never play sounds, launch
// programs, block in file dialogs or wait for timers and the clock.
#ifndef WBCLIENT_H
#define WBCLIENT_H

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace wb {

// Loads a library from the test program's folder as data and makes it the
// window layer's resource module; null when it does not load.
HMODULE UseResourceLibrary(const wchar_t *fileName);
// The same for a copy of the library in which these strings take the place
// of its own (an empty text removes one): for texts a test chooses at run
// time, such as the face name of a font this system has.
HMODULE UseResourceLibrary(const wchar_t *fileName, const std::map<UINT, std::wstring> &strings);
// Frees it (deleting a copy) and puts the program's own module back.
void DropResourceLibrary();

// Puts the replacements into the client's seams and clears every record;
// RestoreClientSeams puts the system's functions back.
void InstallClientSeams();
void RestoreClientSeams();

// ---- timers and the clock ----
// The clock starts at 2024-03-13 12:00:00 UTC with a tick count of
// 1,000,000 ms and local time equal to UTC; it moves only when told.
void SetClock(const SYSTEMTIME &utc);
void SetLocalBias(int minutes); // local time = UTC + minutes
DWORD Tick();
struct TimerRecord {
    HWND hwnd;
    UINT_PTR id;
    UINT ms;
    TIMERPROC proc;
    DWORD due; // tick of the next firing
};
// The timers set and not killed.
const std::vector<TimerRecord> &Timers();
bool HasTimer(HWND hwnd, UINT_PTR id);
// Delivers one timer now (WM_TIMER, or its procedure); false when not set.
bool FireTimer(HWND hwnd, UINT_PTR id);
// Moves the clock forward, delivering every timer that falls due on the
// way, in order, each as often as it falls due.
void AdvanceClock(DWORD ms);

// ---- last input and random numbers ----
void SetLastInputTick(DWORD tick);
// The values random() hands out in turn (repeating); 0 when none are set.
void SetRandomValues(const std::vector<int> &values);

// ---- sounds and the shell ----
struct SoundRecord {
    std::wstring sound; // empty for a beep
    DWORD flags;        // PlaySound flags, or the beep's type
    bool beep;
};
// The sounds and beeps so far, once the client's sound player has played
// what it was given.
const std::vector<SoundRecord> &Sounds();
// Whether sounds play (the default) or PlaySound fails.
void SetSoundPlays(bool plays);
struct ShellRecord {
    std::wstring verb, file, parameters, directory; // empty for none
    int show;
    HWND owner;
    ULONG mask; // SHELLEXECUTEINFO's fMask; 0 for ShellExecute
};
const std::vector<ShellRecord> &ShellLaunches();
// Whether launches succeed (the default) or fail with ERROR_FILE_NOT_FOUND.
void SetShellSucceeds(bool succeeds);

// ---- popup menus ----
// Each popup menu the client tracked: the owner is first sent
// WM_INITMENUPOPUP, as the system does, then the menu is recorded with its
// items' command ids and states (MFS_ flags) and its texts join MenusSeen;
// the answer of SetMenuAnswer is chosen. Without TPM_RETURNCMD the choice
// is posted to the owner as WM_COMMAND.
struct PopupRecord {
    UINT flags;
    int x, y;
    HWND owner;
    std::vector<UINT> ids;
    std::vector<UINT> states;
};
const std::vector<PopupRecord> &PopupMenus();

// ---- file and folder dialogs ----
struct FileDialogRecord {
    bool save;
    bool folder;
    std::wstring title;
    std::wstring filter; // the filter pairs joined by '|'
    std::wstring initialFile;
    DWORD flags;
    HWND owner;
    std::wstring defaultExtension;
    DWORD maxFile; // room for the answer, in characters
};
const std::vector<FileDialogRecord> &FileDialogs();
// The path the next file or folder dialog answers with; an empty path
// cancels. Answers are used in order; without one the dialog is cancelled.
void AnswerFileDialog(const std::wstring &path);

// ---- printing ----
// Each print dialog the client ran, with its flags and owner. A dialog
// told to confirm hands over a device context that records into an
// enhanced metafile, with the screen's size and resolution; when the client
// deletes that context the metafile is kept for the test. Without an
// answer the dialog is cancelled.
struct PrintDialogRecord {
    DWORD flags;
    HWND owner;
};
const std::vector<PrintDialogRecord> &PrintDialogs();
void AnswerPrintDialog(bool confirm);
// The metafiles of the confirmed prints, oldest first; they live until the
// seams are installed again or restored.
const std::vector<HENHMETAFILE> &PrintedMetafiles();
// The texts a metafile draws, in drawing order, with their reference points.
struct MetafileText {
    int x, y;
    std::wstring text;
};
std::vector<MetafileText> MetafileTexts(HENHMETAFILE emf);

} // namespace wb

#endif
