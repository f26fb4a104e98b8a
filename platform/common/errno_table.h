// The one errno -> Win32 mapping, used by the layer and by kelvory-helper, whose
// answers carry Win32 codes that the layer passes on unchanged.
#pragma once

#include "platform/win32.h"

namespace kelvory::platform {

// Maps a POSIX errno value to the Win32 error code the program expects.
DWORD Win32ErrorFromErrno(int errnoValue);

}  // namespace kelvory::platform
