// History documents: reading sessions and messages, the most recent
// entries, merging another file's sessions and dropping old messages.
#include "historyxmlmgr.h"

#include "core/clientseams.h"
#include "historytime.h"
#include "util/xmldomview.h"

#include <math.h>

#include <string>

namespace {

// Reading goes through m_reader, which walks a view of the "history" element: GetSessionCount
// selects the sessions, FindMessages or FindRecipients then makes one session's children current,
// and ReadEntry or GetRecipient takes those by position. Merging, purging and removing empty
// sessions change the DOM nodes directly. The list helpers turn a null node or a failed call into
// null or zero, so a loop over a missing element simply does not run.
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

// A text read as a string, with any zeros it holds.
_bstr_t Bstr(const std::wstring &text)
{
    BSTR copy = SysAllocStringLen(text.data(), (UINT)text.size());
    if (!copy)
        _com_issue_error(E_OUTOFMEMORY);
    // With false the _bstr_t takes over the string instead of copying it, and frees it later.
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
    return m_reader.SelectSessions(m_history ? std::unique_ptr<XmlNodeView>(new CXmlDomView(m_history)) : nullptr);
}

long CHistoryXmlMgr::FindMessages(long n) { return m_reader.FindMessages(n); }

long CHistoryXmlMgr::FindRecipients(long n) { return m_reader.FindRecipients(n); }

_bstr_t CHistoryXmlMgr::GetRecipient(long i) { return Bstr(m_reader.GetRecipient(i)); }

long CHistoryXmlMgr::GetTotalMessageCount() { return LengthOf(ElementsNamed(L"message")); }

bool CHistoryXmlMgr::ReadEntry(long i, bool rawTime, HistoryEntry &entry)
{
    // Cleared first, so a failed read leaves no values of an earlier entry behind.
    entry = HistoryEntry();
    HistoryReadEntry read;
    if (!m_reader.ReadEntry(i, read))
        return false;
    entry.sender = Bstr(read.sender);
    entry.time = rawTime ? Bstr(read.time) : HistoryTimeDisplay(read.time.c_str());
    entry.text = Bstr(read.text);
    entry.kind = read.kind;
    entry.fileName = Bstr(read.fileName);
    entry.fileId = Bstr(read.fileId);
    entry.fileSize = Bstr(read.fileSize);
    entry.fileHash = Bstr(read.fileHash);
    return true;
}

long CHistoryXmlMgr::CollectRecent(long limit, std::vector<long> &sessions, std::vector<long> &indexes,
                                   long &sessionCount)
{
    // The collected positions refer to the reader's current session list, so one is selected when
    // there is none yet.
    if (!m_reader.HasSessions())
        GetSessionCount();
    return m_reader.CollectRecent(limit, sessions, indexes, sessionCount);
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
        // The variant borrows the pointer without a reference of its own; `first` keeps the node
        // alive until the return, so the variant must not be cleared.
        before.vt = VT_UNKNOWN;
        before.punkVal = first;
    }
    // Every session goes before the same node, which keeps their order: A and B merged into a
    // history holding C give A C, then A B C. After a failure the sessions already moved stay
    // here.
    for (;;) {
        CComPtr<IXMLDOMNode> child, moved;
        if (FAILED(otherHistory->get_firstChild(&child)) || !child)
            return true;
        // Inserting takes the node out of the other document.
        if (FAILED(m_history->insertBefore(child, before, &moved)) || !moved)
            return false;
    }
}

// Only messages are removed here; a session emptied by this stays until RemoveEmptySessions runs.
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
        // Backwards, since a removal shifts the positions after it.
        for (long m = LengthOf(children) - 1; m >= 0; m--) {
            CComPtr<IXMLDOMNode> message = ItemOf(children, m), time, removed;
            _bstr_t name;
            std::wstring stored;
            if (!message || FAILED(GetNodeName(message, name)) || name != _bstr_t(L"message"))
                continue;
            time = FindChildByName(ChildrenOf(message), L"time");
            DATE when = 0;
            if (time)
                stored = HistoryStoredText(CXmlDomView(time));
            if (!time || !HistoryTimeLocalDate(stored.c_str(), when))
                continue;
            // Dates count days, so the difference times 86400 is an age in seconds. For 30 days
            // the limit is 2592000: a message exactly that old stays, one a second older goes.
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
        // A session without a "messages" child counts as empty too, and so does one just appended
        // that has no message yet.
        if (session && LengthOf(ChildrenOf(messages)) == 0 && SUCCEEDED(session->get_parentNode(&parent)) && parent)
            parent->removeChild(session, &removed);
    }
}
