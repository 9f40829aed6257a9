// CTQFolder: one folder of the contact list, its contacts and sub-folders.
// Members that read the folder's contents refuse a folder without engine
// handle (E_ACCESSDENIED); every engine result is recorded as the
// provider's last error unless a member says otherwise.
#include "tqfolder.h"

#include <vector>

#include "tqcontact.h"
#include "tqlookup.h"
#include "tqproverror.h"

namespace {

// The methods pass the folder's engine handle to the engine and wrap the handles that come back in
// new contact or folder objects, which get the same owner. An object passed in is first resolved
// to its engine handle, or to the address of its handle field (its slot) where the engine may
// replace the handle. Adding contacts works on copied references, which AdoptCopy then settles
// against the slots. An engine result of 0 means success.
const uint32_t kFolderTextSize = 256;

// After the engine was given `copy`, a new reference to the record of the
// contact whose handle field is `slot`: when the engine kept the record the
// extra reference goes back; when it wrote another record into the copy,
// the contact gives up its old record and wraps the new one.
void AdoptCopy(RKMM_HANDLE copy, RKMM_HANDLE *slot)
{
    // A zero copy carries no reference, so the contact keeps the record it has.
    if (!copy)
        return;
    if (copy == *slot) {
        // The contact already holds one reference to this record and the copy is a second; only
        // the second is released.
        TQReleaseContact(&copy);
        return;
    }
    // The old record must be released before its handle is overwritten, or its reference would be
    // lost. The copy's reference moves into the slot and is therefore not released.
    CTQContact::ReleaseHandle(*slot);
    *slot = copy;
}

} // namespace

HRESULT tqFolderCreate(RKMM_HANDLE folder, ITQFolder **out, IUnknown *owner)
{
    return tqWrapperCreate<CTQFolder>(folder, out, owner);
}

int CTQFolder::ResolveUserID(const wchar_t *userId, std::wstring *dn)
{
    // Cleared first, so the text is empty when the folder's user cannot be read.
    dn->clear();
    RKMM_HANDLE user = 0;
    if (int rc = TQFolderGetUser(m_handle, &user))
        return rc;
    return tqLookupUserId(m_owner, user, userId ? userId : L"", dn);
}

STDMETHODIMP CTQFolder::GetName(BSTR *name)
TQ_COM_TRY {
    return tqHandleTextOut(&TQGetFolderName, m_handle, kFolderTextSize, TqMapAlways, name);
}
TQ_COM_CATCH

STDMETHODIMP CTQFolder::SetName(BSTR name)
TQ_COM_TRY {
    return tqEngineResult(TQSetFolderName(m_handle, CTQTextIn(name).get()), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQFolder::GetContactCount(long *count)
TQ_COM_TRY {
    // A null count passes this test and is left to the helper below.
    if (count && !m_handle)
        return E_ACCESSDENIED;
    return tqEngineNumberOut<uint32_t>([&](uint32_t *v) { return TQGetFolderContactsCount(m_handle, 0, v); },
                                       count);
}
TQ_COM_CATCH

STDMETHODIMP CTQFolder::GetContact(long index, ITQContact **contact)
TQ_COM_TRY {
    if (!contact)
        return E_POINTER;
    *contact = nullptr;
    if (!m_handle)
        return E_ACCESSDENIED;
    RKMM_HANDLE handle = 0;
    // The index is not checked here: -1 reaches the engine as 4294967295, and refusing it is the
    // engine's part.
    int rc = TQGetFolderContact(m_handle, (uint32_t)index, &handle);
    return tqWrapperFromEngine<CTQContact>(rc, handle, contact, TqMapAlways, false, m_owner);
}
TQ_COM_CATCH

STDMETHODIMP CTQFolder::CreateContact(BSTR userId, ITQContact **contact)
TQ_COM_TRY {
    if (!contact)
        return E_POINTER;
    *contact = nullptr;
    std::wstring dn;
    // The engine creates contacts by DN, so the user id is looked up first. An unknown user
    // (0xD10D) ends here with E_FAIL, the code recorded and the caller's pointer null.
    if (int rc = ResolveUserID(CTQTextIn(userId).get(), &dn)) {
        MapEngineError(rc);
        return E_FAIL;
    }
    RKMM_HANDLE handle = 0;
    int rc = TQCreateFolderContact(m_handle, dn.c_str(), &handle);
    return tqWrapperFromEngine<CTQContact>(rc, handle, contact, TqMapAlways, true, m_owner);
}
TQ_COM_CATCH

STDMETHODIMP CTQFolder::AddContact(ITQContact *contact)
TQ_COM_TRY {
    // The slot is needed rather than the handle, because AdoptCopy may put another record into the
    // contact.
    RKMM_HANDLE *slot = nullptr;
    HRESULT hr = tqHandleSlotOf(contact, &slot);
    if (FAILED(hr))
        return hr;
    RKMM_HANDLE copy = TQCopyContact(*slot);
    int rc = TQAddFolderContactAndUpdate(m_handle, &copy);
    MapEngineError(rc);
    // Runs after a failure too, since the copied reference has to be settled either way.
    AdoptCopy(copy, slot);
    return rc ? E_FAIL : S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQFolder::RemoveContact(ITQContact *contact)
TQ_COM_TRY {
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(contact, &handle);
    return FAILED(hr) ? hr : tqEngineResult(TQRemoveFolderContact(m_handle, handle), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQFolder::GetIsRoot(long *root)
TQ_COM_TRY {
    if (!root)
        return E_POINTER;
    // An engine failure is not recorded here; the caller gets 0 and S_OK, as for a folder that is
    // not the root.
    int flag = 0;
    *root = TQIsFolderRoot(m_handle, &flag) ? 0 : flag;
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQFolder::MoveContact(ITQContact *contact)
TQ_COM_TRY {
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(contact, &handle);
    return FAILED(hr) ? hr : tqEngineResult(TQMoveFolderContact(m_handle, handle), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQFolder::GetFolderCount(long *count)
TQ_COM_TRY {
    // A refused call still sets the caller's count to 0, whereas GetContactCount leaves it as it
    // was.
    if (count && !m_handle) {
        *count = 0;
        return E_ACCESSDENIED;
    }
    return tqHandleNumberOut(&TQGetSubFolderCount, m_handle, count);
}
TQ_COM_CATCH

STDMETHODIMP CTQFolder::GetFolder(long index, ITQFolder **folder)
TQ_COM_TRY {
    if (!folder)
        return E_POINTER;
    *folder = nullptr;
    if (!m_handle)
        return E_ACCESSDENIED;
    RKMM_HANDLE handle = 0;
    int rc = TQGetSubFolder(m_handle, (uint32_t)index, &handle);
    return tqWrapperFromEngine<CTQFolder>(rc, handle, folder, TqMapAlways, true, m_owner);
}
TQ_COM_CATCH

STDMETHODIMP CTQFolder::CreateFolder(BSTR name, ITQFolder **folder)
TQ_COM_TRY {
    if (!folder)
        return E_POINTER;
    *folder = nullptr;
    RKMM_HANDLE handle = 0;
    int rc = TQCreateFolder(m_handle, CTQTextIn(name).get(), -1, &handle);
    return tqWrapperFromEngine<CTQFolder>(rc, handle, folder, TqMapAlways, true, m_owner);
}
TQ_COM_CATCH

STDMETHODIMP CTQFolder::RemoveFolder(ITQFolder *folder)
TQ_COM_TRY {
    RKMM_HANDLE *slot = nullptr;
    HRESULT hr = tqHandleSlotOf(folder, &slot);
    if (FAILED(hr))
        return hr;
    // The engine gives up the sub-folder's reference through the copy; the
    // sub-folder then holds whatever the engine left there.
    RKMM_HANDLE copy = *slot;
    hr = tqEngineResult(TQRemoveFolder(&copy), TqMapAlways);
    // After a failure the sub-folder keeps the handle it had, whatever the engine did to the copy.
    if (SUCCEEDED(hr))
        *slot = copy;
    return hr;
}
TQ_COM_CATCH

STDMETHODIMP CTQFolder::GetExpanded(long *expanded)
TQ_COM_TRY {
    if (!expanded)
        return E_POINTER;
    // Only the lowest bit counts: status 1 gives 0, status 2 gives 1. If the engine fails and
    // leaves the 0 in place, the folder is reported as expanded, with S_OK and the failure
    // recorded.
    int32_t status = 0;
    tqEngineResult(TQGetFolderStatus(m_handle, &status), TqMapAlways);
    *expanded = (status & 1) ? 0 : 1; // status 0: expanded
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQFolder::SetExpanded(long expanded)
TQ_COM_TRY {
    // The flag is inverted: any nonzero value writes status 0, and 0 writes status 1. The whole
    // status is written, not just one bit, and a failure is recorded but not returned.
    tqEngineResult(TQSetFolderStatus(m_handle, expanded ? 0 : 1), TqMapAlways);
    return S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQFolder::GetSequence(long *sequence)
TQ_COM_TRY {
    return tqHandleNumberOut(&TQGetFolderSequence, m_handle, sequence);
}
TQ_COM_CATCH

STDMETHODIMP CTQFolder::SetSequence(long sequence)
TQ_COM_TRY {
    return tqEngineResult(TQSetFolderSequence(m_handle, (int32_t)sequence), TqMapAlways);
}
TQ_COM_CATCH

STDMETHODIMP CTQFolder::AddMultipleContacts(ITQContact **contacts, long count)
TQ_COM_TRY {
    // A count of 0 is allowed even with a null array, and the engine is still called.
    if (count < 0 || (count && !contacts))
        return E_INVALIDARG;
    // Every contact must be one of ours before the engine is asked.
    std::vector<RKMM_HANDLE *> slots((size_t)count);
    // One foreign object refuses the whole batch while no reference has been copied yet, so there
    // is nothing to give back.
    for (long i = 0; i < count; ++i)
        if (FAILED(tqHandleSlotOf(contacts[i], &slots[i])))
            return E_INVALIDARG;
    // The extra entry gives data() a real element to point at when count is 0. For 3 contacts
    // there are 4 entries, and the engine is told 3.
    std::vector<RKMM_HANDLE> copies((size_t)count + 1, 0);
    for (long i = 0; i < count; ++i)
        copies[i] = TQCopyContact(*slots[i]);
    int rc = TQAddMultipleContacts(m_handle, copies.data(), (uint32_t)count);
    MapEngineError(rc);
    // Each copy is settled by itself, also after a failure. If a contact is listed twice and both
    // copies came back as the same new record, the first pass installs it and the second finds it
    // in the slot and releases the extra reference.
    for (long i = 0; i < count; ++i)
        AdoptCopy(copies[i], slots[i]);
    return rc ? E_FAIL : S_OK;
}
TQ_COM_CATCH

STDMETHODIMP CTQFolder::MoveContactAt(ITQContact *contact, long sequence)
TQ_COM_TRY {
    RKMM_HANDLE handle = 0;
    HRESULT hr = tqHandleOf(contact, &handle);
    // The position is passed on signed and unchecked, so its range is for the engine to judge.
    return FAILED(hr) ? hr : tqEngineResult(TQMoveFolderContactToPosition(m_handle, handle, (int32_t)sequence),
                                            TqMapAlways);
}
TQ_COM_CATCH
