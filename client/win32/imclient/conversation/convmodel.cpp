/*
 * Records conversation entries and turns them into the plain-text transcript. AddEntry creates an
 * entry, fills it and hands it to the list, which stores bare pointers, so CConversation's
 * destructor has to call DeleteAll. GetText walks the same list from the oldest entry and takes
 * the heading's time from the first one.
 */
#include "convmodel.h"

#include <new>
#include <string>

#include "core/tqclres.h"
#include "core/tqrestext.h"
#include "emoticons.h"

namespace {

std::wstring Wide(const _bstr_t &text)
{
    return text.length() ? std::wstring((const wchar_t *)text, text.length()) : std::wstring();
}

} // namespace

void CConvElements::SetTime(DATE time) { m_time = ConvTime::Valid(time == 0 ? ConvTimeNow() : time); }

int CConvElements::GetDisplayLength() const
{
    if (m_shownLength >= 0)
        return m_shownLength;
    std::wstring text = Wide(m_text);
    return EmoticonDisplayLength(text.c_str(), (int)text.size());
}

void CConvParts::DeleteAll()
{
    while (m_list.GetCount())
        delete (CConvElements *)m_list.RemoveHead();
}

void CConversation::AddEntry(DATE time, const _bstr_t &text, const _bstr_t &senderName, int type, int *recipients,
                             const _bstr_t &fileName, const _bstr_t &fileId, const _bstr_t &fileSize,
                             const _bstr_t &fileHash)
{
    // The array was handed over with the call, so it is freed here although no entry is made.
    if (m_recordingStopped) {
        delete[] recipients;
        return;
    }
    CConvElements *entry = new CConvElements;
    entry->SetTime(time);
    entry->m_recipients = recipients;
    entry->m_text = text;
    entry->m_senderName = senderName;
    entry->m_type = type;
    if (fileName.length())
        entry->m_fileName = fileName;
    if (fileId.length())
        entry->m_fileId = fileId;
    if (fileSize.length())
        entry->m_fileSize = fileSize;
    if (fileHash.length())
        entry->m_fileHash = fileHash;
    // Deleting the entry frees its recipient array too, through its destructor.
    if (m_entries.AddTail(entry) < 0)
        delete entry;
}

void CConversation::GetText(_bstr_t &out)
{
    const int count = m_entries.GetCount();
    if (!count)
        return;
    // The text grows in a local string and reaches `out` in one step at the end; bad_alloc is
    // turned into the COM error that _bstr_t raises itself.
    try {
        std::wstring text = Wide(LoadResString(IDS_TRANSCRIPT_START));
        text += L"(" + Wide(FormatConvTime(m_entries.GetAt(0)->m_time, false)) + L")\r\n\r\n";
        for (int i = 0; i < count; i++) {
            const CConvElements *entry = m_entries.GetAt(i);
            text += Wide(entry->m_senderName) + L" (" + Wide(FormatConvTime(entry->m_time, false)) + L")\r\n";
            text += Wide(entry->m_text) + L"\r\n\r\n";
        }
        out += text.c_str();
    } catch (const std::bad_alloc &) {
        _com_issue_error(E_OUTOFMEMORY);
    }
}
