// A contact-list file (".tqx") as the import reads it from its parsed
// document: arbitrary documents (elements from the file's own words, deep
// nesting, texts and "name" attributes, or raw text) through the portable
// reader, walked as the import walks it: the root section's entries, then
// the folder sections one after the other. The list found is the first in
// document order; the counts agree with the document; every entry's values
// are texts of the document.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "contactdlg/contactread.h"
#include "fuzzxmltree.h"

namespace {

const wchar_t *const kNames[] = {L"Ostrel", L"Quillet", L"contact_list", L"root", L"folder", L"contact",
                                 L"userid", L"display_name", L"Contact_List", L"other"};
const wchar_t *const kAttributes[] = {L"name", L"id"};
const wchar_t *const kValues[] = {L"alice", L"Bob Smith", L"Friends", L"", L" ", L"a;b", L"cn=carol,o=org"};
const FuzzXmlWords kWords = {kNames, sizeof kNames / sizeof *kNames, kAttributes,
                             sizeof kAttributes / sizeof *kAttributes, kValues, sizeof kValues / sizeof *kValues};

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

// The first "contact_list" element in document order, found the plain way.
const FuzzXmlNode *FirstList(const FuzzXmlNode &node)
{
    for (const auto &child : node.children) {
        if (child->element && child->name == L"contact_list") return child.get();
        if (const FuzzXmlNode *found = FirstList(*child)) return found;
    }
    return nullptr;
}

// The number of folder sections: every child but a "root" before the
// first "folder".
size_t FolderSections(const FuzzXmlNode &list)
{
    for (const auto &child : list.children) {
        if (child->name == L"folder") break;
        if (child->name == L"root") return list.children.size() - 1;
    }
    return list.children.size();
}

// Values are texts of the document (a contact's text holds them all).
void CheckEntry(const ContactEntry &entry, const std::wstring &all)
{
    check(entry.userId.size() <= all.size() && entry.displayName.size() <= all.size());
    check(all.find(entry.userId) != std::wstring::npos && all.find(entry.displayName) != std::wstring::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::unique_ptr<FuzzXmlNode> document = FuzzXmlDocument(data, size, kWords, 1000);
    const std::wstring all = document->Text();
    ContactListReader reader;
    bool found = reader.Find(FuzzXmlView(*document));
    const FuzzXmlNode *list = FirstList(*document);
    check(found == (list != nullptr));
    if (!found) {
        check(!reader.HasFolder() && !reader.RootContactCount() && !reader.FolderCount());
        return 0;
    }
    check(reader.FolderCount() == FolderSections(*list));
    for (size_t i = 0, n = reader.RootContactCount(); i <= n; i++) CheckEntry(reader.RootContact(i), all);
    size_t folders = 0;
    for (bool more = reader.HasFolder(); more; more = reader.NextFolder()) {
        check(++folders <= list->children.size());
        reader.FolderName();
        for (size_t i = 0, n = reader.FolderContactCount(); i <= n; i++) CheckEntry(reader.FolderContact(i), all);
    }
    return 0;
}
