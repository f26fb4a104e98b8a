// What a report's header says of the machine and the drive, gathered from the
// layer (the time, the kernel, the user, the drive's facts and identity). Never
// touches the drive.
#pragma once

#include "report/report_text.h"

// The identity of drive `letter`, every field empty that is not known.
KXDRIVEIDENTITY IdentityOfDrive(char letter);

// The header's facts of drive `letter` with identity `identity`; the kernel
// log's source and the names looked for are the report's to add.
CReportHeader GatherReportHeader(char letter, const KXDRIVEIDENTITY& identity);
