#include "engine/drive_words.h"

#include "platform/kelvory_ext.h"

CString DescribeDrive(char driveLetter) {
    const char root[] = {driveLetter, ':', '\\', '\0'};
    char mountPath[MAX_PATH * 4] = {};
    CString text;
    if (KxGetNativePathA(root, mountPath, sizeof mountPath)) {
        text.Format("drive %c: (%s)", driveLetter, mountPath);
    } else {
        text.Format("drive %c:", driveLetter);
    }
    return text;
}
