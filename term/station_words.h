// What the station says of a drive: its word on standard error, and its line,
// or JSON object, on standard output. Only the station's own files (station.cpp
// and station_*.cpp) include this.
#pragma once

#include <string>
#include <vector>

#include "report/run_result.h"
#include "term/station_drive.h"

namespace station_detail {

// "kelvory: drive E: went before its test (/media/ana/STICK, SanDisk Ultra, serial 4C530001)."
void Say(const CStationDrive& drive, const std::string& what);

// The test files a run could not delete, as the sweep's WARNING line after its
// verdict names them: "E:\139ABCD.TMP (/media/ana/STICK/139ABCD.TMP, on
// /dev/sdb1, no longer mounted)".
std::vector<std::string> FilesLeftBy(const CRunResult& run);

// A tested drive's line: "E: /media/ana/STICK | SanDisk Ultra, serial 4C530001 | NO FAILURES in 12.345 s | REPORT".
std::string TestedLine(const CStationDrive& drive, const std::vector<std::string>& filesLeft);

// The line of a drive not tested: "E: /media/ana/STICK | SanDisk Ultra, serial 4C530001 | NOT TESTED: read-only".
std::string NotTestedLine(const CStationDrive& drive);

// --json: the station's line of a tested drive, and of one not tested ("run": null).
std::string TestedJson(const CStationDrive& drive, const std::vector<std::string>& filesLeft);
std::string NotTestedJson(const CStationDrive& drive);

}  // namespace station_detail
