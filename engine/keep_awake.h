// While a drive is tested the machine must not sleep: a suspend resets USB
// drives in the middle of a write. Both front ends hold this around their tests.
#pragma once

#include "platform/afx/afxwin.h"

// Asks the system not to sleep while `driveLetter` is tested; the request, or null.
HANDLE KeepAwakeWhileTesting(char driveLetter);
// Lets the system sleep again and frees the request (null: nothing).
void LetSleep(HANDLE request);
