// The contact-list file's writer and reader (contactxml.h).
#include "contactxml.h"

namespace {

const XmlTagDepth kContactDepths[] = {
    {"?xml", 0}, {"Ostrel", 0}, {"Quillet", 1}, {"contact_list", 2}, {"folder", 3},
    {"root", 3}, {"contact", 4}, {"userid", 5}, {"display_name", 5},
};

_bstr_t NameOf(IXMLDOMNode *node)
{
    BSTR name = nullptr;
    if (!node || FAILED(node->get_nodeName(&name)))
        return L"";
    return _bstr_t(name, false);
}

_bstr_t TextOf(IXMLDOMNode *node)
{
    BSTR text = nullptr;
    if (!node || FAILED(node->get_text(&text)))
        return L"";
    return _bstr_t(text, false);
}

CComPtr<IXMLDOMNodeList> ChildrenOf(IXMLDOMNode *node)
{
    CComPtr<IXMLDOMNodeList> list;
    if (node)
        node->get_childNodes(&list);
    return list;
}

long LengthOf(IXMLDOMNodeList *list)
{
    long length = 0;
    if (list)
        list->get_length(&length);
    return length;
}

CComPtr<IXMLDOMNode> ItemOf(IXMLDOMNodeList *list, long index)
{
    CComPtr<IXMLDOMNode> node;
    if (list)
        list->get_item(index, &node);
    return node;
}

} // namespace

bool CImportExportXmlMgr::NewDocument()
{
    if (!New() || !Root())
        return false;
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
    m_contact = m_rootSection ? AppendElement(m_rootSection, L"contact") : nullptr;
    return m_contact != nullptr;
}

bool CImportExportXmlMgr::AddFolder(const wchar_t *name)
{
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
    return !displayName || !*displayName || WriteText(m_contact, L"display_name", displayName);
}

void CImportExportXmlMgr::FormatXml(const char *input, std::string &output)
{
    IndentXml(input, kContactDepths, sizeof kContactDepths / sizeof kContactDepths[0], output);
}

bool CImportExportXmlMgr::FindContactList()
{
    m_contactList = nullptr;
    CComPtr<IXMLDOMNodeList> found;
    if (!Document() || FAILED(Document()->getElementsByTagName(_bstr_t(L"contact_list"), &found)))
        return false;
    m_contactList = ItemOf(found, 0);
    if (!m_contactList)
        return false;
    ScanSections();
    return true;
}

void CImportExportXmlMgr::ScanSections()
{
    m_rootSection = nullptr;
    m_rootEntries = nullptr;
    m_folder = nullptr;
    m_folderEntries = nullptr;
    CComPtr<IXMLDOMNodeList> children = ChildrenOf(m_contactList);
    const long length = LengthOf(children);
    for (long i = 0; i < length; ++i) {
        CComPtr<IXMLDOMNode> child = ItemOf(children, i);
        _bstr_t name = NameOf(child);
        if (wcscmp(ItemText(name), L"root") == 0) {
            if (!m_rootSection)
                m_rootSection = child;
            continue;
        }
        if (wcscmp(ItemText(name), L"folder") == 0) {
            m_folder = child;
            break;
        }
    }
    // Every child but the root section counts as a folder section.
    m_folderCount = m_rootSection ? length - 1 : length;
    m_rootEntries = ChildrenOf(m_rootSection);
    m_folderEntries = ChildrenOf(m_folder);
}

void CImportExportXmlMgr::ReadContact(IXMLDOMNode *node, ContactPair &pair)
{
    pair.userId = L"";
    pair.displayName = L"";
    if (!node || wcscmp(ItemText(NameOf(node)), L"contact") != 0)
        return;
    CComPtr<IXMLDOMNodeList> parts = ChildrenOf(node);
    const long length = LengthOf(parts);
    for (long i = 0; i < length; ++i) {
        CComPtr<IXMLDOMNode> part = ItemOf(parts, i);
        _bstr_t name = NameOf(part);
        if (wcscmp(ItemText(name), L"userid") == 0)
            pair.userId = TextOf(part);
        else if (wcscmp(ItemText(name), L"display_name") == 0)
            pair.displayName = TextOf(part);
    }
}

long CImportExportXmlMgr::GetRootContactCount() { return LengthOf(m_rootEntries); }

void CImportExportXmlMgr::GetRootContact(long index, ContactPair &pair)
{
    ReadContact(ItemOf(m_rootEntries, index), pair);
}

long CImportExportXmlMgr::GetFolderContactCount() { return LengthOf(m_folderEntries); }

void CImportExportXmlMgr::GetFolderContact(long index, ContactPair &pair)
{
    ReadContact(ItemOf(m_folderEntries, index), pair);
}

_bstr_t CImportExportXmlMgr::GetFolderName()
{
    _bstr_t name;
    GetAttribute(name, m_folder, L"name");
    return name;
}

bool CImportExportXmlMgr::NextFolder()
{
    CComPtr<IXMLDOMNode> next;
    if (m_folder)
        m_folder->get_nextSibling(&next);
    m_folder = next;
    m_folderEntries = ChildrenOf(m_folder);
    return m_folder != nullptr;
}
