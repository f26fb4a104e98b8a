// How a drive is named to the user outside the dialog: "drive E: (/media/ana/STICK)".
#pragma once

#include "platform/afx/afxwin.h"

CString DescribeDrive(char driveLetter);

// Where the drive is mounted ("/media/ana/STICK"); FALSE when that cannot be said.
BOOL GetDriveMountPath(char driveLetter, CString* path);
