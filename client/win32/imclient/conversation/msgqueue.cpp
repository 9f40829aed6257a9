/*
 * Holds conversation events as heap entries in arrival order. The four typed adders reject empty
 * input, build one entry and hand it to Add, which links it at the tail or destroys it. The list
 * stores bare pointers, so entries and their RTF are freed by Clear, not by the queue's
 * destructor.
 */
#include "msgqueue.h"

#include <stdlib.h>
#include <string.h>

#include <new>

MessageQueueEntry::Kind MessageQueueEntry::GetKind() const
{
    if (message)
        return kMessage;
    if (file)
        return kFile;
    if (notice.length())
        return kNotice;
    if (rtf)
        return kOwnText;
    return kNone;
}

// Takes ownership whatever the result: when the list refuses the entry, it is destroyed here, so a
// caller must not touch it afterwards. A null entry means the adder's allocation failed.
bool CMessageQueue::Add(MessageQueueEntry *entry)
{
    if (!entry)
        return false;
    if (m_list.AddTail(entry) < 0) {
        free(entry->rtf);
        delete entry;
        return false;
    }
    return true;
}

bool CMessageQueue::AddMessage(ITQInstantMessage *message, DWORD firstMessage)
{
    if (!message)
        return false;
    MessageQueueEntry *entry = new (std::nothrow) MessageQueueEntry;
    if (entry) {
        entry->message = message;
        entry->value = firstMessage;
    }
    return Add(entry);
}

bool CMessageQueue::AddFile(ITQFileTransfer *file, DATE time)
{
    if (!file)
        return false;
    MessageQueueEntry *entry = new (std::nothrow) MessageQueueEntry;
    if (entry) {
        entry->file = file;
        entry->time = time;
    }
    return Add(entry);
}

bool CMessageQueue::AddNotice(const _bstr_t &text)
{
    if (!text.length())
        return false;
    MessageQueueEntry *entry = new (std::nothrow) MessageQueueEntry;
    if (entry)
        entry->notice = text;
    return Add(entry);
}

bool CMessageQueue::AddOwnText(const char *rtf, int length, DATE time)
{
    if (!rtf || length < 0)
        return false;
    char *copy = (char *)malloc((size_t)length + 1);
    if (!copy)
        return false;
    memcpy(copy, rtf, (size_t)length);
    // For 5 bytes of RTF, 6 are allocated, the zero goes to copy[5] and rtfLength stays 5.
    copy[length] = 0;
    MessageQueueEntry *entry = new (std::nothrow) MessageQueueEntry;
    if (!entry) {
        free(copy);
        return false;
    }
    entry->rtf = copy;
    entry->rtfLength = length;
    entry->time = time;
    return Add(entry);
}

int CMessageQueue::Clear()
{
    while (m_list.GetCount()) {
        MessageQueueEntry *entry = (MessageQueueEntry *)m_list.RemoveHead();
        // The entry has no destructor for this buffer; it is null for the other kinds, which free
        // accepts.
        free(entry->rtf);
        delete entry;
    }
    return 1;
}
