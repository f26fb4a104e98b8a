// The client's side of why a helper could not be had or failed: each failure
// keeps its reason beside the Win32 code, for the calling thread, until the next
// (LastHelperRefusal, KxGetHelperRefusal).
#pragma once

#include <string>

#include "platform/kxservices.h"

namespace kelvory::platform {

// Returns `code`, keeping why for the program to say: the reason (KXHR_*), its
// detail, and the request the helper refused (KXHQ_*, 0: none).
DWORD FailBecause(DWORD code, DWORD reason, const std::string& detail = "", DWORD request = 0);

}  // namespace kelvory::platform
