// Plug-ins: XML descriptions (".plx") in the "plugins" folder beside the
// program, each contributing actions (menu items and pane buttons that open
// an address or call a function of a plug-in library), tabs (browser panes
// the main window shows in place of the contact list) and listeners
// (libraries loaded and initialised at start, unloaded at exit).
//
// LoadPlugins reads every description once, after the main window and the
// controller exist and before the message loop; the records stay in one
// process-wide list, in load order, until UnloadPlugins after the loop.
//
// Descriptions are outside input. A description is refused whole (with a
// message naming it, and nothing of it loaded) when a library or picture
// lies outside the plug-ins folder, a tab's class identifier is no GUID,
// or an action's address is not a web or mail address.
#ifndef PLUGIN_H
#define PLUGIN_H

#include <windows.h>
#include <comdef.h>

#include <string>

class CBrowserCtl;

struct CPlugin {
    enum Kind { kAction = 0, kTab = 1, kListener = 2 };

    CPlugin *next = nullptr;
    int kind = kAction;
    _bstr_t name;
    _bstr_t creator;
    _bstr_t version;
    _bstr_t file;    // the description's file name
    _bstr_t text;    // display text (the tab's tip)
    _bstr_t url;
    _bstr_t library; // full path inside the plug-ins folder
    _bstr_t initFunction;
    _bstr_t unloadFunction;
    _bstr_t guid;    // tabs: a checked class identifier, without braces
    HMODULE module = nullptr;
    CBrowserCtl *pane = nullptr; // tabs; owned
    int paneFilled = 0;
    int inMainWindow = 1;
    int inConversation = 0;
    int inMenus = 1;
    int inPanes = 0;
    int contactContext = 0;
    int folderContext = 0;
    _bstr_t image;   // a bitmap file or "library|number", inside the folder
    _bstr_t actionFunction;
    _bstr_t validateFunction;
};

// The first record of the list; null while it is empty.
CPlugin *FirstPlugin();
bool HasPlugins();

// Reads every description of the plug-ins folder beside the program; tab
// panes are made in the main window.
void LoadPlugins(HWND mainWindow);
// The same for a folder (ending with a backslash) and the window that
// becomes the tab panes' parent.
void LoadPluginsIn(const std::wstring &folder, HWND paneParent);
// Unloads each record's library (its unload function first), deletes the
// tab panes and frees the list.
void UnloadPlugins();
// The plug-ins folder: the program's folder and "plugins\".
std::wstring PluginFolder();

// Loads the record's library and calls its init function.
void LoadPluginLibrary(CPlugin *plugin);
// Calls a function of the record's loaded library by name, when both exist.
void CallPluginFunction(CPlugin *plugin, const _bstr_t &function);
// The validate function's answer; 1 without one, without a library or when
// it is not found.
int CallPluginValidate(CPlugin *plugin);
// The unload function, then the library goes.
void UnloadPluginLibrary(CPlugin *plugin);

#endif
