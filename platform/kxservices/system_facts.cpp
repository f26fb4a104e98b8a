// What a report says of the machine: the time, the kernel, the user.
#include <pwd.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kxservices.h"
#include "platform/common/text_result.h"

using kelvory::platform::StoreText;

DWORD KxFormatLocalTimeA(LPSTR buffer, DWORD size) {
    const time_t now = time(nullptr);
    tm local {};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // tm_gmtoff is in seconds east of UTC. The sign is printed from the whole offset and the parts
    // from its absolute value: -12600 gives -210 minutes, then 3 and 30, so "-03:30".
    const long offset = local.tm_gmtoff / 60;
    const long hours = std::labs(offset) / 60;
    const long minutes = std::labs(offset) % 60;
    char zone[48];
    std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", offset < 0 ? '-' : '+', hours, minutes);
    return StoreText(std::string(text) + zone, buffer, size);
}

DWORD KxGetKernelReleaseA(LPSTR buffer, DWORD size) {
    utsname names {};
    uname(&names);
    return StoreText(names.release, buffer, size);
}

BOOL GetUserNameA(LPSTR buffer, LPDWORD size) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // getpwuid_r: reports of drives tested side by side ask at once.
    passwd entry {};
    passwd* found = nullptr;
    // Holds the text that entry.pw_name points to, so it must outlive the copy into name.
    std::vector<char> strings(16384);
    // A user without an entry gives 0 with found null, so both are checked; either failure falls
    // back to the numeric id.
    const bool known = getpwuid_r(geteuid(), &entry, strings.data(), strings.size(), &found) == 0 && found;
    const std::string name = known ? entry.pw_name : std::to_string(geteuid());
    // Sizes count the terminator: "ana" needs 4. A null buffer also gets the needed size.
    if (!buffer || name.size() + 1 > *size) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size() + 1);
    return TRUE;
}
