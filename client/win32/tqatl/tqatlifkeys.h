// Interface keys that several type libraries share. Several servers may
// carry the same interface in their libraries (the provider's events are in
// the provider's and in the broker's); registering one library would point
// such a key at itself and unregistering it would delete the key the other
// still needs. A module keeps the keys another library registered as they
// were around its own type library's registration and unregistration
// (CInterfaceKeysOfOthers), and hands its own keys of interfaces that
// another registered library declares over to that library when it
// unregisters (CInterfaceKeysToHandOver).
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

class CInterfaceKeysToHandOver {
public:
    // Reads HKCR\Interface\{iid} of every interface of `lib` whose TypeLib
    // value names `lib` and that a library registered under HKCR\TypeLib
    // (another one) declares too.
    explicit CInterfaceKeysToHandOver(ITypeLib *lib);
    // After `lib`'s unregistration: writes those keys back, their TypeLib
    // value and version naming the other library.
    void Restore();

private:
    struct HandOver {
        CInterfaceKeysOfOthers::Key key;
        std::wstring libid, version;
    };
    std::vector<HandOver> m_keys;
};

#endif
