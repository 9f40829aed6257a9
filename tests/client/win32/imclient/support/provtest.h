// What the provider holder's and the call wrappers' tests share: the
// apartment and the bench, and a provider holder over the fake provider,
// signed in as a fake user, which is the world the error hook reports in.
#ifndef PROVTEST_H
#define PROVTEST_H

#include <gtest/gtest.h>

#include <windows.h>
#include <comdef.h>

#include <map>
#include <string>

#include "fakeprovider.h"
#include "core/proverrorhook.h"
#include "core/provholder.h"
#include "core/tqmsgbox.h"
#include "core/tqrestext.h"
#include "wbclient.h"
#include "winbench.h"

// The English language library as the resource module, with the presence
// names, the meeting texts and questions that the tests compare reading
// "text <id>", and the chosen strings in place of the library's own. A copy
// is made only when the chosen strings change.
void UseTexts(const std::map<UINT, std::wstring> &chosen = {});

class ProvTestApartment : public ::testing::Environment {
public:
    void SetUp() override
    {
        wb::Prepare();
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        UseTexts();
    }
    void TearDown() override
    {
        wb::DropResourceLibrary();
        CoUninitialize();
    }
};

// Tags of the world's fake objects.
extern const wchar_t kSessionTag[], kProviderTag[], kUserTag[];

// The broker's session gives the fake provider, whose Login gives the fake
// user; the holder is published as the process's holder, and message boxes
// are answered with OK and recorded. The provider's last error starts as 9.
class HolderWorld {
public:
    explicit HolderWorld(bool signIn = true);
    ~HolderWorld();
    HolderWorld(const HolderWorld &) = delete;
    HolderWorld &operator=(const HolderWorld &) = delete;

    // Signs in through the holder with a small record; the reply of the
    // provider's Login is scripted by the test or gives `user`.
    HRESULT SignIn();

    FakeScript script;
    CComPtr<ITQSession> session;
    CComPtr<CFakeIMProvider> provider;
    CComPtr<ITQUser> user;
    ProviderHolder *holder = nullptr;
};

// The number of message boxes shown since the last wb::ClearBoxes.
inline size_t BoxCount()
{
    return wb::Boxes().size();
}

inline _variant_t ObjectValue(IUnknown *object)
{
    return _variant_t(object, true);
}

namespace provtest {

// A string the provider or a call wrapper answered, every character of its
// length (null characters too); a null string reads as empty.
inline std::wstring Str(const _bstr_t &text)
{
    return text.length() ? std::wstring(static_cast<const wchar_t *>(text), text.length()) : std::wstring();
}

} // namespace provtest

// A reference count as the object reports it after a balanced AddRef and
// Release.
template <class T> ULONG Refs(T *object)
{
    object->AddRef();
    return object->Release();
}
template <class T> ULONG Refs(const CComPtr<T> &object)
{
    return Refs(object.p);
}

#endif
