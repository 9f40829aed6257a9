// Actions of the contact list control that need no other window: the
// question about offline contacts before a conversation or meeting, and
// e-mail to the chosen contacts.
#include "contactsctrl.h"

#include <string>
#include <wctype.h>
#include <vector>

#include "core/clientseams.h"
#include "provcalls.h"
#include "core/tqclres.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "controls/presenceimage.h"

namespace {

// Up to this many offline names are listed in the question.
const int kNamesListed = 8;

ContactTreeItem *ItemAt(ContactItemList &list, int n) { return static_cast<ContactTreeItem *>(list.GetAt(n)); }

// An address as it comes from the server goes into the "mailto:" text with
// every character outside those of a plain address percent-encoded (as
// UTF-8), so that it can neither end the list nor add header fields or
// parameters for the mail program.
std::wstring MailtoPart(const wchar_t *address)
{
    static const wchar_t plain[] = L"@.-_+!$'*/=^`{|}~";
    std::wstring out;
    for (const wchar_t *p = address; *p; ++p) {
        wchar_t c = *p;
        if ((c < 0x80 && iswalnum(c)) || (c && wcschr(plain, c))) {
            out += c;
            continue;
        }
        char bytes[8];
        int n = WideCharToMultiByte(CP_UTF8, 0, p, (c >= 0xD800 && c < 0xDC00 && p[1]) ? 2 : 1, bytes,
                                    sizeof bytes, nullptr, nullptr);
        if (c >= 0xD800 && c < 0xDC00 && p[1])
            ++p;
        for (int i = 0; i < n; ++i) {
            wchar_t hex[4];
            wsprintfW(hex, L"%%%02X", static_cast<unsigned char>(bytes[i]));
            out += hex;
        }
    }
    return out;
}

} // namespace

bool ConfirmOfflineContacts(ContactItemList &list, bool forMeeting)
{
    std::vector<std::wstring> offline;
    bool online = false;
    for (int i = 0; i < list.GetCount(); ++i) {
        ContactTreeItem *item = ItemAt(list, i);
        if (item->object && IsOfflineLike(ProvContactGetAvailability(item->object)))
            offline.push_back(ItemText(ProvContactGetDisplayName(item->object)));
        else
            online = true;
    }
    if (offline.empty())
        return true;
    if (!online) {
        ShowResMessageBox(forMeeting ? IDS_MEETING_OFFLINE_ALL : IDS_OFFLINE_ALL, MB_ICONEXCLAMATION);
        return false;
    }
    std::wstring text;
    if (static_cast<int>(offline.size()) < kNamesListed) {
        text = ItemText(LoadResString(forMeeting ? IDS_MEETING_OFFLINE_SOME : IDS_OFFLINE_SOME));
        for (size_t i = 0; i < offline.size(); ++i) {
            if (i)
                text += L"\r\n";
            text += offline[i];
        }
    } else {
        text = ItemText(LoadResString(forMeeting ? IDS_MEETING_OFFLINE_MANY : IDS_OFFLINE_MANY));
    }
    text += ItemText(LoadResString(forMeeting ? IDS_MEETING_OFFLINE_ASK : IDS_OFFLINE_ASK));
    return AskYesNo(text.c_str()) == IDYES;
}

void RemoveOfflineContacts(ContactItemList &list)
{
    for (int i = list.GetCount() - 1; i >= 0; --i) {
        ContactTreeItem *item = ItemAt(list, i);
        if (item->object && !IsOfflineLike(ProvContactGetAvailability(item->object)))
            continue;
        list.RemoveAt(i);
        item->Destroy();
        delete item;
    }
}

bool DropOfflineContacts(ContactItemList &list, bool forMeeting)
{
    if (!ConfirmOfflineContacts(list, forMeeting))
        return false;
    RemoveOfflineContacts(list);
    return list.GetCount() > 0;
}

bool EmailContacts(ContactItemList &list)
{
    if (!list.GetCount())
        return false;
    // Every contact adds its comma, an empty address too.
    std::wstring address = L"mailto:";
    for (int i = 0; i < list.GetCount(); ++i) {
        ContactTreeItem *item = ItemAt(list, i);
        if (i)
            address += L",";
        if (item->object)
            address += MailtoPart(ItemText(ProvContactGetEMailAddress(item->object)));
    }
    g_clientSeams.shellExecute(nullptr, nullptr, address.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return true;
}

bool CContactsCtrl::EmailSelection()
{
    ContactItemList list;
    GetSelection(list);
    return EmailContacts(list);
}
