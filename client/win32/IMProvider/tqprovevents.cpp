// The fire loop of the provider events.
#include "tqprovevents.h"

LONG tqFireEvent(const std::vector<CComPtr<IUnknown>> &sinks, DISPID dispid, std::initializer_list<CComVariant> args,
                 TqFireRule rule)
{
    // DISPPARAMS wants the last argument first. The list keeps the
    // references; the array only points at them.
    std::vector<VARIANT> reversed;
    try {
        reversed.assign(std::rbegin(args), std::rend(args));
    } catch (...) {
        return 0;
    }
    DISPPARAMS params = {reversed.empty() ? nullptr : reversed.data(), nullptr, (UINT)reversed.size(), 0};
    LONG answer = rule == TqFireWhileNonZero ? 1 : 0;
    for (const CComPtr<IUnknown> &sink : sinks) {
        if (!sink)
            continue;
        // The table holds each sink as the event interface, a dispatch
        // interface; the copy holds a reference for the call.
        CComPtr<IUnknown> held = sink;
        VARIANT result;
        VariantInit(&result);
        if (rule != TqFireAll) {
            result.vt = VT_I4;
            result.lVal = rule == TqFireWhileNonZero ? 1 : 0;
        }
        static_cast<IDispatch *>(held.p)->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                                                 &result, nullptr, nullptr);
        LONG value = 0;
        VARIANT number;
        VariantInit(&number);
        if (SUCCEEDED(VariantChangeType(&number, &result, 0, VT_I4)))
            value = number.lVal;
        VariantClear(&number);
        VariantClear(&result);
        if (rule == TqFireAll) {
            answer = value;
        } else if (rule == TqFireWhileNonZero && !value) {
            return 0;
        } else if (rule == TqFireUntilNonZero && value) {
            return 1;
        }
    }
    return answer;
}
