// The words for a test that could not even start: where, why, and what to do.
#pragma once

#include "platform/afx/afxwin.h"

// "Could not create a test file in /media/ana/STICK (drive E:): the drive is
// read-only (error 00000013h). Choose a drive that is mounted for writing."
CString DescribeTempFileFailure(char driveLetter, DWORD code);

// "Not enough memory to run the test: ..." with the code and what to do.
CString DescribeMemoryFailure(DWORD code);

// The test file's name as the user finds it on this machine: "F:\139E3D9.TMP
// (/media/ana/stick/139E3D9.TMP)", with ", on /dev/sdb1, no longer mounted"
// when its drive has gone, or the drive path alone when that is unknown.
CString DescribeTestFile(LPCSTR tempName);
