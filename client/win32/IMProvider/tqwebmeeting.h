// CDimdimMeeting: the web-meeting service as the provider exposes it, one
// engine web-meeting session around the engine's Dimdim* exports. The
// session handle is 0 until Initialize succeeds and after Deinitialize;
// final release closes a session still open.
#ifndef TQWEBMEETING_H
#define TQWEBMEETING_H

#include "tqcontract.h"
#include "tqwrapper.h"

class CDimdimMeeting : public CComObjectRootEx<CComSingleThreadModel>, public ITQWebConferencing {
public:
    CDimdimMeeting() : m_session(0) {}

    BEGIN_COM_MAP(CDimdimMeeting)
    COM_INTERFACE_ENTRY(ITQWebConferencing)
    END_COM_MAP()

    void FinalRelease() { Deinitialize(); }

    STDMETHOD(Initialize)(BSTR url) override;
    STDMETHOD(Login)(BSTR user, BSTR password, BSTR group) override;
    STDMETHOD(Logout)() override;
    STDMETHOD(StartMeeting)(ITQNotification *notification, BSTR attendeeKey, BSTR *url) override;
    STDMETHOD(JoinMeeting)(ITQNotification *notification, BSTR displayName, BSTR *url) override;
    STDMETHOD(GetAttendeeURL)(BSTR *url) override;
    STDMETHOD(IsMeetingRunning)(long *running) override;
    STDMETHOD(EndMeeting)() override;
    STDMETHOD(SetDisplayName)(BSTR name) override;
    STDMETHOD(Deinitialize)() override;

    RKMM_HANDLE m_session;
};

// Records a failed web-meeting result as the provider's last error: the
// service's own codes 0xD301-0xD307 by their web-conferencing codes, any
// other code as an engine result.
void MapWebConferencingError(long code);

// Hands out a new web-meeting object without a session.
HRESULT tqWebMeetingCreate(ITQWebConferencing **out);

#endif
