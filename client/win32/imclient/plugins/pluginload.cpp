// Reading the plug-in descriptions and keeping their records (see
// plugin.h).
#include "plugin.h"

#include <vector>

#include "core/tqclres.h"
#include "core/tqlanglib.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "plugins/browserctl.h"
#include "plugins/pluginread.h"
#include "util/xmldomview.h"
#include "util/xmlmgr.h"
#include "util/bstrtext.h"

namespace {

// Turns the .plx files of a folder into records on one singly linked list, held by its first and
// last pointers. Each file is parsed and checked into plain records first; only when the whole of
// it is accepted are they converted, appended and given their library and, for tabs, a browser
// pane. Unloading takes the list apart from the front. Nothing here locks, so loading, use and
// unloading belong on one thread.
CPlugin *g_first = nullptr;
CPlugin *g_last = nullptr;

// The document object of one description.
class CPluginXml : public CXmlMgr {
public:
    void FormatXml(const char *, std::string &) override {}
};

// A text of a record as the client holds it: empty ones as no text.
_bstr_t Held(const std::wstring &text) { return text.empty() ? _bstr_t() : _bstr_t(text.c_str()); }

// The client's record of one read from a description.
CPlugin *NewPlugin(const PluginRecord &read)
{
    // The link, module and pane keep their null defaults here; they are set only after the record
    // is complete.
    CPlugin *r = new CPlugin;
    r->kind = read.kind;
    r->name = Held(read.name);
    r->creator = Held(read.creator);
    r->version = Held(read.version);
    r->file = Held(read.file);
    r->text = Held(read.text);
    r->url = Held(read.url);
    r->library = Held(read.library);
    r->initFunction = Held(read.initFunction);
    r->unloadFunction = Held(read.unloadFunction);
    r->guid = Held(read.guid);
    r->inMainWindow = read.inMainWindow;
    r->inConversation = read.inConversation;
    r->inMenus = read.inMenus;
    r->inPanes = read.inPanes;
    r->contactContext = read.contactContext;
    r->folderContext = read.folderContext;
    r->image = Held(read.image);
    r->actionFunction = Held(read.actionFunction);
    r->validateFunction = Held(read.validateFunction);
    return r;
}

UINT RefusalText(PluginRefusal refused)
{
    switch (refused) {
    case kPluginOutsideFolder: return IDS_PLUGIN_OUTSIDE_FOLDER;
    case kPluginBadClassId: return IDS_PLUGIN_BAD_CLASS_ID;
    default: return IDS_PLUGIN_BAD_LINK;
    }
}

void Append(CPlugin *record)
{
    // The tail pointer keeps load order without a walk; it is null exactly while the list is
    // empty.
    if (g_last)
        g_last->next = record;
    else
        g_first = record;
    g_last = record;
}

void ShowFileMessage(UINT id, const wchar_t *path, const wchar_t *reason)
{
    _bstr_t format = LoadResString(id);
    wchar_t text[1024];
    FormatResText(text, 1024, Text(format), "ss", path, reason ? reason : L"");
    ShowMessageBox(text, MB_ICONEXCLAMATION);
}

void ShowParseError(IXMLDOMDocument *document, const wchar_t *path)
{
    // These values stand when there is no document or no error object, so the message still
    // appears and names the file.
    long code = 0, line = 0;
    _bstr_t reason;
    CComPtr<IXMLDOMParseError> error;
    if (document && SUCCEEDED(document->get_parseError(&error)) && error) {
        error->get_errorCode(&code);
        error->get_line(&line);
        error->get_reason(reason.GetAddress());
    }
    _bstr_t format = LoadResString(IDS_PLUGIN_BAD_FILE);
    wchar_t text[1024];
    // The letters must match the arguments after them in type and order: path, code, line, reason.
    FormatResText(text, 1024, Text(format), "sdds", path, (int)code, (int)line, Text(reason));
    ShowMessageBox(text, MB_ICONEXCLAMATION);
}

void LoadPluginFile(const std::wstring &folder, const wchar_t *fileName, HWND paneParent)
{
    CPluginXml xml;
    if (FAILED(xml.CreateDocument()))
        return;
    const std::wstring path = folder + fileName;
    switch (xml.ParseFile(path.c_str())) {
    case CXmlMgr::kXmlParsed:
        break;
    case CXmlMgr::kXmlRefused:
        ShowFileMessage(IDS_PLUGIN_REFUSED, path.c_str(), Text(LoadResString(IDS_PLUGIN_DECLARATION)));
        return;
    default:
        ShowParseError(xml.Document(), path.c_str());
        return;
    }
    std::vector<PluginRecord> records;
    const PluginLanguage language = {g_languageCode, g_regionCode};
    PluginRefusal refused =
        ReadPluginDescription(CXmlDomView(xml.Document()), folder, fileName, language, records);
    if (refused) {
        // Nothing of a refused description is loaded.
        ShowFileMessage(IDS_PLUGIN_REFUSED, path.c_str(), Text(LoadResString(RefusalText(refused))));
        return;
    }
    for (const PluginRecord &read : records) {
        CPlugin *record = NewPlugin(read);
        // The record joins the list before its library loads, so an init function already runs
        // with the record listed. A library that fails to load leaves the record in place with a
        // null module: its functions are then skipped and validation answers 1.
        Append(record);
        if (record->library.length())
            LoadPluginLibrary(record);
        if (record->kind == CPlugin::kTab) {
            record->pane = new CBrowserCtl;
            // Without a parent the pane object still exists, only without a window.
            if (paneParent)
                record->pane->Create(paneParent);
        }
    }
}

} // namespace

CPlugin *FirstPlugin() { return g_first; }
bool HasPlugins() { return g_first != nullptr; }

std::wstring PluginFolder()
{
    wchar_t program[MAX_PATH] = L"";
    DWORD n = GetModuleFileNameW(nullptr, program, MAX_PATH);
    // A return of MAX_PATH means the path was cut off, so it is dropped like a failed call (0)
    // instead of being used in part.
    std::wstring folder(program, n < MAX_PATH ? n : 0);
    size_t cut = folder.rfind(L'\\');
    // The last backslash goes too, which is why the appended text starts with one: "C:\Im\im.exe"
    // becomes "C:\Im", then "C:\Im\plugins\".
    folder.erase(cut == std::wstring::npos ? 0 : cut);
    return folder + L"\\plugins\\";
}

void LoadPlugins(HWND mainWindow) { LoadPluginsIn(PluginFolder(), mainWindow); }

void LoadPluginsIn(const std::wstring &folder, HWND paneParent)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*.plx").c_str(), &found);
    // A missing folder or one without descriptions ends here silently; there is no search handle
    // to close.
    if (search == INVALID_HANDLE_VALUE)
        return;
    // A file that fails or is refused does not stop the ones after it.
    do
        LoadPluginFile(folder, found.cFileName, paneParent);
    while (FindNextFileW(search, &found));
    FindClose(search);
}

void UnloadPlugins()
{
    while (CPlugin *record = g_first) {
        // The head moves on first, so the list no longer holds the record while its unload
        // function runs; record and pane still exist during that call.
        g_first = record->next;
        UnloadPluginLibrary(record);
        delete record->pane;
        delete record;
    }
    // A stale tail would make the next Append write into a freed record.
    g_last = nullptr;
}
