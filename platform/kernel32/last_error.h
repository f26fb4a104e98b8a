// The thread's last-error code.
#pragma once

#include "platform/common/errno_table.h"
#include "platform/win32.h"

namespace kelvory::platform {

// Sets the calling thread's last error from an errno value; returns the mapped code.
DWORD SetLastErrorFromErrno(int errnoValue);

// The API edge: the one place an internal -errno becomes the thread's last
// error; returns the call's failure value (FALSE, INVALID_HANDLE_VALUE, 0).
template <typename T>
T Fail(int negativeErrno, T failure) {
    SetLastErrorFromErrno(-negativeErrno);
    return failure;
}

}  // namespace kelvory::platform
