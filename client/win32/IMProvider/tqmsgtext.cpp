#include "tqmsgtext.h"

#include <string>

#include "rtfreceived.h"
#include "tqproverror.h"
#include "tqrichconv.h"

namespace {

// The length asked for when the engine does not give one.
const uint32_t kPresetSize = 500;

} // namespace

HRESULT tqMessageTextOut(RKMM_HANDLE handle, int(TQAPI *size)(RKMM_HANDLE, uint32_t *),
                         int(TQAPI *read)(RKMM_HANDLE, void *, uint32_t), TQTextFormat format, BSTR *out)
{
    if (format != TQFmtPlain && format != TQFmtRTF)
        return kTqBadTextFormat;
    if (!out)
        return E_POINTER;
    *out = nullptr;
    uint32_t length = kPresetSize;
    size(handle, &length);
    // The buffer holds the length and two more: a length near the top of
    // the range would wrap it to nothing.
    if (length > kTqMaxEngineText)
        return E_OUTOFMEMORY;
    BSTR rtf = nullptr;
    HRESULT hr = tqEngineTextOut([&](wchar_t *buffer, uint32_t capacity) { return read(handle, buffer, capacity); },
                                 length + 2, TqMapAlways, &rtf);
    if (FAILED(hr))
        return hr == E_FAIL ? S_OK : hr;
    if (format == TQFmtRTF) {
        // Peers may send plain text, which the engine's events do not tell
        // apart: asked for RTF, such a text answers as RTF of itself, so
        // that every reader shows it.
        if (rtf && *rtf && !IsRichText(rtf)) {
            const std::string wrapped = PlainTextAsRtf(rtf);
            SysFreeString(rtf);
            const std::wstring wide(wrapped.begin(), wrapped.end());
            return tqTextOut(wide.c_str(), wide.size() + 1, out);
        }
        *out = rtf;
        return S_OK;
    }
    std::wstring plain;
    const bool converted = RtfToPlainText(rtf, &plain);
    SysFreeString(rtf);
    return converted ? tqTextOut(plain.c_str(), plain.size() + 1, out) : S_OK;
}

HRESULT tqMessageTextIn(RKMM_HANDLE handle, int(TQAPI *store)(RKMM_HANDLE, const void *, const void *, int32_t),
                        TQTextFormat format, BSTR text)
{
    if (format != TQFmtPlain && format != TQFmtRTF)
        return kTqBadTextFormat;
    const CTQTextIn given(text);
    std::wstring converted;
    const bool haveConverted = format == TQFmtRTF ? RtfToPlainText(given.get(), &converted)
                                                  : PlainTextToRtf(given.get(), &converted);
    const wchar_t *other = haveConverted ? converted.c_str() : nullptr;
    const wchar_t *rtf = format == TQFmtRTF ? given.get() : other;
    const wchar_t *plain = format == TQFmtRTF ? other : given.get();
    return tqEngineResult(store(handle, rtf, plain, 0), TqMapAlways);
}
