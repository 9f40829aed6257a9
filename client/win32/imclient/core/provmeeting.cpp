// The provider holder's web meetings: the web-meeting object and the
// invitation to an ad-hoc meeting.
#define _CRT_RAND_S  // rand_s for the attendee key
#include <stdlib.h>

#include "provholder.h"

#include "provcalls.h"
#include "provcallsupport.h"
#include "tqmsgbox.h"
#include "tqrestext.h"

// Sets up the web-conferencing object and uses it to start an ad-hoc meeting and fill the
// notification that invites others to it. The invitation depends on the object that initialisation
// leaves in m_webMeeting. Its steps build on each other: sign in, end a running meeting if the
// user agrees, create the notification, start the meeting with a random key, then write the text.
WebMeetingCredentialsPrompt g_webMeetingCredentialsPrompt = nullptr;

namespace {

const TQErrorCode kAuthFailed = WebConferencingErrAuthFailed;
const UINT kEndRunningMeeting = 608, kEndMeetingFailed = 609, kInvitationText = 597, kAttendeeKeyText = 602;

// The attendee key: `count` letters a to z.
_bstr_t RandomLowercaseString(int count)
{
    wchar_t key[16] = {};
    // Stopping at 15 keeps the last element zero as terminator; a larger count still gives 15
    // letters.
    for (int i = 0; i < count && i < 15; ++i) {
        unsigned int n = 0;
        if (rand_s(&n) != 0)
            n = static_cast<unsigned int>(rand());
        // The remainder is 0 to 25: n = 27 gives 1, the letter b.
        key[i] = static_cast<wchar_t>(L'a' + n % 26);
    }
    return _bstr_t(key);
}

} // namespace

HRESULT ProviderHolder::InitWebConferencing(_bstr_t url)
{
    ITQIMProvider *provider = Provider();
    // Cleared before the call, so that a failure which writes nothing leaves null, not a released
    // pointer.
    if (m_webMeeting) {
        m_webMeeting->Release();
        m_webMeeting = nullptr;
    }
    return ProvIMProviderInitializeWebConferencing(provider, &m_webMeeting, url);
}

// A result of 1 with a null *notification means the user declined or was already told of the
// failure; 0 is any other failure.
int ProviderHolder::CreateMeetingInvitation(_bstr_t &url, ITQNotification **notification)
{
    if (!notification || !m_webMeeting)
        return 0;
    url = provcall::EmptyText();
    *notification = nullptr;
    ITQIMProvider *provider = Provider();
    ITQWebConferencing *meeting = m_webMeeting;

    // Sign in to the service, asking for the credentials while it refuses
    // them.
    _bstr_t name = provcall::EmptyText(), password = provcall::EmptyText();
    while (FAILED(ProvIMProviderWebConferencingLogin(provider, name, password))) {
        if (GetLastError() != kAuthFailed)
            return 0;
        if (!g_webMeetingCredentialsPrompt || !g_webMeetingCredentialsPrompt(GetActiveWindow(), name, password))
            return 1;
    }

    if (ProvWebConferencingIsMeetingRunning(meeting)) {
        if (AskYesNoRes(kEndRunningMeeting) != IDYES)
            return 1;
        if (FAILED(ProvWebConferencingEndMeeting(meeting))) {
            ShowResMessageBox(kEndMeetingFailed, MB_ICONINFORMATION);
            return 1;
        }
    }

    CComPtr<ITQUser> user = GetUser();
    if (!user)
        return 0;
    ProvUserCreateNotification(user, notification);
    if (!*notification)
        return 0;
    ProvNotificationSetType(*notification, TQNotifyWebMeeting);

    _bstr_t key = RandomLowercaseString(6);
    url = ProvWebConferencingStartMeeting(meeting, *notification, key);
    // An empty address means no meeting started, so the prepared notification is dropped and the
    // caller gets null.
    if (url.length() == 0) {
        (*notification)->Release();
        *notification = nullptr;
        return 0;
    }
    _bstr_t text = LoadResString(kInvitationText) + ProvWebConferencingGetAttendeeURL(meeting) + L"\r\n\r\n" +
                   LoadResString(kAttendeeKeyText) + key;
    ProvNotificationSetAltText(*notification, TQFmtPlain, text);
    return 1;
}
