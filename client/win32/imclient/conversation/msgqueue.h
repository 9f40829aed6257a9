// The events a conversation window receives while its transcript is still
// loading the previous history: held in arrival order and replayed once the
// load has finished, then cleared. GUI thread only.
#ifndef MSGQUEUE_H
#define MSGQUEUE_H

#include <windows.h>
#include <comdef.h>

#include "tqatlptr.h"
#include "tqcontract.h"
#include "util/tqalist.h"

// One held event; exactly one of message, file, notice text or RTF is set,
// and Kind tests them in that order.
struct MessageQueueEntry {
    enum Kind { kNone = 0, kMessage = 1, kFile = 2, kNotice = 3, kOwnText = 4 };

    _bstr_t notice;                          // kNotice: the room's disclaimer
    DWORD value = 0;                         // kMessage: the first-message flag
    CComPtr<ITQInstantMessage> message;      // kMessage
    CComPtr<ITQFileTransfer> file;           // kFile
    char *rtf = nullptr;                     // kOwnText: a copy with one zero byte added
    DATE time = 0;                           // kFile and kOwnText
    int rtfLength = 0;                       // the copy's bytes without that zero

    Kind GetKind() const;
};

class CMessageQueue {
public:
    CMessageQueue() {}
    // Empties the list only.
    virtual ~CMessageQueue() {}
    CMessageQueue(const CMessageQueue &) = delete;
    CMessageQueue &operator=(const CMessageQueue &) = delete;

    // Each adds one entry at the tail (with a reference of its own to the
    // object; the RTF is copied); false when memory runs out.
    bool AddMessage(ITQInstantMessage *message, DWORD firstMessage);
    bool AddFile(ITQFileTransfer *file, DATE time);
    bool AddNotice(const _bstr_t &text);
    bool AddOwnText(const char *rtf, int length, DATE time);

    int GetCount() const { return m_list.GetCount(); }
    MessageQueueEntry *GetAt(int index) { return (MessageQueueEntry *)m_list.GetAt(index); }
    // Removes every entry from the head, releasing its objects and freeing
    // its texts. Returns 1.
    int Clear();

private:
    bool Add(MessageQueueEntry *entry);
    CAList m_list;
};

#endif
