// The Interface keys that another type library registered. Several servers
// may carry the same interface in their libraries (the provider's events
// are in the provider's and in the broker's); registering one library would
// point such a key at itself and unregistering it would delete the key the
// other still needs. A module keeps these keys as they were around its own
// type library's registration and unregistration.
#ifndef TQATLIFKEYS_H
#define TQATLIFKEYS_H

#include <windows.h>
#include <oaidl.h>

#include <string>
#include <vector>

class CInterfaceKeysOfOthers {
public:
    // Reads HKCR\Interface\{iid} of every interface of `lib` whose TypeLib
    // value names a library other than `lib`.
    explicit CInterfaceKeysOfOthers(ITypeLib *lib);
    // Writes those keys back as they were read.
    void Restore();

    struct Value {
        std::wstring name;
        DWORD type;
        std::vector<BYTE> data;
    };
    struct Key {
        std::wstring name;
        std::vector<Value> values;
        std::vector<Key> keys;
    };

private:
    std::vector<Key> m_keys;
};

#endif
