// BCryptGenRandom: the kernel's generator (getrandom(2)), which blocks only
// until it is first seeded, early in boot.
#include <sys/random.h>

#include <cerrno>

#include "platform/win32.h"

LONG BCryptGenRandom(HANDLE algorithm, BYTE* buffer, DWORD size, DWORD flags) {
    if (algorithm || flags != BCRYPT_USE_SYSTEM_PREFERRED_RNG || (!buffer && size > 0)) return STATUS_INVALID_PARAMETER;
    DWORD done = 0;
    while (done < size) {
        const ssize_t got = getrandom(buffer + done, size - done, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return STATUS_UNSUCCESSFUL;
        done += static_cast<DWORD>(got);
    }
    return STATUS_SUCCESS;
}
