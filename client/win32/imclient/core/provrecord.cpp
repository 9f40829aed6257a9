// The client event record.
#include "provrecord.h"

#include <new>

// Creates and frees event records and passes their ownership to the posted-payload store, which
// gets FreeRecord as the matching way to destroy them.
ProviderEventRecord *NewProviderEventRecord()
{
    ProviderEventRecord *record = new (std::nothrow) ProviderEventRecord;
    if (!record)
        _com_issue_error(E_OUTOFMEMORY);
    return record;
}

void DestroyProviderEventRecord(ProviderEventRecord *record)
{
    delete record;
}

namespace {

void FreeRecord(void *record) { DestroyProviderEventRecord(static_cast<ProviderEventRecord *>(record)); }

} // namespace

LPARAM FileProviderEventRecord(HWND window, ProviderEventRecordPtr record)
{
    return (LPARAM)FilePayload(window, PostedEventRecord, record.release(), FreeRecord);
}

bool PostProviderEventRecord(HWND window, UINT message, WPARAM wParam, ProviderEventRecordPtr record)
{
    // release() gives up the record here, so this function must not touch or free it afterwards,
    // whatever the result.
    return PostPayload(window, message, PostedEventRecord, record.release(), FreeRecord, InLParam, (LPARAM)wParam);
}
