// Reading a contact-list file's sections (see contactread.h).
#include "contactread.h"

#include <utility>
#include <vector>

namespace {

typedef std::unique_ptr<XmlNodeView> Node;

// A null node or one of another name gives an empty entry. When a child is repeated the last one
// wins: two "userid" elements leave the second's text.
ContactEntry ReadEntry(const XmlNodeView *node)
{
    ContactEntry entry;
    if (!node || node->Name() != L"contact")
        return entry;
    for (size_t i = 0, n = node->ChildCount(); i < n; i++) {
        Node part = node->Child(i);
        if (!part)
            continue;
        std::wstring name = part->Name();
        if (name == L"userid")
            entry.userId = part->Text();
        else if (name == L"display_name")
            entry.displayName = part->Text();
    }
    return entry;
}

// The first element of that name below `top` in document order, walked
// without recursion (documents may nest deeply).
Node FindElement(const XmlNodeView &top, const wchar_t *name)
{
    // The open ancestors of the next node, each with the index of its next child; while this is
    // empty the walk is at the children of `top` itself.
    std::vector<std::pair<Node, size_t>> path;
    for (size_t i = 0, n = top.ChildCount(); i < n || !path.empty();) {
        Node child;
        if (path.empty()) {
            child = top.Child(i++);
        } else {
            std::pair<Node, size_t> &at = path.back();
            // This node is exhausted, so go back to its parent, whose index already points at the
            // next sibling.
            if (at.second >= at.first->ChildCount()) {
                path.pop_back();
                continue;
            }
            child = at.first->Child(at.second++);
        }
        if (!child)
            continue;
        // Tested before its own children are visited, which is what gives document order.
        if (child->IsElement() && child->Name() == name)
            return child;
        path.emplace_back(std::move(child), 0);
    }
    return nullptr;
}

} // namespace

bool ContactListReader::Find(const XmlNodeView &document)
{
    // Dropped first, so that a failed search leaves no sections of an earlier document behind.
    m_root.reset();
    m_folder.reset();
    m_folderAt = m_folderCount = 0;
    m_list = FindElement(document, L"contact_list");
    if (!m_list)
        return false;
    const size_t length = m_list->ChildCount();
    // Stops at the first folder: a root after it is not picked up, and a second root before it is
    // skipped.
    for (size_t i = 0; i < length; ++i) {
        Node child = m_list->Child(i);
        std::wstring name = child ? child->Name() : std::wstring();
        if (name == L"root") {
            if (!m_root)
                m_root = std::move(child);
            continue;
        }
        if (name == L"folder") {
            m_folder = std::move(child);
            m_folderAt = i;
            break;
        }
    }
    // Uses the full child count because the loop may have stopped early: a root and three folders
    // give 4 - 1 = 3.
    m_folderCount = m_root ? length - 1 : length;
    return true;
}

size_t ContactListReader::RootContactCount() const { return m_root ? m_root->ChildCount() : 0; }

ContactEntry ContactListReader::RootContact(size_t index) const
{
    // The temporary node lives until ReadEntry has returned, so passing its bare pointer is
    // enough.
    return m_root ? ReadEntry(m_root->Child(index).get()) : ContactEntry();
}

size_t ContactListReader::FolderContactCount() const { return m_folder ? m_folder->ChildCount() : 0; }

ContactEntry ContactListReader::FolderContact(size_t index) const
{
    return m_folder ? ReadEntry(m_folder->Child(index).get()) : ContactEntry();
}

std::wstring ContactListReader::FolderName() const { return m_folder ? m_folder->Attribute(L"name") : std::wstring(); }

bool ContactListReader::NextFolder()
{
    // The index counts all children of the list, not just folders. Once m_folder is null, further
    // calls return false until Find succeeds again.
    if (m_folder && m_list)
        m_folder = m_list->Child(++m_folderAt);
    return m_folder != nullptr;
}
