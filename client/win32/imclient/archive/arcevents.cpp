// One archived session's events in the viewer: each event read into a
// record and rendered by its type (see arcresults.h).
#include "arcresults.h"

#include "arcdates.h"
#include "core/tqrestext.h"
#include "provcalls.h"
#include "settings/prefsstore.h"
#include "util/bstrtext.h"

namespace {

// The strings of the membership events, formatted with the source.
UINT MembershipString(TQEventType type)
{
    // AddEvent calls this for join, reject and leave only, so the default stands for leave.
    switch (type) {
    case TQEventJoin:
        return IDS_ARC_JOINED;
    case TQEventReject:
        return IDS_ARC_REJECTED;
    default:
        return IDS_ARC_LEFT;
    }
}

} // namespace

// ShowSessionEvents reuses one record for its whole loop. FormatEvent writes the target for
// invitations only, so without this reset a later event would still carry an earlier invitation's
// target.
void ArchivedEventRecord::Reset()
{
    type = TQEventUnknown;
    time = 0.0;
    timeValid = false;
    source = L"";
    target = L"";
    text = L"";
}

// Events are added in index order. One that cannot be fetched is skipped, while a false from
// AddEvent ends the listing at that point.
void CLogResults::ShowSessionEvents(ITQArcSession *session)
{
    ArchivedEventRecord record;
    const long count = ProvArcSessionGetEventCount(session);
    for (long i = 0; i < count; i++) {
        ITQArcSessionEvent *event = nullptr;
        if (FAILED(ProvArcSessionGetEvent(session, i, &event)) || !event)
            continue;
        record.Reset();
        FormatEvent(event, record);
        // The record now holds what AddEvent needs, so the event can go before it is drawn.
        event->Release();
        if (!AddEvent(record))
            break;
    }
}

void CLogResults::FormatEvent(ITQArcSessionEvent *event, ArchivedEventRecord &record)
{
    record.type = ProvArcSessionEventGetType(event);
    record.time = ProvArcSessionEventGetTime(event);
    record.timeValid = record.time != 0.0;
    record.source = ProvArcSessionEventGetSource(event);
    if (record.type == TQEventInvite)
        record.target = ProvArcSessionEventGetTarget(event);
    // These three types are drawn with AddPlainLine and so need plain text. The message types take
    // the other text, which AddEvent hands to AddRtfText.
    if (record.type == TQEventSendFile || record.type == TQEventSendAutoReply || record.type == TQEventDownloadFile)
        record.text = ProvArcSessionEventGetPlainText(event);
    else
        record.text = ProvArcSessionEventGetText(event);
}

bool CLogResults::AddEvent(const ArchivedEventRecord &r)
{
    switch (r.type) {
    case TQEventJoin:
    case TQEventReject:
    case TQEventLeave:
    case TQEventInvite: {
        wchar_t what[512];
        if (r.type == TQEventInvite)
            FormatResText(what, 512, LoadResString(IDS_ARC_INVITED), "ss", Text(r.source), Text(r.target));
        else
            FormatResText(what, 512, LoadResString(MembershipString(r.type)), "s", Text(r.source));
        // The line starts with the time in brackets, such as " (10:15:00) ", followed by the
        // formatted sentence.
        _bstr_t line = L" (" + FormatTimeOfDay(r.time) + L") " + what;
        m_viewer.InsertEventImage();
        m_viewer.AddPlainLine(Text(line), true);
        m_viewer.InsertEventImage(true);
        return true;
    }
    case TQEventSendMessage:
    case TQEventSendBroadcast:
    case TQEventSendSystemBroadcast:
    case TQEventSendNotification:
    {
        m_viewer.AddNoticeLine(r.time, Text(r.source), true, 0, 0);
        // Taken after the notice line is in, so that the emoticon replacement starts at the
        // message and leaves the sender's name alone.
        const long start = m_viewer.EndPosition();
        // False makes ShowSessionEvents stop, so no later event follows a message that could not
        // be inserted.
        if (!m_viewer.AddRtfText(Text(r.text)))
            return false;
        if (g_prefsStore.GetEmoticons())
            m_viewer.ReplaceEmoticons(start);
        return true;
    }
    case TQEventSendFile:
    case TQEventDownloadFile:
        m_viewer.AddNoticeLine(r.time, Text(r.source), true, 0, 0);
        m_viewer.AddPlainLine(Text(r.text), false);
        return true;
    case TQEventSendAutoReply:
        m_viewer.AddNoticeLine(r.time, Text(r.source), true, 1, IDS_AUTO_REPLY_LABEL);
        m_viewer.AddPlainLine(Text(r.text), true);
        return true;
    // A type not drawn here still answers true, so that the events after it are shown.
    default:
        return true;
    }
}
