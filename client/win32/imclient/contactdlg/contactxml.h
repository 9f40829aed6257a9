// The contact-list file (".tqx"): an XML document in the client's envelope
// with one "contact_list" holding a "root" section and "folder" sections
// (attribute "name"), each a list of "contact" elements with "userid" and
// "display_name". The writer builds it through the DOM and lays it out one
// element a line, indented by tabs; the reader walks the sections as the
// import takes them (ContactListReader, contactread.h).
#ifndef CONTACTXML_H
#define CONTACTXML_H

#include "contactdlg/contactread.h"
#include "contacts/contactitem.h"
#include "util/xmlmgr.h"

// One contact entry of a file; empty texts for what it lacks.
struct ContactPair {
    _bstr_t userId;
    _bstr_t displayName;
};

class CImportExportXmlMgr : public CXmlMgr {
public:
    // Writing.
    bool NewDocument();
    bool AddRootSection();
    bool AddRootContact();
    bool AddFolder(const wchar_t *name);
    bool AddFolderContact();
    // The "userid" of the current contact, and its "display_name" when the
    // name is not empty.
    bool WriteContactFields(const wchar_t *userId, const wchar_t *displayName);
    void FormatXml(const char *input, std::string &output) override;

    // Reading: the first "contact_list" of the document, then its sections
    // (ContactListReader).
    bool FindContactList();
    long GetRootContactCount() { return (long)m_reader.RootContactCount(); }
    void GetRootContact(long index, ContactPair &pair);
    long GetFolderCount() const { return (long)m_reader.FolderCount(); }
    bool HasFolder() const { return m_reader.HasFolder(); }
    long GetFolderContactCount() { return (long)m_reader.FolderContactCount(); }
    void GetFolderContact(long index, ContactPair &pair);
    _bstr_t GetFolderName() { return m_reader.FolderName().c_str(); }
    // The next sibling of the folder section, whatever its name.
    bool NextFolder() { return m_reader.NextFolder(); }

private:
    bool WriteText(IXMLDOMNode *parent, const wchar_t *name, const wchar_t *text);

    CComPtr<IXMLDOMNode> m_contactList;
    CComPtr<IXMLDOMNode> m_contact;
    CComPtr<IXMLDOMNode> m_writeFolder;
    CComPtr<IXMLDOMNode> m_rootSection;
    ContactListReader m_reader;
};

#endif
