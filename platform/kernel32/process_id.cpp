// GetCurrentProcessId.
#include <unistd.h>

#include "platform/win32.h"

// getpid always succeeds with a positive id, so the cast keeps it.
DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }
