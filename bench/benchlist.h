// A signed-in user's contact list for the benchmarks that read it through
// the exports: five folders with the contacts spread over them in turn, as
// the first login builds it, and the reading a client's tree makes of it.
#ifndef BENCHLIST_H
#define BENCHLIST_H

#include <string>

#include "toolkit/rkmemory.h"
#include "toolkit/tqmem.h"
#include "tqclient/cmsgpres/contacts/tqfolder.h"
#include "tqclient/cmsgpres/core/tqseams.h"
#include "tqclient/cmsgpres/session/tqsession.h"

const int kBenchFolders = 5;

inline void benchAddRecord(RKF_FIELD **list, uint16_t tag, const std::string &id, const char *parent,
                           const std::string &name, int position)
{
    RKF_FIELD *parts = nullptr;
    tqFieldAddText(&parts, 146, id.c_str());
    tqFieldAddText(&parts, 147, parent);
    tqFieldAddText(&parts, 149, std::to_string(position).c_str());
    if (tag == 127) tqFieldAddText(&parts, 153, ("cn=" + name + ",o=example").c_str());
    tqFieldAddText(&parts, 154, name.c_str());
    tqFieldAdd(list, tag, tqFieldCount(parts), 0, 0, (uintptr_t)parts, RKF_TYPE_LIST);
}

// The user, or 0.
inline RKMM_HANDLE benchListUser(int contacts)
{
    RKMM_HANDLE user = 0;
    if (tqUserCreate(&user, true)) return 0;
    TQ_USER *u = nullptr;
    if (tqUserLock(user, &u)) return 0;
    RKF_FIELD *records = nullptr;
    for (int f = 0; f < kBenchFolders; f++)
        benchAddRecord(&records, 126, "f" + std::to_string(f), "0", "Folder " + std::to_string(f), f);
    for (int i = 0; i < contacts; i++) {
        std::string parent = "f" + std::to_string(i % kBenchFolders);
        benchAddRecord(&records, 127, "c" + std::to_string(i), parent.c_str(), "user" + std::to_string(i), i);
    }
    tqFieldAdd(&u->stored, 132, tqFieldCount(records), 0, 0, (uintptr_t)records, RKF_TYPE_LIST);
    tqStrDup(&u->ownDn, "cn=me,o=example", 0);
    tqUserUnlock(user);
    if (tqContactListBuild(user)) return 0;
    return user;
}

// Every contact of every folder with what a row shows; the number read.
inline int benchReadList(RKMM_HANDLE user)
{
    int read = 0;
    RKMM_HANDLE root = 0;
    if (TQGetRootFolder(user, &root)) return 0;
    uint32_t folders = 0;
    TQGetSubFolderCount(root, &folders);
    for (uint32_t f = 0; f < folders; f++) {
        RKMM_HANDLE folder = 0;
        if (TQGetSubFolder(root, f, &folder)) continue;
        uint32_t n = 0;
        TQGetFolderContactsCount(folder, 0, &n);
        for (uint32_t i = 0; i < n; i++) {
            RKMM_HANDLE c = 0;
            if (TQGetFolderContact(folder, i, &c)) continue;
            char dn[256], name[256];
            int32_t position = 0;
            if (!TQGetContactDN(c, dn, sizeof dn) && !TQGetContactDisplayName(c, name, sizeof name) &&
                !TQGetContactSequence(c, &position))
                read++;
            TQReleaseContact(&c);
        }
        TQReleaseFolder(&folder);
    }
    TQReleaseFolder(&root);
    return read;
}

#endif
