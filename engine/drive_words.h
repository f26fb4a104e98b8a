// How a drive is named to the user outside the dialog: "drive E: (/media/ana/STICK)".
#pragma once

#include "platform/afx/afxwin.h"

CString DescribeDrive(char driveLetter);
