// The registry scripts of the client program (its REGISTRY resources), run
// by the registration run.
#ifndef TQCLSCRIPTS_H
#define TQCLSCRIPTS_H

#define IDR_CLIENT_MACHINE 200 // automation/TQClientMachine.rgs: the machine's keys
#define IDR_CLIENT_CLASSES 201 // automation/TQClient.rgs: the automation server's classes
#define IDR_CLIENT_USER 202    // automation/TQClientUser.rgs: the "tqim:" scheme for the user

#endif
