// One client per logon session: the first instance writes its process id
// into a named shared block; a later start finds that instance's main window
// and either hands it its URL command (through a second block and message
// WM_URL_FROM_INSTANCE) or brings it to the front, and ends.
//
// The command block is written only under a named mutex, so that two starts
// at once do not write into the same block, and only when an existing block
// of that name is large enough for the text. The receiving window reads it
// within the block's size and always ends the text there.
#ifndef SINGLEINST_H
#define SINGLEINST_H

#include <windows.h>

#include <string>

// Sent (wParam and lParam 0) to the running instance's main window: read the
// command block.
#define WM_URL_FROM_INSTANCE (WM_USER + 27)

// The names the instances meet by. Tests that start instances of their own
// pick names that no running client uses.
struct SingleInstanceNames {
    const wchar_t *instanceBlock;   // "OstrelQuilletMap", 20 bytes: the first instance's id
    const wchar_t *commandBlock;    // "URLCommandMap": one handed-over command
    const wchar_t *commandMutex;    // held by a sender from writing the block until it was read
    const wchar_t *mainWindowClass; // "TQMain"
};
extern SingleInstanceNames g_singleInstanceNames;

// Run at every start. 1 when this instance must end because the running
// one took over; 0 when it runs (it is the first, Multi is set, the block
// cannot be made, or no main window of the running instance was found).
// The instance block stays open until CloseSingleInstanceBlock.
int CheckSingleInstance(int multi, int urlCommand, int background, const wchar_t *commandLine);
// 1 when the running instance was reached (or `processId` is this process),
// 0 when no main window turned up within about a second.
int ActivateRunningInstance(DWORD processId, int urlCommand, int background, const wchar_t *commandLine);
// The main window of `processId`, else the last main window of any process,
// else null.
HWND FindMainWindowOfProcess(DWORD processId);
// Hands a command to the running instance's window (one pair of enclosing
// double quotes dropped). A command that cannot be written is dropped.
void SendUrlToRunningInstance(HWND window, const wchar_t *text);

// The receiving side, in the main window's WM_URL_FROM_INSTANCE handler:
// the handed-over text, read within the block's size. False when there is no
// block.
bool ReadHandedOverCommand(std::wstring *text);

// Unmaps and closes the instance block (at shut-down).
void CloseSingleInstanceBlock();

#endif
