// Saving the contact list to a ".tqx" file (importexport.h).
#include "importexport.h"

#include <string>

#include "core/clientseams.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "provcalls.h"

namespace {

// The text from the last "." that is not before the last "\", or none.
const wchar_t *Extension(const std::wstring &path)
{
    // In "C:\a.b\list" the last dot is at 4 and the last backslash at 6, so the dot belongs to a
    // folder name and there is no extension. "C:\a.b\list.tqx" gives ".tqx".
    size_t dot = path.rfind(L'.'), slash = path.rfind(L'\\');
    if (dot == std::wstring::npos || (slash != std::wstring::npos && slash > dot))
        return nullptr;
    // The result points into the caller's string, so it holds only while that string is left
    // unchanged.
    return path.c_str() + dot;
}

} // namespace


// Both dialogs share this function: save picks the title, the flags, the default extension and
// whether a name is suggested. Callers tell a cancelled dialog by the zero length of the result.
_bstr_t AskContactFile(HWND owner, bool save)
{
    wchar_t file[MAX_PATH] = L"";
    if (save) {
        std::wstring initial = ItemText(LoadResString(IDS_EXPORT_FILE_NAME));
        initial += L".tqx";
        // lstrcpynW cuts the name to MAX_PATH - 1 characters and ends it with a zero, so a long
        // resource text can't overrun the buffer.
        lstrcpynW(file, initial.c_str(), MAX_PATH);
    }
    wchar_t folder[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, folder);
    std::wstring filter = FileDialogFilter(IDS_FILTER_CONTACT_LISTS, L"*.tqx");
    _bstr_t title = LoadResString(save ? IDS_EXPORT_TITLE : IDS_IMPORT_TITLE);
    // Saving asks before it overwrites a file. Opening does not demand that a typed name exists; a
    // file that can't be loaded is reported later, by CImportContacts::Import.
    const DWORD flags = save ? OFN_EXPLORER | OFN_NOREADONLYRETURN | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
                                   OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT
                             : OFN_NOREADONLYRETURN | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    // The request holds bare pointers into the locals above, so they must stay alive until
    // AskFileName returns.
    const FileDialogRequest request = {owner, filter.c_str(), ItemText(title), folder, save ? L"tqx" : nullptr, flags};
    return AskFileName(save, request, file, MAX_PATH) ? _bstr_t(file) : _bstr_t(L"");
}

_bstr_t CExportContacts::PromptFileName() { return AskContactFile(m_owner, true); }

bool CExportContacts::Run()
{
    _bstr_t path = PromptFileName();
    return path.length() && WriteXml(path);
}

// Builds the whole document in m_xml and writes it to disk with one Save at the end. A contact or
// folder that can't be read is passed over and does not fail the export. Without a signed-in user
// the document is saved with a root section that has no entries.
bool CExportContacts::WriteXml(const wchar_t *path)
{
    std::wstring file = path ? path : L"";
    const wchar_t *extension = Extension(file);
    // A bare name gets the extension: "list" becomes "list.tqx". A name with an extension of its
    // own, such as "list.txt", is kept as typed.
    if (!extension)
        file += L".tqx";
    else if (_wcsicmp(extension, L".tqx") != 0 && file.size() > 256)
        ShowResMessageBox(IDS_EXPORT_LONG_PATH, MB_ICONINFORMATION);
    // m_xml is a member and outlives this call, so each write begins with a new document. The root
    // section must be there before entries are added to it.
    if (!m_xml.NewDocument() || !m_xml.AddRootSection())
        return false;
    CComPtr<ITQUser> user = g_providerHolder ? g_providerHolder->GetUser() : CComPtr<ITQUser>();
    CComPtr<ITQFolder> root;
    if (user) {
        // The user's own entry leads the root section.
        if (m_xml.AddRootContact())
            m_xml.WriteContactFields(ItemText(ProvContactGetExportID(user)), ItemText(ProvContactGetDisplayName(user)));
        // When this leaves root null, both contact loops are skipped and what has been built so
        // far is still saved.
        ProvUserGetRootFolder(user, &root);
    }
    if (root) {
        long count = ProvFolderGetContactCount(root);
        for (long i = 0; i < count; ++i) {
            // Declared inside the loop so that each pass starts with an empty pointer: CComPtr's &
            // operator expects one, and an old reference would be lost.
            CComPtr<ITQContact> contact;
            if (FAILED(ProvFolderGetContact(root, i, &contact)) || !contact || !m_xml.AddRootContact())
                continue;
            _bstr_t id = ProvContactGetExportID(contact);
            if (id.length())
                m_xml.WriteContactFields(id, ItemText(ProvContactGetDisplayName(contact)));
        }
        long folders = ProvFolderGetFolderCount(root);
        // The folders directly below the root are written, one level deep; folders inside them are
        // not visited.
        for (long f = 0; f < folders; ++f) {
            CComPtr<ITQFolder> folder;
            // AddFolderContact takes no folder argument, so the folder has to be added before its
            // contacts. When that fails, its contacts are skipped too.
            if (FAILED(ProvFolderGetFolder(root, f, &folder)) || !folder ||
                !m_xml.AddFolder(ItemText(ProvFolderGetName(folder))))
                continue;
            long contacts = ProvFolderGetContactCount(folder);
            for (long i = 0; i < contacts; ++i) {
                CComPtr<ITQContact> contact;
                if (FAILED(ProvFolderGetContact(folder, i, &contact)) || !contact || !m_xml.AddFolderContact())
                    continue;
                m_xml.WriteContactFields(ItemText(ProvContactGetExportID(contact)),
                                         ItemText(ProvContactGetDisplayName(contact)));
            }
        }
    }
    if (FAILED(m_xml.Save(file.c_str()))) {
        wchar_t text[MAX_PATH + 256];
        FormatResText(text, MAX_PATH + 256, ItemText(LoadResString(IDS_EXPORT_FAILED)), "s", file.c_str());
        ShowMessageBox(text, MB_ICONEXCLAMATION);
        return false;
    }
    ShowResMessageBox(IDS_EXPORT_DONE, MB_ICONINFORMATION);
    return true;
}
