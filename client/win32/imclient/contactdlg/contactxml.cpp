// The contact-list file's writer and reader (contactxml.h).
#include "contactxml.h"

#include "util/xmldomview.h"

namespace {

// The nesting the writer produces, as indentation depths for FormatXml; keep it in step with the
// Add methods. A contact is at 4 in either section, since root and folder share depth 3.
const XmlTagDepth kContactDepths[] = {
    {"?xml", 0}, {"Ostrel", 0}, {"Quillet", 1}, {"contact_list", 2}, {"folder", 3},
    {"root", 3}, {"contact", 4}, {"userid", 5}, {"display_name", 5},
};

// An entry of the file as the import takes it.
void Take(const ContactEntry &entry, ContactPair &pair)
{
    pair.userId = entry.userId.c_str();
    pair.displayName = entry.displayName.c_str();
}

} // namespace

bool CImportExportXmlMgr::NewDocument()
{
    if (!New() || !Root())
        return false;
    // AddRootSection and AddFolder append below this node and fail while it is null, so
    // NewDocument has to come first.
    m_contactList = AppendElement(Root(), L"contact_list");
    return m_contactList != nullptr;
}

bool CImportExportXmlMgr::AddRootSection()
{
    m_rootSection = m_contactList ? AppendElement(m_contactList, L"root") : nullptr;
    return m_rootSection != nullptr;
}

bool CImportExportXmlMgr::AddRootContact()
{
    // The new element becomes the one WriteContactFields fills, so write its fields before adding
    // another. On failure it is null, and the fields are refused rather than added to the previous
    // contact.
    m_contact = m_rootSection ? AppendElement(m_rootSection, L"contact") : nullptr;
    return m_contact != nullptr;
}

bool CImportExportXmlMgr::AddFolder(const wchar_t *name)
{
    // Stays the target of AddFolderContact until the next AddFolder.
    m_writeFolder = m_contactList ? AppendElement(m_contactList, L"folder") : nullptr;
    return m_writeFolder && SetAttribute(m_writeFolder, L"name", name ? name : L"");
}

bool CImportExportXmlMgr::AddFolderContact()
{
    m_contact = m_writeFolder ? AppendElement(m_writeFolder, L"contact") : nullptr;
    return m_contact != nullptr;
}

bool CImportExportXmlMgr::WriteText(IXMLDOMNode *parent, const wchar_t *name, const wchar_t *text)
{
    CComPtr<IXMLDOMNode> element = AppendElement(parent, name);
    return element && SUCCEEDED(element->put_text(_bstr_t(text ? text : L"")));
}

bool CImportExportXmlMgr::WriteContactFields(const wchar_t *userId, const wchar_t *displayName)
{
    if (!m_contact || !WriteText(m_contact, L"userid", userId))
        return false;
    // Leaving out an empty name still counts as success; on reading, the missing element comes
    // back as an empty text.
    return !displayName || !*displayName || WriteText(m_contact, L"display_name", displayName);
}

void CImportExportXmlMgr::FormatXml(const char *input, std::string &output)
{
    IndentXml(input, kContactDepths, sizeof kContactDepths / sizeof kContactDepths[0], output);
}

bool CImportExportXmlMgr::FindContactList()
{
    // The view can be a temporary because the reader keeps only nodes obtained from it.
    return Document() && m_reader.Find(CXmlDomView(Document()));
}

void CImportExportXmlMgr::GetRootContact(long index, ContactPair &pair)
{
    // A negative index is caught before the cast, which would turn -1 into a huge position; the
    // pair is then emptied, not left as it was.
    Take(index < 0 ? ContactEntry() : m_reader.RootContact((size_t)index), pair);
}

void CImportExportXmlMgr::GetFolderContact(long index, ContactPair &pair)
{
    Take(index < 0 ? ContactEntry() : m_reader.FolderContact((size_t)index), pair);
}
