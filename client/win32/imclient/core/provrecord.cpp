// The client event record.
#include "provrecord.h"

#include <new>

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
