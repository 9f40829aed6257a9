// Reading one plug-in description (".plx") from its parsed document into
// records, with the checks of what it brings in (plugincheck.h). Written
// over XmlNodeView and plain strings, with no Windows names, so that it
// also builds natively for fuzzing; pluginload.cpp turns the records into
// the client's CPlugin list.
#ifndef PLUGINREAD_H
#define PLUGINREAD_H

#include <string>
#include <vector>

#include "util/xmlview.h"

// One action, tab or listener of a description, as read (the fields of
// CPlugin, plugin.h, that a description sets).
struct PluginRecord {
    enum Kind { kAction = 0, kTab = 1, kListener = 2 };

    int kind = kAction;
    std::wstring name, creator, version, file, text, url, library, initFunction, unloadFunction, guid;
    int inMainWindow = 1;
    int inConversation = 0;
    int inMenus = 1;
    int inPanes = 0;
    int contactContext = 0;
    int folderContext = 0;
    std::wstring image, actionFunction, validateFunction;
};

// Why a description is refused whole.
enum PluginRefusal {
    kPluginAccepted = 0,
    kPluginOutsideFolder, // a library or picture outside the plug-ins folder
    kPluginBadClassId,    // a tab's class identifier is no GUID
    kPluginBadLink,       // an action's address is not a web or mail address
};

// The interface's language, for the display texts.
struct PluginLanguage {
    const wchar_t *code;   // two characters
    const wchar_t *region; // two characters, or empty
};

// Reads the "plugin" elements of the "Quillet" elements at the top of
// `document`: per plug-in its name, creator and version (anywhere among its
// children), then its actions, tabs and listeners in document order, for
// the description `fileName` in the plug-ins folder `folder` (ending with
// a backslash). Answers the first reason for refusing it; the records are
// then not to be used.
PluginRefusal ReadPluginDescription(const XmlNodeView &document, const std::wstring &folder,
                                    const std::wstring &fileName, const PluginLanguage &language,
                                    std::vector<PluginRecord> &records);

// Whether the display text `chosen` so far gives way to a "text" element's
// value of the given "language" (PluginTextReplaces), and then takes it.
void PickPluginText(std::wstring &chosen, const wchar_t *language, const std::wstring &value,
                    const PluginLanguage &own);

#endif
