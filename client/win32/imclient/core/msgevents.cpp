// The client's provider-event sink.
#include "msgevents.h"

#include "appcontrollerlink.h"
#include "signin/certquestion.h"
#include "provcalls.h"
#include "provholder.h"
#include "provrecord.h"

namespace {

// Touched only through interlocked calls, so one thread may set it while another, raising event
// 15, reads it.
volatile LONG g_connectCancel = 0;

CCountedEvents *NewMsgEvents(HWND target)
{
    return new CMsgEvents(target);
}

// The event's arguments by their declared position (DISPPARAMS holds them
// last first). A missing argument, or one of another type than the event
// carries, reads as empty: the sink never trusts a pointer it did not ask
// for by its interface.
class EventArgs {
public:
    // Keeps the caller's pointer without copying the arguments, so the object must not outlive the
    // Invoke call that received them.
    explicit EventArgs(const DISPPARAMS *params) : m_params(params) {}

    template <class I> CComPtr<I> Object(UINT at) const
    {
        CComPtr<I> out;
        const VARIANT *v = At(at);
        // Both kinds can be read through V_UNKNOWN, because IDispatch derives from IUnknown and
        // the two share the same place in the VARIANT. QueryInterface adds the reference that the
        // returned CComPtr releases; when the interface is not supported, the result stays null.
        if (v && (V_VT(v) == VT_UNKNOWN || V_VT(v) == VT_DISPATCH) && V_UNKNOWN(v))
            V_UNKNOWN(v)->QueryInterface(__uuidof(I), reinterpret_cast<void **>(&out));
        return out;
    }
    long Number(UINT at) const
    {
        VARIANT n;
        VariantInit(&n);
        const VARIANT *v = At(at);
        // Types that convert are accepted too, so the text "12" reads as 12. What does not convert
        // or does not fit a long reads as 0. The VT_I4 result owns nothing and needs no
        // VariantClear.
        return v && SUCCEEDED(VariantChangeType(&n, const_cast<VARIANT *>(v), 0, VT_I4)) ? V_I4(&n) : 0;
    }
    DATE Time(UINT at) const
    {
        VARIANT t;
        VariantInit(&t);
        const VARIANT *v = At(at);
        // A DATE is a double counting days, so VT_R8 keeps the time of day in the fraction: 1.5 is
        // noon on day 1.
        return v && SUCCEEDED(VariantChangeType(&t, const_cast<VARIANT *>(v), 0, VT_R8)) ? V_R8(&t) : 0;
    }
    // A copy of the text: the provider frees its own when Invoke returns.
    _bstr_t Text(UINT at) const
    {
        const VARIANT *v = At(at);
        if (!v || V_VT(v) != VT_BSTR || !V_BSTR(v))
            return _bstr_t();
        return _bstr_t(V_BSTR(v), true);
    }

private:
    const VARIANT *At(UINT at) const
    {
        // The bounds check also keeps the unsigned subtraction below from wrapping. With three
        // arguments, position 0 reads rgvarg[2] and position 2 reads rgvarg[0], while position 3
        // is answered with null.
        if (!m_params || !m_params->rgvarg || at >= m_params->cArgs)
            return nullptr;
        return &m_params->rgvarg[m_params->cArgs - 1 - at];
    }
    const DISPPARAMS *m_params;
};

// Where an argument goes in the record.
enum Field { None, User, Conference, Contact, Message, Chat, Attribute, File, Notification, Time, OldName,
             Reason, Flags, Kind, Error, WParam };

// One row of the table that drives Fill. Positions a row leaves out are zero-initialized, which
// makes them None, so None has to stay the first value of Field.
struct PostedEvent {
    DISPID id;
    UINT message;
    Field args[4];  // by declared position
};

// Every posted event; NotificationReceived (30) is sorted by its type below.
const PostedEvent kPosted[] = {
    {1, WM_PROV_DISCONNECTED, {User, WParam}},
    {2, WM_PROV_MESSAGE, {User, Conference, Message}},
    {3, WM_PROV_PRESENCE, {User, Contact}},
    {4, WM_PROV_CONTACTS, {User}},
    {5, WM_PROV_CONFERENCECLOSED, {User, Conference, Contact}},
    {6, WM_PROV_PARTICIPANTJOINED, {Conference, Contact, Time}},
    {7, WM_PROV_PARTICIPANTLEFT, {Conference, Contact, Time}},
    {8, WM_PROV_ERROR, {User, Error}},
    {9, WM_PROV_STARTEDTYPING, {Conference, Contact}},
    {10, WM_PROV_STOPPEDTYPING, {Conference, Contact}},
    {11, WM_PROV_FILERECEIVED, {User, Conference, File, Time}},
    {12, WM_PROV_INVITATION, {Conference, Message, Contact, Time}},
    {13, WM_PROV_INVITATIONNOTIFY, {Conference, Contact, Time}},
    {14, WM_PROV_INVITATIONREJECTED, {Conference, Contact, Time}},
    {16, WM_PROV_AUTOREPLY, {User, Conference, Message, Time}},
    {17, WM_PROV_UNDELIVERABLE, {Conference, Contact}},
    {18, WM_PROV_BROADCAST, {User, Message}},
    {19, WM_PROV_SYSBROADCAST, {User, Message}},
    {23, WM_PROV_TOPIC, {Conference}},
    {24, WM_PROV_RIGHTS, {Conference, Contact}},
    {25, WM_PROV_CONFERENCEUPDATE, {Conference, Attribute}},
    {27, WM_PROV_REMOVAL, {Conference, Contact, Message, Reason}},
    {28, WM_PROV_CHATNAME, {Conference, Chat, OldName}},
    {29, WM_PROV_CHATOWNER, {Conference, Chat, Contact}},
    {30, WM_PROV_NOTIFICATION, {User, Notification, Message, Time}},
    {31, WM_PROV_SETTINGSCHANGED, {User, Flags}},
    {33, WM_PROV_FILEPROGRESS, {User, File, Kind, Time}},
};

// Null means that the event is not a posted one; Invoke turns that into DISP_E_MEMBERNOTFOUND.
const PostedEvent *FindPosted(DISPID id)
{
    for (const PostedEvent &e : kPosted)
        if (e.id == id)
            return &e;
    return nullptr;
}

// Fills the record from the arguments; answers the wParam.
WPARAM Fill(ProviderEventRecord &r, const PostedEvent &e, const EventArgs &args)
{
    WPARAM wParam = 0;
    // The position in the row is also the position of the argument. For event 27 the conference
    // comes from argument 0, the contact from 1, the message from 2 and the reason from 3. Only a
    // row with WParam, such as event 1, yields a wParam other than 0.
    for (UINT at = 0; at < 4; ++at) {
        switch (e.args[at]) {
        case None: break;
        case User: r.user = args.Object<ITQUser>(at); break;
        case Conference: r.conference = args.Object<ITQConference>(at); break;
        case Contact: r.contact = args.Object<ITQContact>(at); break;
        case Message: r.message = args.Object<ITQReceiveInstantMessage>(at); break;
        case Chat: r.chat = args.Object<ITQChat>(at); break;
        case Attribute: r.attribute = args.Object<ITQAttribute>(at); break;
        case File: r.file = args.Object<ITQFileTransfer>(at); break;
        case Notification: r.notification = args.Object<ITQNotification>(at); break;
        case Time: r.time = args.Time(at); break;
        case OldName: r.oldName = args.Text(at); break;
        case Reason: r.reason = args.Number(at); break;
        case Flags: r.flags = args.Number(at); break;
        case Kind: r.kind = args.Number(at); break;
        case Error: r.error = args.Number(at); break;
        case WParam: wParam = static_cast<WPARAM>(args.Number(at)); break;
        }
    }
    return wParam;
}

// A web-meeting notification keeps its notification and time; any other
// kind arrives as a broadcast with the user and the message.
UINT SortNotification(ProviderEventRecord &r)
{
    // A missing notification fails the first test and is sorted as a broadcast, so its type is
    // never asked of a null pointer.
    if (r.notification && ProvNotificationGetType(r.notification) == TQNotifyWebMeeting) {
        r.user.Release();
        r.message.Release();
        return WM_PROV_NOTIFICATION;
    }
    r.notification.Release();
    r.time = 0;
    return WM_PROV_BROADCAST;
}

void Answer(VARIANT *result, long value)
{
    if (!result)
        return;
    // Releases whatever the VARIANT held before it is overwritten, so the caller has to pass an
    // initialized one.
    VariantClear(result);
    V_VT(result) = VT_I4;
    V_I4(result) = value;
}

} // namespace

// Code that needs a sink calls through this pointer and gets a CMsgEvents without naming the
// class, as long as the pointer is not replaced.
ProviderSinkMaker g_providerSinkMaker = &NewMsgEvents;

void SetConnectCancel(bool cancel)
{
    InterlockedExchange(&g_connectCancel, cancel ? 1 : 0);
}

bool IsConnectCancelled()
{
    // Exchanging 0 for 0 never changes the flag; the call serves as an atomic read.
    return InterlockedCompareExchange(&g_connectCancel, 0, 0) != 0;
}

// Events take one of three paths. 15 and 32 are answered through the result before the call
// returns, 20 to 22 go directly to the controller on the raising thread, and those in kPosted are
// copied into a record and posted to the target window. Any other id is reported as unknown.
STDMETHODIMP CMsgEvents::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                                UINT *)
{
    try {
        switch (id) {
        case 15:
            Answer(result, IsConnectCancelled() ? 0 : 1);
            return S_OK;
        case 32:
            Answer(result, AskCertificate(params));
            return S_OK;
        case 20:
        case 21:
        case 22:
            return HandleHistory(id, params, result);
        default:
            return FindPosted(id) ? PostEvent(id, params) : DISP_E_MEMBERNOTFOUND;
        }
    } catch (const _com_error &e) {
        // A _com_error, such as one from copying a text when memory runs out, becomes the HRESULT
        // instead of leaving the COM method as an exception.
        return e.Error();
    }
}

HRESULT CMsgEvents::PostEvent(DISPID id, DISPPARAMS *params)
{
    // Without a target window the event is dropped, yet the provider still gets success.
    if (!m_target)
        return S_OK;
    // Dereferenced unchecked because Invoke calls this only for an id that FindPosted knows.
    const PostedEvent &e = *FindPosted(id);
    ProviderEventRecordPtr record(NewProviderEventRecord());
    // The record takes its own references and text copies now, since the arguments belong to the
    // caller and are valid only during Invoke.
    WPARAM wParam = Fill(*record, e, EventArgs(params));
    // Sorting alters the record, so it has to come before the record is moved away in the post.
    // Event 30 therefore leaves as WM_PROV_NOTIFICATION or WM_PROV_BROADCAST.
    UINT message = id == 30 ? SortNotification(*record) : e.message;
    PostProviderEventRecord(m_target, message, wParam, std::move(record));
    return S_OK;
}

long CMsgEvents::AskCertificate(DISPPARAMS *params)
{
    // Without a window nobody can be asked, and the answer is 0.
    if (!m_target)
        return 0;
    // The raising thread waits until the window's thread has answered; the
    // sink's reference keeps the certificate alive meanwhile.
    CComPtr<ITQSSLCertificate> certificate = EventArgs(params).Object<ITQSSLCertificate>(0);
    return AskWindowToTrustCertificate(m_target, WM_PROV_VERIFYCERTIFICATE, certificate);
}

HRESULT CMsgEvents::HandleHistory(DISPID id, DISPPARAMS *params, VARIANT *result)
{
    // A sink without a target window does not reach the controller either. Event 21 then answers
    // 0, which as an HRESULT reads as S_OK, and events 20 and 22 do nothing.
    AppControllerLink *controller = m_target ? g_appControllerLink : nullptr;
    CComPtr<ITQHistoryFile> file = EventArgs(params).Object<ITQHistoryFile>(0);
    if (id == 21) {
        // The answer travels back both ways the provider may read it.
        long written = controller ? controller->OnHistoryWriteFile(file) : 0;
        Answer(result, written);
        return static_cast<HRESULT>(written);
    }
    if (controller) {
        // Invoke passes only 20, 21 and 22, and 21 has returned above, so the else branch stands
        // for 22.
        if (id == 20)
            controller->OnHistoryAddString(file);
        else
            controller->OnHistoryLoadFile(file);
    }
    return S_OK;
}
