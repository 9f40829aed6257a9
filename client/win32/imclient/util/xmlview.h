// A read-only view of one node of a parsed XML document, as the readers of
// the client's XML files (plug-in descriptions, contact-list files,
// history files) walk it: in the client the DOM's nodes (xmldomview.h);
// where the readers are fuzzed natively, a plain tree. No Windows names, so
// that the readers written over it build natively too.
#ifndef XMLVIEW_H
#define XMLVIEW_H

#include <stddef.h>

#include <memory>
#include <string>

class XmlNodeView {
public:
    virtual ~XmlNodeView() {}
    virtual bool IsElement() const = 0;
    // The node's name as the DOM gives it ("#text" for text, and the like).
    virtual std::wstring Name() const = 0;
    // The text of the node and all its descendants.
    virtual std::wstring Text() const = 0;
    // A text, CDATA or attribute node's text exactly as stored (the DOM's
    // node value); empty for an element.
    virtual std::wstring Value() const = 0;
    // The attribute's value; empty when the node is no element or lacks it.
    virtual std::wstring Attribute(const wchar_t *name) const = 0;
    virtual size_t ChildCount() const = 0;
    // Child i; null when there is none.
    virtual std::unique_ptr<XmlNodeView> Child(size_t i) const = 0;
};

#endif
