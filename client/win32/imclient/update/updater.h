// Starting the update program "tqau.exe", an outside program the client
// only starts: from the client's own folder, by its full path, with the
// server's address and port ("-ipa ADDRESS -ipp PORT"). The client waits
// for it, keeping its windows painted, and reads its exit code: 1 means it
// failed.
#ifndef UPDATER_H
#define UPDATER_H

#include <windows.h>

#include <string>

// Starts the updater and waits for it; false when it could not be started
// (string 580 with its path) or ended with exit code 1.
bool LaunchUpdater();
// LaunchUpdater, with string 306 when it answers false.
bool RunUpdaterOrWarn();

// Waits for the process under the wait cursor with the thread's windows
// disabled: keyboard and mouse input is dropped, every other message is
// served. False when a quit message came, which is posted again.
bool WaitForProcessPumping(HANDLE process);

// The full path of "tqau.exe" in the folder of the running program; empty
// when it would not fit.
std::wstring UpdaterPath();
// The updater's parameters for a server; empty when the address is not a
// host name or an IPv4 or IPv6 address.
std::wstring UpdaterParameters(const wchar_t *address, long port);
// A host name (letters, digits, hyphens and underscores in dot-separated
// labels of at most 63 characters, 253 in all) or an IPv4 or IPv6 address.
bool IsHostNameOrAddress(const wchar_t *text);
// One argument quoted as the system's command-line splitter
// (CommandLineToArgvW) reads it back.
std::wstring QuoteArgument(const std::wstring &argument);

#endif
