// Checks of what plug-in descriptions bring in from outside: library and
// picture paths stay inside the plug-ins folder, a tab's class identifier
// is a GUID before it goes into a page, and only web and mail addresses
// reach the shell; and how an action's attributes and a text's language
// are read. Plain text handling with no Windows calls, so that it also
// builds natively for fuzzing.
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
// A class identifier with or without braces, as CLSIDFromString reads it
// (hexadecimal digits 8-4-4-4-12); its canonical form without braces (upper
// case, as StringFromGUID2 writes it) goes to `clean`.
bool CheckPluginClassId(const std::wstring &value, std::wstring &clean);
// An http, https or mailto address (the scheme's letter case does not
// matter) with something after the scheme.
bool IsShellSafeLink(const wchar_t *url);

// Where an action shows, from the attributes of its element (absent ones
// empty): "context" "contact" or "folder" puts it into that context menu;
// "main" (unless "false") in the main window, "conversation" ("true") in
// conversation windows, "pane" ("true") in the action pane; "menu" in the
// menus unless "false", and when absent only outside a context. Words are
// compared without regard to case.
struct PluginActionPlace {
    int contactContext, folderContext, inMainWindow, inConversation, inMenus, inPanes;
};
PluginActionPlace ReadPluginActionPlace(const wchar_t *context, const wchar_t *main, const wchar_t *conversation,
                                        const wchar_t *menu, const wchar_t *pane);

// Whether a "text" element's value replaces the display text chosen so far
// (`chosen` says whether there is one): a value whose "language" is the
// interface's language code (two characters) or its language and region
// (four) does; a value without a language only while nothing is chosen.
// Other languages never.
bool PluginTextReplaces(bool chosen, const wchar_t *language, const wchar_t *ownLanguage, const wchar_t *ownRegion);

#endif
