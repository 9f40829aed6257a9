// Reading the plug-in descriptions and keeping their records (see
// plugin.h).
#include "plugin.h"

#include <memory>
#include <vector>

#include "core/tqclres.h"
#include "core/tqlanglib.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "plugins/browserctl.h"
#include "plugins/plugincheck.h"
#include "util/xmlmgr.h"
#include "util/bstrtext.h"

namespace {

CPlugin *g_first = nullptr;
CPlugin *g_last = nullptr;

// The document object of one description.
class CPluginXml : public CXmlMgr {
public:
    void FormatXml(const char *, std::string &) override {}
};

bool NameIs(IXMLDOMNode *node, const wchar_t *name)
{
    DOMNodeType type = NODE_INVALID;
    BSTR actual = nullptr;
    bool same = node && SUCCEEDED(node->get_nodeType(&type)) && type == NODE_ELEMENT &&
                SUCCEEDED(node->get_nodeName(&actual)) && actual && !_wcsicmp(actual, name);
    SysFreeString(actual);
    return same;
}

std::vector<CComPtr<IXMLDOMNode>> Children(IXMLDOMNode *node)
{
    std::vector<CComPtr<IXMLDOMNode>> out;
    CComPtr<IXMLDOMNodeList> list;
    long count = 0;
    if (!node || FAILED(node->get_childNodes(&list)) || !list || FAILED(list->get_length(&count)))
        return out;
    for (long i = 0; i < count; i++) {
        CComPtr<IXMLDOMNode> child;
        if (SUCCEEDED(list->get_item(i, &child)) && child)
            out.push_back(child);
    }
    return out;
}

bool IsTrue(const _bstr_t &v) { return !_wcsicmp(Text(v), L"true"); }
bool IsFalse(const _bstr_t &v) { return !_wcsicmp(Text(v), L"false"); }

// The records of one description as they are read; `refused` says why it
// is refused (a string of the language library), 0 while it is not.
struct Reading {
    Reading(CPluginXml &document, const std::wstring &pluginFolder, const wchar_t *fileName)
        : xml(document), folder(pluginFolder), file(fileName)
    {
    }

    CPluginXml &xml;
    std::wstring folder;
    _bstr_t file, name, creator, version;
    std::vector<std::unique_ptr<CPlugin>> records;
    UINT refused = 0;

    _bstr_t ValueOf(IXMLDOMNode *node)
    {
        _bstr_t text;
        xml.GetNodeText(node, text);
        return text;
    }
    _bstr_t Attribute(IXMLDOMNode *node, const wchar_t *attribute)
    {
        _bstr_t value;
        xml.GetAttribute(value, node, attribute);
        return value;
    }
    void Refuse(UINT reason)
    {
        if (!refused)
            refused = reason;
    }
    void SetLibrary(CPlugin &r, IXMLDOMNode *dll)
    {
        std::wstring path;
        _bstr_t value = ValueOf(dll);
        if (!ResolvePluginPath(folder, Text(value), path))
            return Refuse(IDS_PLUGIN_OUTSIDE_FOLDER);
        r.library = path.c_str();
    }
    void SetImage(CPlugin &r, IXMLDOMNode *image)
    {
        std::wstring spec;
        if (!ResolvePluginImage(folder, Text(ValueOf(image)), spec))
            return Refuse(IDS_PLUGIN_OUTSIDE_FOLDER);
        r.image = spec.c_str();
    }
    CPlugin &NewRecord(int kind)
    {
        records.emplace_back(new CPlugin);
        CPlugin &r = *records.back();
        r.kind = kind;
        r.name = name;
        r.creator = creator;
        r.version = version;
        r.file = file;
        return r;
    }

    void Action(IXMLDOMNode *element)
    {
        CPlugin &r = NewRecord(CPlugin::kAction);
        _bstr_t context = Attribute(element, L"context"), main = Attribute(element, L"main"),
                conversation = Attribute(element, L"conversation"), menu = Attribute(element, L"menu"),
                pane = Attribute(element, L"pane");
        r.contactContext = !_wcsicmp(Text(context), L"contact");
        r.folderContext = !_wcsicmp(Text(context), L"folder");
        r.inMainWindow = !IsFalse(main);
        r.inConversation = IsTrue(conversation);
        r.inMenus = menu.length() ? !IsFalse(menu) : !(r.contactContext || r.folderContext);
        r.inPanes = IsTrue(pane);
        _bstr_t firstText;
        for (CComPtr<IXMLDOMNode> &child : Children(element)) {
            if (NameIs(child, L"text")) {
                _bstr_t value = ValueOf(child);
                PickPluginLanguageText(r.text, Text(Attribute(child, L"language")), Text(value));
                if (!firstText.length() && value.length())
                    firstText = value;
            } else if (NameIs(child, L"image")) {
                SetImage(r, child);
            } else if (NameIs(child, L"url")) {
                r.url = ValueOf(child);
                if (r.url.length() && !IsShellSafeLink(r.url))
                    Refuse(IDS_PLUGIN_BAD_LINK);
            } else if (NameIs(child, L"dll")) {
                SetLibrary(r, child);
                r.actionFunction = Attribute(child, L"actionfunction");
                r.validateFunction = Attribute(child, L"validatefunction");
                r.initFunction = Attribute(child, L"initfunction");
                r.unloadFunction = Attribute(child, L"unloadfunction");
            }
        }
        if (!r.text.length())
            r.text = firstText.length() ? firstText : _bstr_t(L"?");
    }

    void Tab(IXMLDOMNode *element)
    {
        CPlugin &r = NewRecord(CPlugin::kTab);
        r.inMenus = 0;
        for (CComPtr<IXMLDOMNode> &child : Children(element)) {
            if (NameIs(child, L"text")) {
                PickPluginLanguageText(r.text, Text(Attribute(child, L"language")), Text(ValueOf(child)));
            } else if (NameIs(child, L"guid")) {
                std::wstring clean;
                _bstr_t value = ValueOf(child);
                if (!CheckPluginClassId(Text(value), clean))
                    Refuse(IDS_PLUGIN_BAD_CLASS_ID);
                r.guid = clean.c_str();
            } else if (NameIs(child, L"url")) {
                r.url = ValueOf(child);
            } else if (NameIs(child, L"image")) {
                SetImage(r, child);
            }
        }
    }

    void Listener(IXMLDOMNode *element)
    {
        CPlugin &r = NewRecord(CPlugin::kListener);
        r.inMenus = 0;
        for (CComPtr<IXMLDOMNode> &child : Children(element))
            if (NameIs(child, L"dll")) {
                SetLibrary(r, child);
                r.initFunction = Attribute(child, L"initfunction");
                r.unloadFunction = Attribute(child, L"unloadfunction");
            }
    }

    // name, creator and version may stand anywhere among the children;
    // the records follow in document order.
    void Plugin(IXMLDOMNode *plugin)
    {
        name = creator = version = L"";
        std::vector<CComPtr<IXMLDOMNode>> children = Children(plugin);
        for (CComPtr<IXMLDOMNode> &child : children) {
            if (NameIs(child, L"name"))
                name = ValueOf(child);
            else if (NameIs(child, L"creator"))
                creator = ValueOf(child);
            else if (NameIs(child, L"version"))
                version = ValueOf(child);
        }
        for (CComPtr<IXMLDOMNode> &child : children) {
            if (NameIs(child, L"action"))
                Action(child);
            else if (NameIs(child, L"tab"))
                Tab(child);
            else if (NameIs(child, L"listener"))
                Listener(child);
        }
    }
};

void Append(CPlugin *record)
{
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
    Reading reading(xml, folder, fileName);
    for (CComPtr<IXMLDOMNode> &top : Children(xml.Document()))
        if (NameIs(top, L"Quillet"))
            for (CComPtr<IXMLDOMNode> &child : Children(top))
                if (NameIs(child, L"plugin"))
                    reading.Plugin(child);
    if (reading.refused) {
        // Nothing of a refused description is loaded.
        ShowFileMessage(IDS_PLUGIN_REFUSED, path.c_str(), Text(LoadResString(reading.refused)));
        return;
    }
    for (std::unique_ptr<CPlugin> &r : reading.records) {
        CPlugin *record = r.release();
        Append(record);
        if (record->library.length())
            LoadPluginLibrary(record);
        if (record->kind == CPlugin::kTab) {
            record->pane = new CBrowserCtl;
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
    std::wstring folder(program, n < MAX_PATH ? n : 0);
    size_t cut = folder.rfind(L'\\');
    folder.erase(cut == std::wstring::npos ? 0 : cut);
    return folder + L"\\plugins\\";
}

void LoadPlugins(HWND mainWindow) { LoadPluginsIn(PluginFolder(), mainWindow); }

void LoadPluginsIn(const std::wstring &folder, HWND paneParent)
{
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*.plx").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do
        LoadPluginFile(folder, found.cFileName, paneParent);
    while (FindNextFileW(search, &found));
    FindClose(search);
}

void UnloadPlugins()
{
    while (CPlugin *record = g_first) {
        g_first = record->next;
        UnloadPluginLibrary(record);
        delete record->pane;
        delete record;
    }
    g_last = nullptr;
}

void PickPluginLanguageText(_bstr_t &chosen, const wchar_t *language, const wchar_t *value)
{
    const size_t length = language ? wcslen(language) : 0;
    if (!length) {
        if (!chosen.length())
            chosen = value ? value : L"";
        return;
    }
    std::wstring own = g_languageCode;
    if (length == 4)
        own += g_regionCode[0] ? g_regionCode : L"";
    if ((length == 2 || length == 4) && own.size() == length && !_wcsicmp(own.c_str(), language))
        chosen = value ? value : L"";
}
