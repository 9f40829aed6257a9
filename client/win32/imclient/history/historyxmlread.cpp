// History documents: reading sessions and messages, the most recent
// entries, merging another file's sessions and dropping old messages.
#include "historyxmlmgr.h"

#include "core/clientseams.h"
#include "historytime.h"

#include <math.h>

#include <string>

namespace {

CComPtr<IXMLDOMNodeList> ChildrenOf(IXMLDOMNode *node)
{
    CComPtr<IXMLDOMNodeList> children;
    if (node && FAILED(node->get_childNodes(&children)))
        children.Release();
    return children;
}

long LengthOf(IXMLDOMNodeList *list)
{
    long n = 0;
    if (!list || FAILED(list->get_length(&n)))
        return 0;
    return n;
}

CComPtr<IXMLDOMNode> ItemOf(IXMLDOMNodeList *list, long i)
{
    CComPtr<IXMLDOMNode> node;
    if (list && i >= 0 && FAILED(list->get_item(i, &node)))
        node.Release();
    return node;
}

// The text of an element as it was stored: its text and CDATA children
// joined, with the white space at either end that the DOM's own text
// property would trim.
_bstr_t StoredText(IXMLDOMNode *element)
{
    std::wstring text;
    CComPtr<IXMLDOMNodeList> children = ChildrenOf(element);
    for (long i = 0, n = LengthOf(children); i < n; i++) {
        CComPtr<IXMLDOMNode> child = ItemOf(children, i);
        DOMNodeType type = NODE_INVALID;
        VARIANT value;
        VariantInit(&value);
        if (child && SUCCEEDED(child->get_nodeType(&type)) && (type == NODE_TEXT || type == NODE_CDATA_SECTION) &&
            SUCCEEDED(child->get_nodeValue(&value)) && value.vt == VT_BSTR && value.bstrVal)
            text.append(value.bstrVal, SysStringLen(value.bstrVal));
        VariantClear(&value);
    }
    BSTR copy = SysAllocStringLen(text.data(), (UINT)text.size());
    if (!copy)
        _com_issue_error(E_OUTOFMEMORY);
    return _bstr_t(copy, false);
}

} // namespace

CComPtr<IXMLDOMNodeList> CHistoryXmlMgr::ElementsNamed(const wchar_t *name)
{
    CComPtr<IXMLDOMNodeList> list;
    if (!m_document || FAILED(m_document->getElementsByTagName(_bstr_t(name), &list)))
        list.Release();
    return list;
}

long CHistoryXmlMgr::GetSessionCount()
{
    m_list = ChildrenOf(m_history);
    return LengthOf(m_list);
}

long CHistoryXmlMgr::SelectChild(long n, const wchar_t *name, CComPtr<IXMLDOMNode> &current)
{
    current = FindChildByName(ChildrenOf(ItemOf(m_list, n)), name);
    return LengthOf(ChildrenOf(current));
}

long CHistoryXmlMgr::FindMessages(long n) { return SelectChild(n, L"messages", m_messages); }

long CHistoryXmlMgr::FindRecipients(long n) { return SelectChild(n, L"recipients", m_recipients); }

_bstr_t CHistoryXmlMgr::GetRecipient(long i)
{
    CComPtr<IXMLDOMNode> child = ItemOf(ChildrenOf(m_recipients), i);
    _bstr_t name, text(L"");
    if (child && SUCCEEDED(GetNodeName(child, name)) && name == _bstr_t(L"user"))
        text = StoredText(child);
    return text;
}

long CHistoryXmlMgr::GetTotalMessageCount() { return LengthOf(ElementsNamed(L"message")); }

bool CHistoryXmlMgr::ReadEntry(long i, bool rawTime, HistoryEntry &entry)
{
    entry = HistoryEntry();
    m_message = ItemOf(ChildrenOf(m_messages), i);
    _bstr_t name;
    if (!m_message || FAILED(GetNodeName(m_message, name)) || name != _bstr_t(L"message"))
        return false;
    CComPtr<IXMLDOMNodeList> children = ChildrenOf(m_message);
    CComPtr<IXMLDOMNode> sender = FindChildByName(children, L"sender");
    CComPtr<IXMLDOMNode> time = FindChildByName(children, L"time");
    CComPtr<IXMLDOMNode> text = FindChildByName(children, L"text");
    if (!sender || !time || !text)
        return false;
    _bstr_t stored = StoredText(time);
    entry.sender = StoredText(sender);
    entry.text = StoredText(text);
    entry.time = rawTime ? stored : HistoryTimeDisplay(stored.length() ? static_cast<const wchar_t *>(stored) : L"");
    CComPtr<IXMLDOMNode> type = FindChildByName(children, L"type");
    entry.kind = type ? ParseHistoryEntryKind(StoredText(type)) : 0;
    if (entry.kind == kHistoryFileEntry) {
        const struct {
            const wchar_t *name;
            _bstr_t *value;
        } files[] = {{L"filename", &entry.fileName},
                     {L"fileid", &entry.fileId},
                     {L"filesize", &entry.fileSize},
                     {L"filehash", &entry.fileHash}};
        for (const auto &f : files) {
            CComPtr<IXMLDOMNode> node = FindChildByName(children, f.name);
            if (node)
                *f.value = StoredText(node);
        }
    }
    return true;
}

long CHistoryXmlMgr::CollectRecent(long limit, std::vector<long> &sessions, std::vector<long> &indexes,
                                   long &sessionCount)
{
    sessions.clear();
    indexes.clear();
    if (!m_list)
        GetSessionCount();
    long total = sessionCount < LengthOf(m_list) ? sessionCount : LengthOf(m_list);
    long visited = 0;
    for (long s = total - 1; s >= 0 && (long)indexes.size() < limit; s--) {
        sessions.push_back(s);
        visited++;
        for (long m = FindMessages(s) - 1; m >= 0 && (long)indexes.size() < limit; m--)
            indexes.push_back(m);
    }
    sessionCount = visited;
    return (long)indexes.size();
}

bool CHistoryXmlMgr::MergeSessionsFrom(IXMLDOMNode *otherHistory)
{
    if (!m_history || !otherHistory)
        return false;
    CComPtr<IXMLDOMNode> first;
    m_history->get_firstChild(&first);
    VARIANT before;
    VariantInit(&before);
    if (first) {
        before.vt = VT_UNKNOWN;
        before.punkVal = first;
    }
    for (;;) {
        CComPtr<IXMLDOMNode> child, moved;
        if (FAILED(otherHistory->get_firstChild(&child)) || !child)
            return true;
        // Inserting takes the node out of the other document.
        if (FAILED(m_history->insertBefore(child, before, &moved)) || !moved)
            return false;
    }
}

void CHistoryXmlMgr::PurgeOlderThan(long days)
{
    SYSTEMTIME clock;
    g_clientSeams.getLocalTime(&clock);
    DATE now = 0;
    SystemTimeToVariantTime(&clock, &now);
    const double limit = (double)days * 86400;
    CComPtr<IXMLDOMNodeList> sessions = ElementsNamed(L"session");
    for (long s = 0, count = LengthOf(sessions); s < count; s++) {
        CComPtr<IXMLDOMNode> messages = FindChildByName(ChildrenOf(ItemOf(sessions, s)), L"messages");
        CComPtr<IXMLDOMNodeList> children = ChildrenOf(messages);
        for (long m = LengthOf(children) - 1; m >= 0; m--) {
            CComPtr<IXMLDOMNode> message = ItemOf(children, m), time, removed;
            _bstr_t name, stored;
            if (!message || FAILED(GetNodeName(message, name)) || name != _bstr_t(L"message"))
                continue;
            time = FindChildByName(ChildrenOf(message), L"time");
            DATE when = 0;
            if (time)
                stored = StoredText(time);
            if (!time || !HistoryTimeLocalDate(stored.length() ? static_cast<const wchar_t *>(stored) : L"", when))
                continue;
            if (trunc((now - when) * 86400 + 5.787037037037037e-6) > limit)
                messages->removeChild(message, &removed);
        }
    }
}

void CHistoryXmlMgr::RemoveEmptySessions()
{
    CComPtr<IXMLDOMNodeList> sessions = ElementsNamed(L"session");
    for (long s = LengthOf(sessions) - 1; s >= 0; s--) {
        CComPtr<IXMLDOMNode> session = ItemOf(sessions, s), parent, removed;
        CComPtr<IXMLDOMNode> messages = FindChildByName(ChildrenOf(session), L"messages");
        if (session && LengthOf(ChildrenOf(messages)) == 0 && SUCCEEDED(session->get_parentNode(&parent)) && parent)
            parent->removeChild(session, &removed);
    }
}
