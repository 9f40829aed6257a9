// The registration run: RegServer registers the client (the automation
// server, the machine's instant-messaging client entry, the browser button,
// the "tqim:" scheme for the user, the sound events with their labels);
// UnregServer removes all of it with the user's settings; Clean removes
// the COM registration only. The scripts and the type library are resources
// of the module of CComModule::Current(). No step reports a failure: a
// failing script or type library ends only the job's COM part.
#ifndef REGRUN_H
#define REGRUN_H

void RegisterClient();
void UnregisterClient();
void UnregisterComServer();
// Removes what an older version of the client registered under other names.
void DeleteOldRegistration();

// A registration run that found the client running does not do its job:
// it says so in a message box (a built-in text, as the run may have no
// language library) and answers the run's exit code, 1.
int ReportRegistrationWhileRunning();

#endif
