// The record of one conversation that a conversation window keeps beside
// what it shows: the entries that passed through the window (messages, file
// offers, notices), oldest first, and the conference id. It is the source
// of the conversation's plain-text transcript and of the personal history
// written when the window closes. GUI thread only; texts are shared,
// reference-counted wide strings (an empty and a missing text are alike).
#ifndef CONVMODEL_H
#define CONVMODEL_H

#include <windows.h>
#include <comdef.h>

#include "convtime.h"
#include "util/tqalist.h"

// Entry types handed to the history file.
enum ConvEntryType {
    kEntryMessage = 0,
    kEntryAutoReply = 1,
    kEntryJoined = 3,
    kEntryLeft = 4,
    kEntryOnline = 5,
    kEntryOffline = 6,
    kEntryUndeliverable = 7,
    kEntryHistory = 8, // entries of a loaded history (transcripts only)
    kEntryFileOffer = 9,
};

// One entry of the conversation.
class CConvElements {
public:
    CConvElements() {}
    virtual ~CConvElements() { delete[] m_recipients; }
    CConvElements(const CConvElements &) = delete;
    CConvElements &operator=(const CConvElements &) = delete;

    // 0: now (the current local time, whole seconds); any other value is
    // stored as it is, valid.
    void SetTime(DATE time);
    // The character positions the text takes in a rich-edit transcript,
    // where every emoticon text form counts as one picture; for a message
    // the transcript showed shortened, what it showed (m_shownLength).
    int GetDisplayLength() const;

    // Filled only for an entry that offers a file; the size is text as the
    // provider gives it.
    _bstr_t m_fileName, m_fileId, m_fileSize, m_fileHash;
    _bstr_t m_senderName;
    // The plain text: a message's text without formatting, a notice's line.
    _bstr_t m_text;
    ConvTime m_time;
    int m_type = kEntryMessage;
    // Participant indexes ending with -1 (CParticipants::GetRecipients);
    // owned, may be null.
    int *m_recipients = nullptr;
    // The positions a shortened message took in the transcript (its
    // beginning and the line that tells of the rest); -1 when it showed
    // whole.
    int m_shownLength = -1;
};

// The ordered entries. The destructor only empties the list; DeleteAll
// deletes the entries.
class CConvParts {
public:
    CConvParts() {}
    virtual ~CConvParts() {}
    CConvParts(const CConvParts &) = delete;
    CConvParts &operator=(const CConvParts &) = delete;

    void DeleteAll();
    int GetCount() const { return m_list.GetCount(); }
    CConvElements *GetAt(int index) { return (CConvElements *)m_list.GetAt(index); }
    // -1 when no memory for the node is left (the entry is then not kept).
    int AddTail(CConvElements *entry) { return m_list.AddTail(entry); }

private:
    CAList m_list;
};

class CConversation {
public:
    CConversation() {}
    virtual ~CConversation() { m_entries.DeleteAll(); }
    CConversation(const CConversation &) = delete;
    CConversation &operator=(const CConversation &) = delete;

    // Appends an entry unless recording has stopped; takes over the
    // recipient array (freed when nothing is added). Texts are kept also
    // when empty; the four file texts only when they are not.
    void AddEntry(DATE time, const _bstr_t &text, const _bstr_t &senderName, int type, int *recipients,
                  const _bstr_t &fileName = _bstr_t(), const _bstr_t &fileId = _bstr_t(),
                  const _bstr_t &fileSize = _bstr_t(), const _bstr_t &fileHash = _bstr_t());
    // Appends the plain-text transcript to `out` (nothing without entries):
    // string 196 with the first entry's time, then each entry's sender,
    // time and text. CR LF line breaks. Raises E_OUTOFMEMORY with `out`
    // unchanged when memory runs out.
    void GetText(_bstr_t &out);

    CConvParts m_entries;
    _bstr_t m_conferenceId;
    // While non-zero nothing is recorded.
    int m_recordingStopped = 0;
};

#endif
