// The thread's last-error code and the one errno -> Win32 mapping.
#pragma once

#include "platform/win32.h"

namespace kelvory::platform {

// Maps a POSIX errno value to the Win32 error code the program expects.
DWORD Win32ErrorFromErrno(int errnoValue);

// Sets the calling thread's last error from an errno value; returns the mapped code.
DWORD SetLastErrorFromErrno(int errnoValue);

}  // namespace kelvory::platform
