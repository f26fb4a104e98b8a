// Fill and Verify's third warning, in both front ends: the drive, its free
// space, and about how long the fill takes at the speed such a drive has.
#pragma once

#include "platform/afx/afxwin.h"
#include "platform/kxservices.h"

// IDS_CONFIRM_FILL filled in for drive `letter`.
CString FillWarningText(char letter);

// Megabytes a second a drive on this bus is taken to write at, before it is
// measured: a USB port's speed, else the bus.
double ExpectedWriteSpeed(const KXDRIVEIDENTITY& identity);
