// History documents: opening, new sessions, writing messages and the
// indentation of saved files.
#include "historyxmlmgr.h"

#include "historytime.h"
#include "util/xmlfile.h"
#include "provcalls.h"
#include "core/tqclres.h"
#include "core/tqrestext.h"

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

// The text with every character that XML cannot hold (controls other than
// tab and line breaks, unpaired surrogates, U+FFFE and U+FFFF) replaced by
// U+FFFD: the DOM would write them as they are, and the file would no
// longer load.
std::wstring XmlSafeText(const wchar_t *text)
{
    std::wstring out(text ? text : L"");
    for (size_t i = 0; i < out.size(); i++) {
        wchar_t c = out[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF) {
            i++;
            continue;
        }
        if ((c < 0x20 && c != L'\t' && c != L'\n' && c != L'\r') || (c >= 0xD800 && c <= 0xDFFF) || c >= 0xFFFE)
            out[i] = 0xFFFD;
    }
    return out;
}

// What tells whether a file changed: its size and a 64-bit FNV-1a digest
// of its bytes; "missing" for a file that is not there, empty for one that
// cannot be read now.
std::string FileStamp(const wchar_t *path)
{
    std::string bytes;
    SetLastError(0);
    if (!path || !ReadXmlFile(path, kMaxXmlFileBytes, bytes)) {
        DWORD e = GetLastError();
        return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? "missing" : "";
    }
    unsigned long long h = 14695981039346656037ull;
    for (unsigned char c : bytes)
        h = (h ^ c) * 1099511628211ull;
    char stamp[48];
    snprintf(stamp, sizeof stamp, "%llu:%016llx", (unsigned long long)bytes.size(), h);
    return stamp;
}

// Whether a node has a sibling before it.
bool HasOtherSiblingBefore(IXMLDOMNode *node)
{
    CComPtr<IXMLDOMNode> previous;
    return node && SUCCEEDED(node->get_previousSibling(&previous)) && previous;
}

} // namespace

CHistoryXmlMgr::CHistoryXmlMgr() {}

CHistoryXmlMgr::~CHistoryXmlMgr()
{
    m_session.Release();
    m_recipients.Release();
    m_messages.Release();
    m_history.Release();
    m_file.Release();
}

bool CHistoryXmlMgr::FindHistory()
{
    m_history.Release();
    CComPtr<IXMLDOMNode> first;
    _bstr_t name;
    if (!m_root || FAILED(m_root->get_firstChild(&first)) || !first || FAILED(GetNodeName(first, name)) ||
        name != _bstr_t(L"history"))
        return false;
    m_history = first;
    return true;
}

int CHistoryXmlMgr::LoadKeepingSessions(const wchar_t *path)
{
    m_recovered = false;
    // Taken before the bytes are read: a change in between makes the next
    // checked save read the file again, never lose it.
    m_stamp = FileStamp(path);
    if (Load(path))
        return 1;
    std::string bytes;
    if (LastLoadResult() != kXmlMalformed || !ReadXmlFile(path, kMaxXmlFileBytes, bytes) || !CutToLastSession(bytes) ||
        !LoadUtf8(bytes))
        return 0;
    m_recovered = true;
    return 1;
}

bool CHistoryXmlMgr::LoadUtf8(const std::string &bytes)
{
    const size_t bom = bytes.compare(0, 3, "\xEF\xBB\xBF") ? 0 : 3;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + bom, (int)(bytes.size() - bom),
                                nullptr, 0);
    if (n <= 0)
        return false;
    std::wstring text((size_t)n, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data() + bom, (int)(bytes.size() - bom), &text[0], n);
    return SUCCEEDED(LoadXml(text.c_str())) && FindRoot();
}

bool CHistoryXmlMgr::LoadText(const std::string &bytes) { return LoadUtf8(bytes) && FindHistory(); }

bool CHistoryXmlMgr::LoadFile(const wchar_t *path)
{
    m_path = path ? path : L"";
    bool loaded = LoadKeepingSessions(path) != 0;
    if (loaded && FindHistory()) {
        m_damaged = false;
        return true;
    }
    m_damaged = loaded || LastLoadResult() == kXmlMalformed;
    return false;
}

int CHistoryXmlMgr::OpenForHistoryFile(ITQHistoryFile *file)
{
    if (!file)
        return 0;
    _bstr_t name = ProvHistoryFileGetFileName(file);
    m_path = name.length() ? static_cast<const wchar_t *>(name) : L"";
    m_damaged = false;
    if (LoadKeepingSessions(m_path.c_str())) {
        if (!FindHistory())
            return 0;
        return AppendSession(file) && m_messages ? 1 : 0;
    }
    if (LastLoadResult() == ::kXmlUnreadable)
        return 0;
    m_damaged = LastLoadResult() == kXmlMalformed;
    // Missing or unreadable: a document of its own, which the store saves
    // over the file when it closes it.
    if (!New())
        return 0;
    m_history = AppendElement(m_root, L"history");
    if (!m_history)
        return 0;
    return AppendSession(file) && m_messages ? -1 : 0;
}

int CHistoryXmlMgr::OpenForAppending(ITQHistoryFile *file)
{
    if (!file)
        return 0;
    _bstr_t name = ProvHistoryFileGetFileName(file);
    HistoryAppendPoint point;
    if (!name.length() || !FindHistoryAppendPoint(name, point))
        return OpenForHistoryFile(file);
    m_path = static_cast<const wchar_t *>(name);
    m_damaged = false;
    if (!New())
        return 0;
    m_history = AppendElement(m_root, L"history");
    if (!m_history || !AppendSession(file) || !m_messages)
        return 0;
    m_appending = true;
    m_appendPoint = point;
    return 1;
}

HRESULT CHistoryXmlMgr::SaveAppended(const wchar_t *path)
{
    if (!m_appending || !path || lstrcmpiW(path, m_path.c_str()))
        return S_FALSE;
    std::string text;
    HRESULT hr = SaveToText(text);
    if (FAILED(hr))
        return hr;
    // The document's text is the head, the new session and the closing
    // lines; the session and the closing lines go into the file.
    const char head[] = "<?xml version=\"1.0\"?>\r\n<Ostrel>\r\n\t<Quillet version=\"1.0\">\r\n\t\t<history>\r\n";
    const size_t headSize = sizeof head - 1, closing = strlen(kHistoryClosingLines);
    if (text.size() < headSize + closing || text.compare(0, headSize, head) ||
        text.compare(text.size() - closing, closing, kHistoryClosingLines) ||
        text.compare(headSize, 11, "\t\t\t<session"))
        return S_FALSE;
    hr = WriteHistoryAppend(path, m_appendPoint, text.substr(headSize));
    if (hr == S_OK)
        m_appended = true;
    return hr;
}

int CHistoryXmlMgr::ReadCurrentFile(CHistoryXmlMgr &whole)
{
    if (!whole.LoadKeepingSessions(m_path.c_str())) {
        XmlLoadResult result = whole.LastLoadResult();
        if (result == kXmlMissing || result == kXmlMalformed) {
            m_appending = false;
            m_damaged = result == kXmlMalformed;
            // Standing alone, the document is saved over the file (a
            // damaged one is moved aside first).
            m_stamp = "missing";
            return m_damaged ? -1 : 0;
        }
        return -2;
    }
    return whole.FindHistory() ? 1 : -2;
}

int CHistoryXmlMgr::LoadWhole()
{
    if (!m_appending)
        return 1;
    // While the file is as this document last wrote it, its last session
    // is this document's own.
    const bool ownLast = m_appended && HistoryFileIsAsWritten(m_path.c_str(), m_appendPoint);
    CHistoryXmlMgr whole;
    int read = ReadCurrentFile(whole);
    if (read != 1)
        return read;
    CComPtr<IXMLDOMNode> last, removed;
    if (ownLast && SUCCEEDED(whole.m_history->get_lastChild(&last)) && last)
        whole.m_history->removeChild(last, &removed);
    if (!MergeSessionsFrom(whole.m_history))
        return -2;
    m_appending = false;
    m_recovered = whole.m_recovered;
    m_stamp = whole.m_stamp;
    return 1;
}

HRESULT CHistoryXmlMgr::SaveIfUnchanged(const wchar_t *path)
{
    if (!path || FileStamp(path) != m_stamp)
        return S_FALSE;
    HRESULT hr = Save(path);
    if (SUCCEEDED(hr))
        m_stamp = FileStamp(path);
    return hr;
}

int CHistoryXmlMgr::TakeInChangedFile()
{
    CHistoryXmlMgr now;
    int read = ReadCurrentFile(now);
    // A file gone or damaged since: the sessions read before stay, and the
    // document is saved in its place.
    if (read != 1)
        return read;
    // The sessions read before go; the one this document writes, always
    // the last, stays.
    if (!m_history)
        return -2;
    for (;;) {
        CComPtr<IXMLDOMNode> first, last, removed;
        m_history->get_firstChild(&first);
        m_history->get_lastChild(&last);
        if (!first || (HasOpenSession() && !HasOtherSiblingBefore(last)))
            break;
        if (FAILED(m_history->removeChild(first, &removed)))
            return -2;
    }
    if (!MergeSessionsFrom(now.m_history))
        return -2;
    m_stamp = now.m_stamp;
    m_recovered = now.m_recovered;
    return 1;
}

bool CHistoryXmlMgr::AppendSession(ITQHistoryFile *file)
{
    m_messages.Release();
    m_recipients.Release();
    m_session = AppendElement(m_history, L"session");
    if (!m_session || !file)
        return false;
    _bstr_t conference = ProvHistoryFileGetConferenceId(file);
    if (conference.length())
        SetAttribute(m_session, L"id", conference);
    if (ProvHistoryFileGetType(file) == TQHistoryBroadcastSent) {
        m_recipients = AppendElement(m_session, L"recipients");
        long count = ProvHistoryFileGetRecipientCount(file);
        for (long i = 0; m_recipients && i < count; i++) {
            CComPtr<ITQContact> contact;
            if (SUCCEEDED(ProvHistoryFileGetRecipient(file, i, &contact)) && contact)
                AppendText(m_recipients, L"user", ProvContactGetDisplayName(contact));
        }
        if (m_recipients && count == 0 && ProvHistoryFileIsSystemBroadcast(file))
            AppendText(m_recipients, L"user", LoadResString(IDS_SYSTEM_BROADCAST_LABEL));
    }
    m_messages = AppendElement(m_session, L"messages");
    return true;
}

bool CHistoryXmlMgr::AppendText(IXMLDOMNode *parent, const wchar_t *name, const wchar_t *text)
{
    CComPtr<IXMLDOMNode> node = CreateElement(name);
    CComPtr<IXMLDOMNode> added;
    return node && SUCCEEDED(node->put_text(_bstr_t(XmlSafeText(text).c_str()))) &&
           SUCCEEDED(parent->appendChild(node, &added)) && added;
}

bool CHistoryXmlMgr::WriteMessage(const wchar_t *sender, const wchar_t *text, int kind, DATE time,
                                  const wchar_t *fileName, const wchar_t *fileId, const wchar_t *fileSize,
                                  const wchar_t *fileHash)
{
    if (!m_messages)
        return false;
    CComPtr<IXMLDOMNode> message = AppendElement(m_messages, L"message");
    if (!message)
        return false;
    m_unsaved = true;
    wchar_t number[16];
    _snwprintf(number, 16, L"%d", kind);
    number[15] = 0;
    AppendText(message, L"type", number);
    AppendText(message, L"sender", sender);
    AppendText(message, L"time", HistoryTimeText(time));
    AppendText(message, L"text", text);
    if (kind == kHistoryFileEntry) {
        const struct {
            const wchar_t *name, *value;
        } files[] = {{L"filename", fileName}, {L"fileid", fileId}, {L"filesize", fileSize}, {L"filehash", fileHash}};
        for (const auto &f : files)
            if (f.value && *f.value)
                AppendText(message, f.name, f.value);
    }
    return true;
}

void CHistoryXmlMgr::FormatXml(const char *input, std::string &output)
{
    IndentXml(input, kHistoryDepths, kHistoryDepthRows, output);
}
