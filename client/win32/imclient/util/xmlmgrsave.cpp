// Saving: the DOM writes into memory, the derived manager indents the text,
// and the result replaces the file through a temporary file beside it.
#include "xmlmgr.h"

#include "xmlfile.h"

namespace {

// The DOM's saved text.
HRESULT SaveToMemory(IXMLDOMDocument *doc, std::string &out)
{
    CComPtr<IStream> stream;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (FAILED(hr))
        return hr;
    VARIANT target;
    VariantInit(&target);
    target.vt = VT_UNKNOWN;
    target.punkVal = stream;
    hr = doc->save(target);
    if (FAILED(hr))
        return hr;
    HGLOBAL memory = nullptr;
    STATSTG stat = {};
    if (FAILED(hr = stream->Stat(&stat, STATFLAG_NONAME)) || FAILED(hr = GetHGlobalFromStream(stream, &memory)))
        return hr;
    const char *bytes = static_cast<const char *>(GlobalLock(memory));
    if (!bytes && stat.cbSize.QuadPart)
        return E_OUTOFMEMORY;
    out.assign(bytes ? bytes : "", (size_t)stat.cbSize.QuadPart);
    GlobalUnlock(memory);
    return S_OK;
}

} // namespace

void CXmlMgr::Formatted(const std::string &saved, std::string &formatted)
{
    // Only an 8-bit text is indented: inserting single bytes into UTF-16 (a
    // document that declares it) would break it, and it would end at its
    // first zero byte.
    if (saved.find('\0') != std::string::npos) {
        formatted = saved;
        return;
    }
    FormatXml(saved.c_str(), formatted);
    if (formatted.empty() && !saved.empty())
        formatted = saved;
}

HRESULT CXmlMgr::SaveToText(std::string &formatted)
{
    if (!m_document)
        return E_POINTER;
    std::string saved;
    HRESULT hr = SaveToMemory(m_document, saved);
    if (SUCCEEDED(hr))
        Formatted(saved, formatted);
    return hr;
}

HRESULT CXmlMgr::Save(const wchar_t *path)
{
    if (!m_document)
        return E_POINTER;
    if (!path || !*path)
        return E_INVALIDARG;
    std::string formatted;
    HRESULT hr = SaveToText(formatted);
    return FAILED(hr) ? hr : ReplaceXmlFile(path, formatted);
}
