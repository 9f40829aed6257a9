// The DOM's nodes as XmlNodeView (see xmldomview.h).
#include "xmldomview.h"

#include <oleauto.h>

namespace {

// One of the node's texts as a string.
std::wstring ReadText(IXMLDOMNode *node, HRESULT (STDMETHODCALLTYPE IXMLDOMNode::*get)(BSTR *))
{
    std::wstring out;
    BSTR text = nullptr;
    // SysStringLen reads the stored length, so a zero character inside the text does not cut it
    // short. The getter hands over a string that the caller must free, and SysFreeString accepts
    // the null left by a failure.
    if (node && SUCCEEDED((node->*get)(&text)) && text)
        out.assign(text, SysStringLen(text));
    SysFreeString(text);
    return out;
}

} // namespace

bool CXmlDomView::IsElement() const
{
    DOMNodeType type = NODE_INVALID;
    return m_node && SUCCEEDED(m_node->get_nodeType(&type)) && type == NODE_ELEMENT;
}

std::wstring CXmlDomView::Name() const { return ReadText(m_node, &IXMLDOMNode::get_nodeName); }

std::wstring CXmlDomView::Text() const { return ReadText(m_node, &IXMLDOMNode::get_text); }

std::wstring CXmlDomView::Value() const
{
    std::wstring value;
    VARIANT v;
    VariantInit(&v);
    // An element has no value of its own: the DOM answers a null variant for it, so the type is
    // tested and the result stays empty.
    if (m_node && SUCCEEDED(m_node->get_nodeValue(&v)) && v.vt == VT_BSTR && v.bstrVal)
        value.assign(v.bstrVal, SysStringLen(v.bstrVal));
    VariantClear(&v);
    return value;
}

std::wstring CXmlDomView::Attribute(const wchar_t *name) const
{
    std::wstring value;
    CComPtr<IXMLDOMNamedNodeMap> attributes;
    CComPtr<IXMLDOMNode> attribute;
    BSTR key = name ? SysAllocString(name) : nullptr;
    // Both pointers are tested besides the results, because the DOM reports "no attributes" and
    // "no such name" with S_FALSE, which SUCCEEDED accepts. An absent attribute and an empty one
    // therefore both read as an empty string.
    if (m_node && key && SUCCEEDED(m_node->get_attributes(&attributes)) && attributes &&
        SUCCEEDED(attributes->getNamedItem(key, &attribute)) && attribute) {
        value = CXmlDomView(attribute).Value();
    }
    SysFreeString(key);
    return value;
}

CComPtr<IXMLDOMNodeList> CXmlDomView::Children() const
{
    CComPtr<IXMLDOMNodeList> children;
    if (m_node && FAILED(m_node->get_childNodes(&children)))
        children.Release();
    return children;
}

size_t CXmlDomView::ChildCount() const
{
    long n = 0;
    CComPtr<IXMLDOMNodeList> children = Children();
    return children && SUCCEEDED(children->get_length(&n)) && n > 0 ? (size_t)n : 0;
}

std::unique_ptr<XmlNodeView> CXmlDomView::Child(size_t i) const
{
    CComPtr<IXMLDOMNode> child;
    CComPtr<IXMLDOMNodeList> children = Children();
    // The DOM takes a signed 32-bit index, so a larger one would turn negative in the cast. Past
    // the end get_item succeeds but gives no node, hence the last test.
    if (!children || i > 0x7FFFFFFF || FAILED(children->get_item((long)i, &child)) || !child)
        return nullptr;
    // The new view holds its own reference to the node and may outlive this one.
    return std::unique_ptr<XmlNodeView>(new CXmlDomView(child));
}
