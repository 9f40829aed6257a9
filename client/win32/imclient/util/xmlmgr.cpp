/*
 * Loads XML from a file or a text into one MSXML document and finds the element inside the
 * envelope that holds the content. The document is created at first use and then reused; LoadXml
 * and ParseFile drop m_root, and New and Load set it again through FindRoot. Both ways in pass a
 * prolog check before the parser sees the input. ParseFile and Load leave their outcome in
 * m_lastLoad, which New and LoadXml do not touch. The element helpers work on the same document,
 * so one must exist before elements are created.
 */
#include "xmlmgr.h"

#include "xmlfile.h"
#include "xmlprolog.h"

namespace {

// The MSXML DOM document class and the interfaces used of it.
const CLSID kDomDocumentClass = {0x2933BF90, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kDomDocumentId = {0x2933BF81, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kDomDocument2Id = {0x2933BF95, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};
const IID kDomElementId = {0x2933BF86, 0x7B36, 0x11D2, {0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60}};

// FindRoot must recognise this text: the declaration, then Ostrel, with Quillet as its first
// child. A name changed here but not there makes New answer 0.
const wchar_t kEnvelope[] = L"<?xml version=\"1.0\"?><Ostrel><Quillet version=\"1.0\"></Quillet></Ostrel>";

void SetBoolProperty(IXMLDOMDocument2 *doc, const wchar_t *name, bool value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1, so the bool is mapped and not copied.
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    // Older parsers do not know every property; the prolog check stands in.
    doc->setProperty(_bstr_t(name), v);
}

bool NameIs(IXMLDOMNode *node, const wchar_t *name)
{
    BSTR actual = nullptr;
    // The comparison respects case: "ostrel" is not "Ostrel". A null node answers false, so
    // callers can pass the result of ChildAt untested.
    bool same = node && SUCCEEDED(node->get_nodeName(&actual)) && actual && !lstrcmpW(actual, name);
    SysFreeString(actual);
    return same;
}

CComPtr<IXMLDOMNode> ChildAt(IXMLDOMNode *node, long index)
{
    CComPtr<IXMLDOMNodeList> children;
    CComPtr<IXMLDOMNode> child;
    if (node && SUCCEEDED(node->get_childNodes(&children)) && children)
        children->get_item(index, &child);
    return child;
}

// One of the node's texts into the holder.
HRESULT ReadText(IXMLDOMNode *node, HRESULT (STDMETHODCALLTYPE IXMLDOMNode::*get)(BSTR *), _bstr_t &out)
{
    if (!node)
        return E_POINTER;
    BSTR text = nullptr;
    HRESULT hr = (node->*get)(&text);
    // `false` hands the string over without a copy, and the holder frees it. After a failed getter
    // the text is null, which also clears what the holder had before.
    out = _bstr_t(text, false);
    return hr;
}

} // namespace

CXmlMgr::CXmlMgr() : m_comEntered(false), m_lastLoad(kXmlMissing) {}

CXmlMgr::~CXmlMgr()
{
    // The pointers must go before CoUninitialize. Left to the member destructors, they would be
    // released after it, when COM may have unloaded the parser.
    m_root.Release();
    m_document.Release();
    if (m_comEntered)
        CoUninitialize();
}

HRESULT CXmlMgr::CreateDocument()
{
    // S_FALSE, for a thread already initialised, also counts as success and needs its
    // CoUninitialize. If the thread runs in another mode the call fails, m_comEntered stays false
    // and creation is still tried. COM counts per thread, so the object must be destroyed on the
    // thread that got here first.
    if (!m_comEntered && SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        m_comEntered = true;
    CComPtr<IXMLDOMDocument> doc;
    HRESULT hr = CoCreateInstance(kDomDocumentClass, nullptr, CLSCTX_INPROC_SERVER, kDomDocumentId,
                                  reinterpret_cast<void **>(&doc));
    if (FAILED(hr))
        return hr;
    // Parsing is synchronous (the root is looked for right after), nothing
    // is validated or fetched, and document type declarations are refused.
    doc->put_async(VARIANT_FALSE);
    doc->put_validateOnParse(VARIANT_FALSE);
    doc->put_resolveExternals(VARIANT_FALSE);
    CComPtr<IXMLDOMDocument2> doc2;
    if (SUCCEEDED(doc->QueryInterface(kDomDocument2Id, reinterpret_cast<void **>(&doc2))) && doc2) {
        SetBoolProperty(doc2, L"ProhibitDTD", true);
        SetBoolProperty(doc2, L"ResolveExternals", false);
    }
    // The old root belongs to the document being replaced. Both members change only now, so a
    // failed creation leaves them as they were.
    m_root.Release();
    m_document = doc;
    return hr;
}

HRESULT CXmlMgr::EnsureDocument() { return m_document ? S_OK : CreateDocument(); }

int CXmlMgr::New()
{
    if (FAILED(EnsureDocument()) || !LoadDefaultDocument())
        return 0;
    return FindRoot();
}

bool CXmlMgr::LoadDefaultDocument() { return SUCCEEDED(LoadXml(kEnvelope)); }

HRESULT CXmlMgr::LoadXml(const wchar_t *text)
{
    HRESULT hr = EnsureDocument();
    if (FAILED(hr))
        return hr;
    // The root goes before the checks, so no failure below leaves a node of the former content in
    // m_root. After success it is still empty until FindRoot runs.
    m_root.Release();
    if (!text || !XmlPrologIsPlain(text, wcslen(text)))
        return E_UNEXPECTED;
    VARIANT_BOOL ok = VARIANT_FALSE;
    hr = m_document->loadXML(_bstr_t(text), &ok);
    // The parser reports a syntax error through S_FALSE and `ok`, so the HRESULT alone would let
    // it pass.
    return FAILED(hr) || ok != VARIANT_TRUE ? E_UNEXPECTED : S_OK;
}

int CXmlMgr::Load(const wchar_t *path)
{
    // ParseFile has already recorded why it failed. A file with just <a/> parses, but FindRoot
    // rejects it: the answer is 0 and m_lastLoad stays kXmlMalformed.
    if (ParseFile(path) != kXmlParsed)
        return 0;
    // Read and parsed: a document without the envelope is malformed.
    m_lastLoad = kXmlMalformed;
    if (!FindRoot())
        return 0;
    m_lastLoad = kXmlLoaded;
    return 1;
}

int CXmlMgr::ParseFile(const wchar_t *path)
{
    // Set first, so the early returns need not set it. The return value names the step that
    // failed, m_lastLoad the outcome kept for later. `::` takes the constant at namespace scope,
    // while the plain name in the returns is looked up in the class first.
    m_lastLoad = ::kXmlUnreadable;
    if (FAILED(EnsureDocument()))
        return kXmlUnreadable;
    m_root.Release();
    std::string bytes;
    // Clears an older code: a null path makes no Windows call, and a stale "not found" would be
    // reported below as a missing file.
    SetLastError(0);
    if (!path || !ReadXmlFile(path, kMaxXmlFileBytes, bytes)) {
        DWORD e = GetLastError();
        if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND)
            m_lastLoad = kXmlMissing;
        return kXmlUnreadable;
    }
    // Holds for both failures that follow, a refused prolog and a text that does not parse.
    m_lastLoad = kXmlMalformed;
    if (!XmlBytesPrologIsPlain(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()))
        return kXmlRefused;
    // The bytes go to the parser, which reads their encoding as a file's.
    SAFEARRAY *array = SafeArrayCreateVector(VT_UI1, 0, (ULONG)bytes.size());
    if (!array) {
        m_lastLoad = ::kXmlUnreadable;
        return kXmlUnreadable;
    }
    void *data = nullptr;
    if (SUCCEEDED(SafeArrayAccessData(array, &data))) {
        memcpy(data, bytes.data(), bytes.size());
        SafeArrayUnaccessData(array);
    }
    VARIANT source;
    VariantInit(&source);
    // The variant only borrows the array. SafeArrayDestroy frees it below, so VariantClear must
    // not be called on `source` too.
    source.vt = VT_ARRAY | VT_UI1;
    source.parray = array;
    VARIANT_BOOL ok = VARIANT_FALSE;
    HRESULT hr = m_document->load(source, &ok);
    SafeArrayDestroy(array);
    if (FAILED(hr) || ok != VARIANT_TRUE)
        return kXmlNotParsed;
    m_lastLoad = kXmlLoaded;
    return kXmlParsed;
}

int CXmlMgr::FindRoot()
{
    m_root.Release();
    if (!m_document)
        return 0;
    // A declaration appears in the DOM as a first node named "xml", which moves the envelope to
    // index 1; without one it is at 0. Anything else in front, such as a comment, makes the search
    // fail.
    CComPtr<IXMLDOMNode> first = ChildAt(m_document, 0);
    if (NameIs(first, L"xml"))
        first = ChildAt(m_document, 1);
    if (!NameIs(first, L"Ostrel"))
        return 0;
    return FindProductElement(first);
}

int CXmlMgr::FindProductElement(IXMLDOMNode *ostrel)
{
    CComPtr<IXMLDOMNodeList> children;
    if (!ostrel || FAILED(ostrel->get_childNodes(&children)) || !children) {
        // When the children cannot be listed, the envelope itself serves as root and the answer is
        // 1; an envelope that is merely empty answers 0 below.
        m_root = ostrel;
        return ostrel ? 1 : 0;
    }
    CComPtr<IXMLDOMNode> child;
    // Only the first child counts. Line breaks and indentation do not get in the way, because
    // MSXML drops white space between tags by default, but a comment before Quillet does.
    if (FAILED(children->get_item(0, &child)) || !child)
        return 0;
    if (!NameIs(child, L"Quillet"))
        return 0;
    m_root = child;
    return 1;
}

CComPtr<IXMLDOMNode> CXmlMgr::CreateElement(const wchar_t *name)
{
    CComPtr<IXMLDOMNode> node;
    if (!m_document || !name)
        return node;
    VARIANT type;
    VariantInit(&type);
    type.vt = VT_I4;
    type.lVal = NODE_ELEMENT;
    // The new node belongs to the document but has no place in its tree until it is appended. The
    // null argument means no namespace.
    if (FAILED(m_document->createNode(type, _bstr_t(name), nullptr, &node)))
        node.Release();
    return node;
}

CComPtr<IXMLDOMNode> CXmlMgr::AppendElement(IXMLDOMNode *parent, const wchar_t *name)
{
    CComPtr<IXMLDOMNode> node = CreateElement(name);
    CComPtr<IXMLDOMNode> added;
    // If there is no parent or appending fails, the created element is released and the tree stays
    // as it was.
    if (!node || !parent || FAILED(parent->appendChild(node, &added)) || !added)
        return CComPtr<IXMLDOMNode>();
    return added;
}

CComPtr<IXMLDOMNode> CXmlMgr::FindChildByName(IXMLDOMNodeList *list, const wchar_t *name)
{
    long count = 0;
    if (!list || !name || FAILED(list->get_length(&count)))
        return CComPtr<IXMLDOMNode>();
    for (long i = 0; i < count; i++) {
        CComPtr<IXMLDOMNode> node;
        // The first match in list order wins. An item that cannot be fetched is passed over and
        // the search goes on.
        if (SUCCEEDED(list->get_item(i, &node)) && NameIs(node, name))
            return node;
    }
    return CComPtr<IXMLDOMNode>();
}

HRESULT CXmlMgr::GetNodeName(IXMLDOMNode *node, _bstr_t &name) { return ReadText(node, &IXMLDOMNode::get_nodeName, name); }


bool CXmlMgr::SetAttribute(IXMLDOMNode *node, const wchar_t *name, const wchar_t *value)
{
    CComPtr<IXMLDOMElement> element;
    // Only elements offer this interface, so a text or comment node answers false here.
    if (!node || !name || FAILED(node->QueryInterface(kDomElementId, reinterpret_cast<void **>(&element))) || !element)
        return false;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    // A null value writes an empty attribute and does not remove it. A null string after this call
    // therefore means that memory ran out. VariantClear frees the string in either case.
    v.bstrVal = SysAllocString(value ? value : L"");
    HRESULT hr = v.bstrVal ? element->setAttribute(_bstr_t(name), v) : E_OUTOFMEMORY;
    VariantClear(&v);
    return SUCCEEDED(hr);
}
