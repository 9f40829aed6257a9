/*
 * Fills the shared table of outside calls, positionally in the struct's member order, at start and
 * on reset.
 */
#include "clientseams.h"

#include <mmsystem.h>

ClientSeams g_clientSeams = {PlaySoundW, MessageBeep, ShellExecuteExW, ShellExecuteW, GetSaveFileNameW};

void ResetClientSeams() { g_clientSeams = ClientSeams{PlaySoundW, MessageBeep, ShellExecuteExW, ShellExecuteW, GetSaveFileNameW}; }
