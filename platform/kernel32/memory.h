// Seam for memory allocation.
#pragma once

namespace kelvory::platform {

// Makes every later VirtualAlloc fail with ERROR_NOT_ENOUGH_MEMORY while true.
void SetVirtualAllocFailureForTesting(bool fail);

}  // namespace kelvory::platform
