/*
 * Names a drive by its letter, adding the path it is mounted at when KxGetNativePathA can give
 * one.
 */
#include "engine/drive_words.h"

#include "platform/kxservices.h"

BOOL GetDriveMountPath(char driveLetter, CString* path) {
    const char root[] = {driveLetter, ':', '\\', '\0'};
    char mountPath[MAX_PATH * 4] = {};
    // On failure the caller's string is left as it was.
    if (!KxGetNativePathA(root, mountPath, sizeof mountPath)) return FALSE;
    *path = mountPath;
    return TRUE;
}

CString DescribeDrive(char driveLetter) {
    CString mountPath;
    CString text;
    if (GetDriveMountPath(driveLetter, &mountPath)) {
        text.Format("drive %c: (%s)", driveLetter, static_cast<LPCSTR>(mountPath));
    } else {
        text.Format("drive %c:", driveLetter);
    }
    return text;
}
