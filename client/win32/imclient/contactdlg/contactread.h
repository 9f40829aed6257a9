// Reading a contact-list file (".tqx", contactxml.h) from its parsed
// document as the import takes it: the first "contact_list" element, its
// "root" section and its folder sections, each a list of "contact"
// elements with "userid" and "display_name". Written over XmlNodeView, with
// no Windows names, so that it also builds natively for fuzzing.
#ifndef CONTACTREAD_H
#define CONTACTREAD_H

#include <stddef.h>

#include <memory>
#include <string>

#include "util/xmlview.h"

// One contact entry of a file; empty texts for what it lacks.
struct ContactEntry {
    std::wstring userId;
    std::wstring displayName;
};

class ContactListReader {
public:
    // The first "contact_list" element of the document, in document order,
    // and its sections: the first "root" child before the first "folder"
    // child, and that folder. False when the document has no such element.
    bool Find(const XmlNodeView &document);
    size_t RootContactCount() const;
    // Entry i of the root section; empty when it is no "contact".
    ContactEntry RootContact(size_t index) const;
    // Every child of "contact_list" but the root section counts as a folder
    // section.
    size_t FolderCount() const { return m_folderCount; }
    bool HasFolder() const { return m_folder != nullptr; }
    size_t FolderContactCount() const;
    ContactEntry FolderContact(size_t index) const;
    // The folder section's "name" attribute.
    std::wstring FolderName() const;
    // The next sibling of the folder section, whatever its name.
    bool NextFolder();

private:
    std::unique_ptr<XmlNodeView> m_list, m_root, m_folder;
    size_t m_folderAt = 0;
    size_t m_folderCount = 0;
};

#endif
