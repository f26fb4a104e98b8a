/*
 * Holds a system power request, labelled with the drive's description, for the length of a test.
 * The caller owns the returned handle and must pass it to LetSleep, which clears the request
 * before closing it.
 */
#include "engine/keep_awake.h"

#include "engine/drive_words.h"
#include "platform/kxservices.h"

HANDLE KeepAwakeWhileTesting(char driveLetter) {
    CString why;
    why.Format("Testing %s", static_cast<LPCSTR>(DescribeDrive(driveLetter)));
    HANDLE request = KxCreatePowerRequestA(why);
    if (request) PowerSetRequest(request, PowerRequestSystemRequired);
    return request;
}

void LetSleep(HANDLE request) {
    if (!request) return;
    PowerClearRequest(request, PowerRequestSystemRequired);
    CloseHandle(request);
}
