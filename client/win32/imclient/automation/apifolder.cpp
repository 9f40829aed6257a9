// The automation folder object (see apiobjects.h).
#include "apiobjects.h"
#include "core/proverrorhook.h"

#include "contacts/contactsctrl.h"
#include "program/appcontroller.h"
#include "provcalls.h"

// Presents one provider folder to automation callers and reads names, counts and children from the
// provider on each call instead of caching them. GetFolder and GetContact wrap what the provider
// gives for an index in a further automation object, so a caller walks the tree one object at a
// time. The expanded flag is the exception: it comes from the main contact list, which is asked by
// folder name.
HRESULT CTQCFolder::Make(ITQFolder *folder, ITQCFolder **out)
{
    CComObject<CTQCFolder> *object = nullptr;
    if (FAILED(CComObject<CTQCFolder>::CreateInstance(&object)))
        return E_FAIL;
    object->m_folder = folder;
    HRESULT hr = object->QueryInterface(IID_ITQCFolder, reinterpret_cast<void **>(out));
    object->Release();
    return SUCCEEDED(hr) ? S_OK : E_FAIL;
}

STDMETHODIMP CTQCFolder::GetName(BSTR *name) TQ_COM_TRY
{
    QuietProviderErrors quietErrors;
    if (!name)
        return E_INVALIDARG;
    *name = nullptr;
    if (!m_folder)
        return E_FAIL;
    return ApiOutText(ProvFolderGetName(m_folder), name);
}
TQ_COM_CATCH

// Whether the main contact list shows the folder of this name expanded
// (false without the list).
static bool FolderShownExpanded(const _bstr_t &name)
{
    CContactsCtrl *contacts = g_appController ? g_appController->GetContactsCtrl() : nullptr;
    // An empty _bstr_t can convert to a null pointer, so an empty name is passed as L"" instead.
    return contacts && contacts->m_hWnd && contacts->IsFolderExpanded(name.length() ? (const wchar_t *)name : L"");
}

// A count or flag of the folder; no folder is checked before the pointer.
#define TQ_FOLDER_NUMBER(member, read)                                                                      \
    STDMETHODIMP CTQCFolder::member(long *out)                                                               \
    {                                                                                                        \
        if (!m_folder)                                                                                       \
            return E_FAIL;                                                                                   \
        if (!out)                                                                                            \
            return E_INVALIDARG;                                                                             \
        *out = read;                                                                                         \
        return S_OK;                                                                                         \
    }

// `read` is evaluated after both checks, so m_folder is set there; on either error *out keeps the
// caller's value.
TQ_FOLDER_NUMBER(GetFolderCount, ProvFolderGetFolderCount(m_folder))
TQ_FOLDER_NUMBER(GetContactCount, ProvFolderGetContactCount(m_folder))
TQ_FOLDER_NUMBER(GetExpanded, FolderShownExpanded(ProvFolderGetName(m_folder)) ? 1 : 0)
TQ_FOLDER_NUMBER(GetIsRoot, ProvFolderGetIsRoot(m_folder) ? 1 : 0)

STDMETHODIMP CTQCFolder::GetFolder(long index, ITQCFolder **folder)
{
    QuietProviderErrors quietErrors;
    if (!folder)
        return E_INVALIDARG;
    *folder = nullptr;
    if (!m_folder)
        return E_FAIL;
    // This reference ends with the method; the new object holds its own through m_folder.
    CComPtr<ITQFolder> sub;
    HRESULT hr = ProvFolderGetFolder(m_folder, index, &sub);
    if (FAILED(hr))
        return hr;
    // A provider success that brings no folder becomes E_FAIL, so S_OK from here comes with an
    // object.
    return sub ? Make(sub, folder) : E_FAIL;
}

STDMETHODIMP CTQCFolder::GetContact(long index, ITQCContact2 **contact)
{
    QuietProviderErrors quietErrors;
    if (!contact)
        return E_INVALIDARG;
    *contact = nullptr;
    // Tested before m_folder, so a negative index gives E_INVALIDARG even on an object without a
    // folder.
    if (index < 0)
        return E_INVALIDARG;
    if (!m_folder)
        return E_FAIL;
    CComPtr<ITQContact> c;
    HRESULT hr = ProvFolderGetContact(m_folder, index, &c);
    // A success code without a contact goes back unchanged with *contact null, where GetFolder
    // answers E_FAIL.
    if (FAILED(hr) || !c)
        return hr;
    return CTQCContact::Make(c, contact);
}
