// A parsed XML document made from fuzz bytes, for the readers written over
// XmlNodeView (client/win32/imclient/util/xmlview.h): the bytes are a
// stream of steps that open an element (its name from the caller's words),
// close one, add text or set an attribute (names and values from the
// caller's words, or raw wide characters). The tree is as the DOM gives
// it: a document node whose children are the top nodes, text nodes named
// "#text", an element's text the text of all its descendants.
#ifndef FUZZXMLTREE_H
#define FUZZXMLTREE_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "util/xmlview.h"

struct FuzzXmlNode {
    bool element = false;
    std::wstring name, value; // value: a text node's text
    std::vector<std::pair<std::wstring, std::wstring>> attributes;
    std::vector<std::unique_ptr<FuzzXmlNode>> children;

    std::wstring Text() const
    {
        std::wstring out;
        // Without recursion: documents may nest deeply.
        std::vector<const FuzzXmlNode *> todo{this};
        while (!todo.empty()) {
            const FuzzXmlNode *n = todo.back();
            todo.pop_back();
            out += n->value;
            for (size_t i = n->children.size(); i-- > 0;) todo.push_back(n->children[i].get());
        }
        return out;
    }
};

class FuzzXmlView : public XmlNodeView {
public:
    explicit FuzzXmlView(const FuzzXmlNode &node) : m_node(node) {}
    bool IsElement() const override { return m_node.element; }
    std::wstring Name() const override { return m_node.name; }
    std::wstring Text() const override { return m_node.Text(); }
    std::wstring Value() const override { return m_node.element ? std::wstring() : m_node.value; }
    std::wstring Attribute(const wchar_t *name) const override
    {
        for (const auto &a : m_node.attributes)
            if (a.first == name) return a.second;
        return std::wstring();
    }
    size_t ChildCount() const override { return m_node.children.size(); }
    std::unique_ptr<XmlNodeView> Child(size_t i) const override
    {
        if (i >= m_node.children.size()) return nullptr;
        return std::unique_ptr<XmlNodeView>(new FuzzXmlView(*m_node.children[i]));
    }

private:
    const FuzzXmlNode &m_node;
};

// The words a document is made of.
struct FuzzXmlWords {
    const wchar_t *const *names; // element names
    size_t nameCount;
    const wchar_t *const *attributes; // attribute names
    size_t attributeCount;
    const wchar_t *const *values; // texts and attribute values
    size_t valueCount;
};

inline std::unique_ptr<FuzzXmlNode> FuzzXmlDocument(const uint8_t *data, size_t size, const FuzzXmlWords &words,
                                                    size_t maxDepth)
{
    std::unique_ptr<FuzzXmlNode> document(new FuzzXmlNode);
    document->name = L"#document";
    std::vector<FuzzXmlNode *> open{document.get()};
    size_t i = 0;
    auto byte = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
    // A value: a word, or up to 15 raw wide characters.
    auto value = [&]() {
        uint8_t pick = byte();
        if (pick < 0xC0) return std::wstring(words.values[pick % words.valueCount]);
        std::wstring raw;
        for (size_t n = pick & 15; n > 0 && i + 1 < size; n--, i += 2)
            raw.push_back((wchar_t)(data[i] | data[i + 1] << 8));
        return raw;
    };
    while (i < size) {
        uint8_t step = byte();
        FuzzXmlNode *at = open.back();
        switch (step % 4) {
        case 0: // open an element
            if (open.size() <= maxDepth) {
                std::unique_ptr<FuzzXmlNode> e(new FuzzXmlNode);
                e->element = true;
                e->name = words.names[byte() % words.nameCount];
                open.push_back(e.get());
                at->children.push_back(std::move(e));
            }
            break;
        case 1: // close it
            if (open.size() > 1) open.pop_back();
            break;
        case 2: { // text
            std::unique_ptr<FuzzXmlNode> t(new FuzzXmlNode);
            t->name = L"#text";
            t->value = value();
            at->children.push_back(std::move(t));
            break;
        }
        default: // an attribute of the open element
            if (at->element) {
                std::wstring name = words.attributes[byte() % words.attributeCount];
                at->attributes.emplace_back(name, value());
            }
            break;
        }
    }
    return document;
}

#endif
