// Stand-ins for the provider's history file and contact objects that the
// history documents ask for their file name, conference id, type and
// recipients. They live on the test's stack; references are only counted.
#ifndef HISTORYFAKES_H
#define HISTORYFAKES_H

#include <comdef.h>

#include "tqcontract.h"

#include <string>
#include <vector>

namespace hft {

// Lets history code run against plain objects whose public fields a test fills in and can change
// between calls. The template supplies the IUnknown part, the two fakes below answer from their
// fields through Text, and the file fake hands out the contacts listed in its recipients. Since a
// count reaching zero deletes nothing, the test must keep each fake alive for as long as the
// tested code may hold a pointer to it.
template <class I> class FakeUnknown : public I {
public:
    STDMETHOD(QueryInterface)(REFIID, void **out) override
    {
        *out = nullptr;
        // Refuses every interface, IUnknown included, so code under test can use a fake only
        // through the interface pointer it was given.
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    // Starts at 0, not 1, so a test reads here just the references taken and not yet given back.
    ULONG refs = 0;
};

// Gives the caller a new BSTR to free with SysFreeString. The explicit length keeps embedded null
// characters, and an empty value becomes an empty string rather than a null pointer.
inline HRESULT Text(const std::wstring &value, BSTR *out)
{
    *out = SysAllocStringLen(value.data(), (UINT)value.size());
    return S_OK;
}

// The parameter list comes in its own parentheses so that its commas don't split the macro
// argument. The out parameters stay untouched, so a caller must look at the result before reading
// them.
#define HFT_NOT_USED(name, params) \
    STDMETHOD(name) params override { return E_NOTIMPL; }

class FakeContact : public FakeUnknown<ITQContact> {
public:
    FakeContact(const wchar_t *name, const wchar_t *id) : displayName(name), userId(id) {}
    STDMETHOD(GetDisplayName)(BSTR *out) override { return Text(displayName, out); }
    STDMETHOD(GetDisplayUserID)(BSTR *out) override { return Text(userId, out); }
    HFT_NOT_USED(GetDN, (BSTR *))
    HFT_NOT_USED(SetDisplayName, (BSTR))
    HFT_NOT_USED(GetFirstName, (BSTR *))
    HFT_NOT_USED(GetLastName, (BSTR *))
    HFT_NOT_USED(GetFullName, (BSTR *))
    HFT_NOT_USED(GetAvailability, (TQPresenceState *))
    HFT_NOT_USED(GetAvailabilityText, (BSTR *))
    HFT_NOT_USED(GetProperties, (long *))
    HFT_NOT_USED(GetProperty, (long, BSTR *, BSTR *))
    HFT_NOT_USED(GetParentFolder, (ITQFolder **))
    HFT_NOT_USED(ApproveContactAdd, (long))
    HFT_NOT_USED(IsInContactList, (long *))
    HFT_NOT_USED(GetTitle, (BSTR *))
    HFT_NOT_USED(GetDepartment, (BSTR *))
    HFT_NOT_USED(GetEMailAddress, (BSTR *))
    HFT_NOT_USED(GetSequence, (long *))
    HFT_NOT_USED(SetSequence, (long))
    HFT_NOT_USED(GetIPAddress, (BSTR *))
    HFT_NOT_USED(SubscribeToContact, ())
    HFT_NOT_USED(UnsubscribeFromContact, ())
    HFT_NOT_USED(GetAuthId, (BSTR *))
    HFT_NOT_USED(IsMobile, (long *))
    HFT_NOT_USED(IsLowBandwidth, (long *))
    HFT_NOT_USED(GetLocation, (BSTR *))
    HFT_NOT_USED(GetExportID, (BSTR *))

    std::wstring displayName, userId;
};

class FakeHistoryFile : public FakeUnknown<ITQHistoryFile> {
public:
    STDMETHOD(GetFileName)(BSTR *out) override { return Text(fileName, out); }
    STDMETHOD(GetType)(TQHistoryType *out) override
    {
        *out = type;
        return S_OK;
    }
    STDMETHOD(GetConferenceId)(BSTR *out) override { return Text(conferenceId, out); }
    STDMETHOD(GetRecipientCount)(long *out) override
    {
        *out = (long)recipients.size();
        return S_OK;
    }
    STDMETHOD(GetRecipient)(long i, ITQContact **out) override
    {
        *out = nullptr;
        // A null entry still counts in GetRecipientCount: with a contact and then a null the count
        // is 2, index 0 succeeds and index 1 fails with the out pointer null.
        if (i < 0 || i >= (long)recipients.size() || !recipients[i])
            return E_FAIL;
        *out = recipients[i];
        (*out)->AddRef();
        return S_OK;
    }
    STDMETHOD(IsSystemBroadcast)(long *out) override
    {
        *out = systemBroadcast;
        return S_OK;
    }
    HFT_NOT_USED(AddMessage, (BSTR, BSTR, INT, DATE, BSTR, BSTR, BSTR, BSTR))
    // The pending message of the add event; fails when `messageFails`.
    STDMETHOD(GetMessageData)(BSTR *sender, BSTR *text, INT *kind, DATE *time, BSTR *fileName, BSTR *fileId,
                              BSTR *fileSize, BSTR *fileHash) override
    {
        // Checked before anything is written, so on failure the caller's variables keep their old
        // values.
        if (messageFails)
            return E_FAIL;
        Text(message.sender, sender);
        Text(message.text, text);
        *kind = message.kind;
        *time = message.time;
        Text(message.fileName, fileName);
        Text(message.fileId, fileId);
        Text(message.fileSize, fileSize);
        Text(message.fileHash, fileHash);
        return S_OK;
    }
    // Equal when both stand for the same record (`record`, else the object).
    STDMETHOD(IsEqual)(ITQHistoryFile *other, long *out) override
    {
        const void *mine = record ? record : this;
        // The cast is unchecked: `other` must be null or another FakeHistoryFile. Null compares as
        // not equal.
        const FakeHistoryFile *that = static_cast<FakeHistoryFile *>(other);
        *out = that && (that->record ? that->record : that) == mine;
        return S_OK;
    }
    HFT_NOT_USED(Close, ())
    HFT_NOT_USED(Load, ())
    HFT_NOT_USED(AddRecipient, (ITQContact *))
    HFT_NOT_USED(SetSystemBroadcast, ())
    HFT_NOT_USED(GetBroadcastFileName, (BSTR *))
    HFT_NOT_USED(AddConferenceId, (BSTR))
    STDMETHOD(IsSameFile)(BSTR name, long *out) override
    {
        *out = name && !lstrcmpiW(name, fileName.c_str());
        return S_OK;
    }

    // IsSameFile compares this whole string ignoring letter case, so a path and its bare file name
    // don't match.
    std::wstring fileName, conferenceId;
    TQHistoryType type = TQHistoryConversation;
    // A null entry is a recipient the provider fails to give.
    std::vector<ITQContact *> recipients;
    // Set directly by the test, as SetSystemBroadcast is not implemented here.
    long systemBroadcast = 0;
    struct Message {
        std::wstring sender, text;
        INT kind = 0;
        DATE time = 0;
        std::wstring fileName, fileId, fileSize, fileHash;
    } message;
    bool messageFails = false;
    // Only the address is compared, never read through. Two fakes given the same address are equal
    // though they are separate objects.
    const void *record = nullptr;
};

#undef HFT_NOT_USED

} // namespace hft

#endif
