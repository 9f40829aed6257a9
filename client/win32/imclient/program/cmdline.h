// The client's command line: a registration job, a URL command to run or
// hand over, the main window's start options, the interface language (into
// g_languageCode and g_regionCode of tqlanglib.h) and one-shot sign-in
// values. Parsed once on the GUI thread, on the program's copy of the line.
//
// Switches begin with "/" and are matched as prefixes of the text after it,
// without regard to case, so "/Multiple" also sets multi and "/labels" lab.
// A command line that is a "tqim:" URL (a browser starts the client with the
// URL in double quotes) takes no switches: the URL comes from a web page and
// must not choose the server, the user or the password of the sign-in, nor
// any other start option, also where a "/" stands in it or a stray quote
// would end it early.
#ifndef CMDLINE_H
#define CMDLINE_H

#include <windows.h>

#include <string>

#include "signin/cmdsignin.h"
#include "util/tqstrutil.h"

// The start options; each 0 unless a switch sets it.
struct StartOptions {
    int registerServer;    // RegServer
    int unregisterServer;  // UnregServer
    int clean;             // Clean: remove the COM registration only
    int multi;             // Multi: a further instance may run
    int urlCommand;        // the line is a "tqim:" command (or an import)
    int background;        // Back: stay in the tray after the first sign-in
    int forceSignInDialog; // U-? and nore
    int lab;               // lab
    int embedding;         // started by COM for the automation server
    int noRemember;        // nore: no remembered or cached password
    int initialStatus;     // InitStatus: 1 offline, 16 away, 8 busy, else 0
    int debugTrace;        // Debug: the conversation-lookup trace
};

// The keep-alive interval the command line asks for, in minutes (0 to
// 63999); -1 when it asks for none.
extern int g_keepAliveOverride;

// Parses `line` (null for an empty command line) into `options` and the
// process-wide values above. Answers 0 when a registration switch was found
// (parsing stops there) and 1 otherwise. The import switch rewrites `line`
// into the command "tqim:import?filename=..." with the rest of the line.
// A password read from `line` is blanked in it.
int ParseCommandLine(std::wstring *line, StartOptions *options);

// 0 when `text` begins with `name` (without regard to case, over at most 78
// characters), -1 when `text` is shorter than `name`, else the comparison's
// result.
int MatchSwitch(const wchar_t *text, const wchar_t *name);
// The position just after the first character of `text` that is one of
// `delimiters`; null when there is none.
const wchar_t *FindSwitchStart(const wchar_t *text, const wchar_t *delimiters);
// The characters from `position` up to the next space, tab, "/" or the end;
// empty for a null position.
std::wstring ReadSwitchValue(const wchar_t *position);
// 1 when `text`, after one leading double quote, begins with "tqim:".
int IsUrlCommandArgument(const wchar_t *text);

// Blanks the value of every P- switch of a command line in place (the
// platform's own copy of the command line keeps it otherwise).
void HideCommandLinePassword(wchar_t *line);

#endif
