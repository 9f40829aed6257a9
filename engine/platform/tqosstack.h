/*
 * Stack capture and symbol lookup for the memory test's call-stack text,
 * and the few process and file services its reports need. Win32 loads the
 * debugging library at run time; POSIX uses the C library's backtrace and
 * the dynamic loader.
 */
#ifndef TQOSSTACK_H
#define TQOSSTACK_H

#include <stddef.h>
#include <stdint.h>

/* ---- stack capture and symbols ----------------------------------------- */
/* Writes up to max return addresses of the caller of this function, after
 * skipping skip further frames; returns how many were written. */
int tqOsStackCapture(int skip, void **frames, int max);

/* Loads the symbol library and sets up the symbol handler (once; later
 * calls only return). Returns the library's name ("DBGHELP.DLL",
 * "IMAGEHLP.DLL", "backtrace") or null when none could be loaded. */
const char *tqOsSymbolsLoad(void);
/* Ends the symbol handler and unloads the library. */
void tqOsSymbolsUnload(void);

typedef struct TQOS_SYMBOL {
    char module[64];     /* the module's name, upper case ("" unknown) */
    char name[256];      /* the symbol's name ("" unknown) */
    uint64_t displacement; /* from the symbol's start */
    char file[260];      /* source file ("" when no line information) */
    uint32_t line;
    uint32_t lineDisplacement;
} TQOS_SYMBOL;
/* Fills out for the address; fields that are not known stay empty. */
void tqOsSymbolLookup(void *address, TQOS_SYMBOL *out);

/* ---- process and files --------------------------------------------------- */
/* The temporary directory, ending with a path separator; 0 on failure. */
int tqOsTempDir(char *buffer, size_t size);
/* The full path of the running executable; 0 on failure. */
int tqOsExecutablePath(char *buffer, size_t size);
/* Sends a text to the debugger's output (stderr in the POSIX build). */
void tqOsDebugOutput(const char *text);

#endif /* TQOSSTACK_H */
