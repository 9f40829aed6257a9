// The DOM's nodes seen through XmlNodeView (xmlview.h), for the readers
// written over it.
#ifndef XMLDOMVIEW_H
#define XMLDOMVIEW_H

#include <windows.h>
#include <msxml2.h>

#include "tqatlptr.h"
#include "xmlview.h"

class CXmlDomView : public XmlNodeView {
public:
    // A view of the node (a document counts as one); one reference held.
    explicit CXmlDomView(IXMLDOMNode *node) : m_node(node) {}

    bool IsElement() const override;
    std::wstring Name() const override;
    std::wstring Text() const override;
    std::wstring Value() const override;
    std::wstring Attribute(const wchar_t *name) const override;
    size_t ChildCount() const override;
    std::unique_ptr<XmlNodeView> Child(size_t i) const override;

private:
    // The node's children, fetched afresh for each use: a list held on
    // would count against the document the node was in when it was made,
    // and history sessions move between documents.
    CComPtr<IXMLDOMNodeList> Children() const;

    CComPtr<IXMLDOMNode> m_node;
};

#endif
