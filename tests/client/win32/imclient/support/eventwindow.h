// The main window's stand-in for the event sink's tests: a bench window
// that takes every provider-event message it receives with its record (and
// frees the record when the test lets it go), and answers the certificate
// question as the test says.
#ifndef EVENTWINDOW_H
#define EVENTWINDOW_H

#include <windows.h>

#include <vector>

#include "signin/certquestion.h"
#include "core/provrecord.h"
#include "winbench.h"

class EventWindow {
public:
    struct Received {
        UINT message;
        WPARAM wParam;
        ProviderEventRecordPtr record;
        DWORD thread;  // where the window handled it
    };

    EventWindow()
    {
        host.onMessage = [this](UINT message, WPARAM wParam, LPARAM lParam, LRESULT *result) {
            if (message < WM_PROV_AUTOREPLY || message > WM_PROV_FILEPROGRESS)
                return false;
            if (message == WM_PROV_VERIFYCERTIFICATE) {
                // Sent with the certificate, which stays the sink's.
                certificates.push_back(static_cast<ITQSSLCertificate *>(const_cast<void *>(BorrowPayload(PostedCertificate, lParam))));
                questionThreads.push_back(GetCurrentThreadId());
                *result = certificateAnswer;
                return true;
            }
            got.push_back({message, wParam, TakeProviderEventRecord(lParam), GetCurrentThreadId()});
            *result = 0;
            return true;
        };
    }

    HWND hwnd() const { return host.hwnd(); }
    // Pumps until `count` messages have arrived.
    bool WaitFor(size_t count) { return wb::PumpUntil([&] { return got.size() >= count; }, 20000); }
    // The first message of this number, or null.
    const Received *Find(UINT message) const
    {
        for (const Received &r : got)
            if (r.message == message)
                return &r;
        return nullptr;
    }
    std::vector<UINT> Messages() const
    {
        std::vector<UINT> out;
        for (const Received &r : got)
            out.push_back(r.message);
        return out;
    }

    wb::Host host;
    std::vector<Received> got;
    LRESULT certificateAnswer = CERT_ANSWER_TRUSTED;
    std::vector<ITQSSLCertificate *> certificates;
    std::vector<DWORD> questionThreads;
};

#endif
