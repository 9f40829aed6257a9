// One entry of a transcript as the renderer draws it: built by the
// conversation window for file offers and by the history loader for loaded
// entries, consumed by the transcript viewers. All but the kind are shared
// texts.
#ifndef TRANSCRIPTENTRY_H
#define TRANSCRIPTENTRY_H

#include <windows.h>
#include <comdef.h>

class CFullTextWndMessage {
public:
    CFullTextWndMessage(const _bstr_t &sender, const _bstr_t &time, const _bstr_t &text, long kind,
                        const _bstr_t &fileName, const _bstr_t &fileId, const _bstr_t &fileSize,
                        const _bstr_t &fileHash)
        : m_sender(sender), m_time(time), m_text(text), m_kind(kind), m_fileName(fileName), m_fileId(fileId),
          m_fileSize(fileSize), m_fileHash(fileHash)
    {
    }
    virtual ~CFullTextWndMessage() {}

    _bstr_t m_sender; // the sender's display name
    _bstr_t m_time;   // the entry's time as text
    _bstr_t m_text;   // plain
    long m_kind;      // the entry types of the conversation record; 8 for a loaded history
    _bstr_t m_fileName;
    _bstr_t m_fileId;   // the provider's id of an offered file
    _bstr_t m_fileSize; // decimal
    _bstr_t m_fileHash;
};

#endif
