// server/commands/documents/pendingstore.cpp — stand-ins for the routines
// that the add, check-in, rename and revise call in command groups not built
// yet (numbering, uniqueness, compound-document links). They are weak: the file that builds a routine replaces its
// stand-in at link time.
//
// A stand-in whose step the caller must not skip (a check the client asked
// for) answers E_NOTIMPL, so that nothing is stored unchecked; the others
// answer E_NOTIMPL too, and their callers go on as they do after any failure
// of such a step.

#include "server/commands/documents/checkin.h"


#define CDTWS_PENDING __attribute__((weak))
