/*
 * Keeps one last-error code per thread, which the two API functions read and write directly and
 * SetLastErrorFromErrno fills after mapping an errno.
 */
#include "platform/kernel32/last_error.h"

#include <cerrno>

namespace kelvory::platform {

namespace {

thread_local DWORD t_lastError = ERROR_SUCCESS;

}  // namespace

DWORD SetLastErrorFromErrno(int errnoValue) {
    const DWORD code = Win32ErrorFromErrno(errnoValue);
    t_lastError = code;
    return code;
}

}  // namespace kelvory::platform

DWORD GetLastError() { return kelvory::platform::t_lastError; }

void SetLastError(DWORD code) { kelvory::platform::t_lastError = code; }
