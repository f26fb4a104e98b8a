/*
 * Keeps each thread's last failure beside the Win32 code that reports it, so a caller can return
 * FailBecause's result directly and the reason can be fetched later on the same thread.
 */
#include "platform/helper/helper_refusal.h"

#include "platform/helper/helper_client.h"
#include "platform/common/text_result.h"

namespace kelvory::platform {

namespace {

thread_local KXHELPERREFUSAL t_lastRefusal{};

}  // namespace

DWORD FailBecause(DWORD code, DWORD reason, const std::string& detail, DWORD request) {
    t_lastRefusal = KXHELPERREFUSAL{reason, request, {}};
    SetTextField(t_lastRefusal.detail, detail);
    return code;
}

KXHELPERREFUSAL LastHelperRefusal() { return t_lastRefusal; }
void ForgetHelperRefusal() { t_lastRefusal = KXHELPERREFUSAL{}; }

}  // namespace kelvory::platform

BOOL KxGetHelperRefusal(KXHELPERREFUSAL* refusal) {
    if (!refusal) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *refusal = kelvory::platform::LastHelperRefusal();
    // Reason 0 means no refusal is recorded; *refusal has still been overwritten, with the empty
    // record.
    if (refusal->reason == 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
