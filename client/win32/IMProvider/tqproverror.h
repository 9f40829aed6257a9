// The provider's last error: the TQErrorCode of the last engine result (or
// of a provider-set error) and the raw value behind it. One pair for the
// whole process, shared by every provider object and wrapper; the pair is
// written and read as one.
#ifndef TQPROVERROR_H
#define TQPROVERROR_H

#include "tqcontract.h"

// The TQErrorCode for an engine result code.
TQErrorCode tqErrorFromEngine(long code);

// Records an engine result: 0 sets TQErrNone and keeps the raw value,
// anything else sets its mapped code and itself as the raw value.
void MapEngineError(long code);

// Records a provider error; a raw value of 0 keeps the previous one.
void SetProviderError(TQErrorCode code, long raw);

TQErrorCode tqErrorLastCode();
long tqErrorLastValue();

#endif
