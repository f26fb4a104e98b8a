// Seam for thread creation.
#pragma once


#include "platform/win32.h"

namespace kelvory::platform {

// Makes every later CreateThread fail with this errno (0 restores normal creation),
// so the program's handling of a thread that cannot be started can be tested.
void SetThreadCreationFailureForTesting(int errnoValue);

}  // namespace kelvory::platform
