// The base of the client's XML files (history, contact export and import):
// an MSXML DOM document in the client's envelope
//   <?xml version="1.0"?><Ostrel><Quillet version="1.0">...</Quillet></Ostrel>
// with the "Quillet" element as its root. Derived managers add their
// elements under the root and say how a saved file is indented.
//
// Documents are parsed synchronously, without validation, without resolving
// anything external, and with document type declarations refused: a text
// or file whose prolog holds a declaration other than comments and
// processing instructions is not handed to the parser at all. Files larger
// than kMaxXmlFileBytes are refused. Saving writes a temporary file beside
// the target and moves it over the old one, so a failed write leaves the old
// file as it was.
#ifndef XMLMGR_H
#define XMLMGR_H

#include <windows.h>
#include <comdef.h>
#include <msxml2.h>

#include "tqatlptr.h"
#include "xmlindent.h"

#include <stddef.h>
#include <string>

const size_t kMaxXmlFileBytes = 64u << 20;

// How the last Load went: a file that is missing or cannot be read now
// (locked, busy, too large, no parser) is not known to be damaged; only a
// file that was read and refused or failed to parse, or lacks the envelope,
// is malformed.
enum XmlLoadResult { kXmlLoaded, kXmlMissing, kXmlUnreadable, kXmlMalformed };

class CXmlMgr {
public:
    CXmlMgr();
    virtual ~CXmlMgr();
    CXmlMgr(const CXmlMgr &) = delete;
    CXmlMgr &operator=(const CXmlMgr &) = delete;

    // Makes the DOM document (entering the single-threaded apartment).
    HRESULT CreateDocument();
    // A new document holding only the envelope; 1 with the root found, else 0.
    int New();
    bool LoadDefaultDocument();
    // Parses a text into the document: 0, E_UNEXPECTED when it does not
    // parse or is refused, or the error of making the document.
    HRESULT LoadXml(const wchar_t *text);
    // Reads a file into the document and finds the root: 1, or 0 when the
    // file cannot be read, is refused, does not parse or lacks the envelope.
    int Load(const wchar_t *path);
    // Reads a file into the document without looking for the envelope.
    enum { kXmlParsed = 1, kXmlUnreadable = 0, kXmlRefused = -1, kXmlNotParsed = -2 };
    // kXmlParsed; kXmlUnreadable (missing, unreadable or too large);
    // kXmlRefused (a declaration in its prolog); kXmlNotParsed (the
    // document's parse error tells why).
    int ParseFile(const wchar_t *path);
    XmlLoadResult LastLoadResult() const { return m_lastLoad; }
    // Saves the document to the file, indented by FormatXml; the save's
    // HRESULT (the old file is unchanged after a failure).
    HRESULT Save(const wchar_t *path);
    // The text Save writes, in memory.
    HRESULT SaveToText(std::string &formatted);

    // The root: the first child of the "Ostrel" element (after an optional
    // XML declaration) when it is named "Quillet". 1 found, 0 not.
    int FindRoot();
    int FindProductElement(IXMLDOMNode *ostrel);

    // A new element of the document (not yet in the tree); null on failure.
    CComPtr<IXMLDOMNode> CreateElement(const wchar_t *name);
    // A new element appended to `parent`; null on failure.
    CComPtr<IXMLDOMNode> AppendElement(IXMLDOMNode *parent, const wchar_t *name);
    // The first node of the list named exactly `name`; null when none.
    CComPtr<IXMLDOMNode> FindChildByName(IXMLDOMNodeList *list, const wchar_t *name);
    HRESULT GetNodeName(IXMLDOMNode *node, _bstr_t &name);
    // False when the node is not an element or the value is refused.
    bool SetAttribute(IXMLDOMNode *node, const wchar_t *name, const wchar_t *value);

    // The indented form of a saved file: `input` is the DOM's 8-bit text
    // (NUL-terminated), `output` receives the new text, as long as it needs.
    virtual void FormatXml(const char *input, std::string &output) = 0;

    IXMLDOMDocument *Document() const { return m_document; }
    IXMLDOMNode *Root() const { return m_root; }

protected:
    // The indentation of the client's files (IndentXmlText).
    static void IndentXml(const char *input, const XmlTagDepth *table, size_t rows, std::string &output)
    {
        IndentXmlText(input, table, rows, output);
    }

    CComPtr<IXMLDOMDocument> m_document;
    CComPtr<IXMLDOMNode> m_root;

    // The saved text indented by FormatXml (an 8-bit text only).
    void Formatted(const std::string &saved, std::string &formatted);

private:
    HRESULT EnsureDocument();

    bool m_comEntered;
    XmlLoadResult m_lastLoad;
};

#endif
