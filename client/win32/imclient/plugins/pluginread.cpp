// Reading a plug-in description into records (see pluginread.h).
#include "pluginread.h"

#include "plugins/plugincheck.h"

namespace {

// Turns a parsed description into a flat list of records, one for each action, tab and listener
// element. ReadPluginDescription walks the document and hands each plug-in to a Reading, which
// first gathers the plug-in's name, creator and version and then appends records that copy them.
// Paths, class identifiers and action links are checked as they are met. A failed check doesn't
// stop the walk: the first reason is kept and answered at the end, when the list may already hold
// records.
typedef std::unique_ptr<XmlNodeView> Node;

// Whether the node is an element of that name, without regard to ASCII
// letter case.
bool NameIs(const XmlNodeView &node, const wchar_t *name)
{
    // Text and other non-element nodes match no name, so callers can pass over a child list
    // without sorting it first.
    if (!node.IsElement())
        return false;
    std::wstring actual = node.Name();
    size_t i = 0;
    for (; i < actual.size() && name[i]; i++) {
        wchar_t a = actual[i], b = name[i];
        if (a >= L'A' && a <= L'Z')
            a = (wchar_t)(a - L'A' + L'a');
        if (b >= L'A' && b <= L'Z')
            b = (wchar_t)(b - L'A' + L'a');
        if (a != b)
            return false;
    }
    // Both strings must end together, or a prefix would match: "urls" against "url" leaves the
    // loop at i = 3 while actual has 4 characters, so the answer is false.
    return i == actual.size() && !name[i];
}

std::vector<Node> Children(const XmlNodeView &node)
{
    std::vector<Node> out;
    // The count is taken once. A position that yields no node is left out, so callers may
    // dereference what they get without a null test.
    for (size_t i = 0, n = node.ChildCount(); i < n; i++)
        if (Node child = node.Child(i))
            out.push_back(std::move(child));
    return out;
}

// The records of one description as they are read.
struct Reading {
    // The strings, the language and the record list are held by reference, so they must outlive
    // the Reading; ReadPluginDescription keeps it as a local for that one call.
    Reading(const std::wstring &pluginFolder, const std::wstring &fileName, const PluginLanguage &own,
            std::vector<PluginRecord> &out)
        : folder(pluginFolder), file(fileName), language(own), records(out)
    {
    }

    const std::wstring &folder;
    const std::wstring &file;
    const PluginLanguage &language;
    std::vector<PluginRecord> &records;
    // The current plug-in's values, reset by Plugin and copied into records by NewRecord.
    std::wstring name, creator, version;
    PluginRefusal refused = kPluginAccepted;

    void Refuse(PluginRefusal reason)
    {
        // kPluginAccepted is 0, so a reason is stored only while none is set; later ones don't
        // replace it.
        if (!refused)
            refused = reason;
    }
    void SetLibrary(PluginRecord &r, const XmlNodeView &dll)
    {
        std::wstring path;
        // On refusal the record stays in the list with its library unset, and reading goes on.
        if (!ResolvePluginPath(folder, dll.Text(), path))
            return Refuse(kPluginOutsideFolder);
        r.library = path;
    }
    void SetImage(PluginRecord &r, const XmlNodeView &image)
    {
        std::wstring picture;
        if (!ResolvePluginImage(folder, image.Text(), picture))
            return Refuse(kPluginOutsideFolder);
        r.image = picture;
    }
    // The reference points into the vector and is good only until the next record is added.
    // Action, Tab and Listener add one record at their start and none afterwards.
    PluginRecord &NewRecord(int kind)
    {
        records.emplace_back();
        PluginRecord &r = records.back();
        r.kind = kind;
        r.name = name;
        r.creator = creator;
        r.version = version;
        r.file = file;
        return r;
    }

    void Action(const XmlNodeView &element)
    {
        PluginRecord &r = NewRecord(PluginRecord::kAction);
        PluginActionPlace place =
            ReadPluginActionPlace(element.Attribute(L"context").c_str(), element.Attribute(L"main").c_str(),
                                  element.Attribute(L"conversation").c_str(), element.Attribute(L"menu").c_str(),
                                  element.Attribute(L"pane").c_str());
        r.contactContext = place.contactContext;
        r.folderContext = place.folderContext;
        r.inMainWindow = place.inMainWindow;
        r.inConversation = place.inConversation;
        r.inMenus = place.inMenus;
        r.inPanes = place.inPanes;
        // Remembers the first non-empty text whatever its language, as a fallback for when the
        // language choice leaves r.text empty.
        std::wstring firstText;
        for (Node &child : Children(element)) {
            if (NameIs(*child, L"text")) {
                std::wstring value = child->Text();
                PickPluginText(r.text, child->Attribute(L"language").c_str(), value, language);
                if (firstText.empty() && !value.empty())
                    firstText = value;
            } else if (NameIs(*child, L"image")) {
                SetImage(r, *child);
            } else if (NameIs(*child, L"url")) {
                r.url = child->Text();
                // An empty address is allowed and means no link; only a non-empty one can cause a
                // refusal.
                if (!r.url.empty() && !IsShellSafeLink(r.url.c_str()))
                    Refuse(kPluginBadLink);
            } else if (NameIs(*child, L"dll")) {
                SetLibrary(r, *child);
                r.actionFunction = child->Attribute(L"actionfunction");
                r.validateFunction = child->Attribute(L"validatefunction");
                r.initFunction = child->Attribute(L"initfunction");
                r.unloadFunction = child->Attribute(L"unloadfunction");
            }
        }
        // With texts for foreign languages alone, none of which was picked, the first non-empty
        // one is shown; with no usable text at all the label is "?".
        if (r.text.empty())
            r.text = firstText.empty() ? L"?" : firstText;
    }

    void Tab(const XmlNodeView &element)
    {
        PluginRecord &r = NewRecord(PluginRecord::kTab);
        // A record starts with inMenus = 1, which suits actions; tabs and listeners have to clear
        // it.
        r.inMenus = 0;
        for (Node &child : Children(element)) {
            if (NameIs(*child, L"text")) {
                PickPluginText(r.text, child->Attribute(L"language").c_str(), child->Text(), language);
            } else if (NameIs(*child, L"guid")) {
                std::wstring clean;
                if (!CheckPluginClassId(child->Text(), clean))
                    Refuse(kPluginBadClassId);
                r.guid = clean;
            } else if (NameIs(*child, L"url")) {
                r.url = child->Text();
            } else if (NameIs(*child, L"image")) {
                SetImage(r, *child);
            }
        }
    }

    void Listener(const XmlNodeView &element)
    {
        PluginRecord &r = NewRecord(PluginRecord::kListener);
        r.inMenus = 0;
        for (Node &child : Children(element))
            if (NameIs(*child, L"dll")) {
                SetLibrary(r, *child);
                r.initFunction = child->Attribute(L"initfunction");
                r.unloadFunction = child->Attribute(L"unloadfunction");
            }
    }

    // name, creator and version may stand anywhere among the children;
    // the records follow in document order.
    void Plugin(const XmlNodeView &plugin)
    {
        // Cleared so that a plug-in lacking one of these elements doesn't inherit the value of the
        // plug-in before it.
        name.clear();
        creator.clear();
        version.clear();
        // The children are walked twice: a version element standing after an action must be known
        // before that action's record copies it.
        std::vector<Node> children = Children(plugin);
        for (Node &child : children) {
            if (NameIs(*child, L"name"))
                name = child->Text();
            else if (NameIs(*child, L"creator"))
                creator = child->Text();
            else if (NameIs(*child, L"version"))
                version = child->Text();
        }
        for (Node &child : children) {
            if (NameIs(*child, L"action"))
                Action(*child);
            else if (NameIs(*child, L"tab"))
                Tab(*child);
            else if (NameIs(*child, L"listener"))
                Listener(*child);
        }
    }
};

} // namespace

PluginRefusal ReadPluginDescription(const XmlNodeView &document, const std::wstring &folder,
                                    const std::wstring &fileName, const PluginLanguage &language,
                                    std::vector<PluginRecord> &records)
{
    // Whatever the caller's list held is dropped, even if the description then turns out to be
    // refused or empty.
    records.clear();
    Reading reading(folder, fileName, language, records);
    for (Node &top : Children(document))
        if (NameIs(*top, L"Quillet"))
            for (Node &child : Children(*top))
                if (NameIs(*child, L"plugin"))
                    reading.Plugin(*child);
    return reading.refused;
}

void PickPluginText(std::wstring &chosen, const wchar_t *language, const std::wstring &value,
                    const PluginLanguage &own)
{
    // Text counts as chosen only when it isn't empty, so an empty value that was taken gives way
    // to the next text as if there had been none.
    if (PluginTextReplaces(!chosen.empty(), language, own.code, own.region))
        chosen = value;
}
