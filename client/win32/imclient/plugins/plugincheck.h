// Checks of what plug-in descriptions bring in from outside: library and
// picture paths stay inside the plug-ins folder, a tab's class identifier
// is a GUID before it goes into a page, and only web and mail addresses
// reach the shell.
#ifndef PLUGINCHECK_H
#define PLUGINCHECK_H

#include <string>

// A library or picture path of a description resolved against the
// plug-ins folder (which ends with a backslash). Only a relative path
// below the folder is taken: no drive, no UNC or rooted path, no "." or
// ".." component, no ":" (alternate streams); "/" counts as a separator.
// The whole path holds at most 259 characters. False when refused.
bool ResolvePluginPath(const std::wstring &folder, const std::wstring &value, std::wstring &path);
// A picture: a path, or "library|number" (the library resolved as a path,
// the number decimal). Empty stays empty.
bool ResolvePluginImage(const std::wstring &folder, const std::wstring &value, std::wstring &image);
// A class identifier with or without braces, as CLSIDFromString reads it;
// its canonical form without braces goes to `clean`.
bool CheckPluginClassId(const std::wstring &value, std::wstring &clean);
// An http, https or mailto address (the scheme's letter case does not
// matter) with something after the scheme.
bool IsShellSafeLink(const wchar_t *url);

#endif
