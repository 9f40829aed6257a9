// The scripted fake provider: a fake of every interface of the provider's
// contract (fakeprovider_gen.h), and a provider object with the events'
// connection point, whose typed Fire helpers call every advised sink in slot
// order on the thread that calls them.
#ifndef FAKEPROVIDER_H
#define FAKEPROVIDER_H

#include <functional>

#include "fakeobject.h"
#include "fakeprovider_gen.h"
#include "tqatl.h"

class CFakeIMProvider : public FakeITQIMProvider,
                        public FakeEventSource,
                        public IConnectionPointContainerImpl<CFakeIMProvider>,
                        public IConnectionPointImpl<CFakeIMProvider, &DIID__ITQIMProviderEvents> {
public:
    BEGIN_CONNECTION_POINT_MAP(CFakeIMProvider)
    CONNECTION_POINT_ENTRY(DIID__ITQIMProviderEvents)
    END_CONNECTION_POINT_MAP()

    CFakeIMProvider(FakeScript &script, const std::wstring &tag) : FakeITQIMProvider(script, tag) {}

    // A new provider with one reference.
    static CComPtr<CFakeIMProvider> Make(FakeScript &script, const std::wstring &tag)
    {
        CComPtr<CFakeIMProvider> out;
        out.Attach(new CFakeIMProvider(script, tag));
        return out;
    }

    STDMETHOD(QueryInterface)(REFIID iid, void **ppv) override { return FakeITQIMProvider::QueryInterface(iid, ppv); }
    STDMETHOD_(ULONG, AddRef)() override { return FakeAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return FakeRelease(); }

    long FireEvent(DISPID id, const std::vector<_variant_t> &args) override;
    // Sinks advised now.
    size_t SinkCount();

protected:
    IUnknown *ExtraInterface(REFIID iid) override;
};

// Runs `work` on a new thread and waits for it, dispatching this thread's
// messages meanwhile: events fired there arrive on that thread, and what
// they send to this thread's windows is handled.
void RunOnNewThread(const std::function<void()> &work);

#endif
