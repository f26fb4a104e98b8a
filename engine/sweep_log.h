// The sweep's log lines and its geometry, in one place: the sweep writes them
// and its buffers are sized by them, and the dialog's notice, the terminal, the
// report, the chart and the bench read a run by them.
#pragma once

#include "platform/win32.h"

namespace sweep_log {

constexpr DWORD kSectorSize = 512;
constexpr DWORD kFirstSectors = 128;   // pass 0: 64 KiB
constexpr DWORD kLastSectors = 1024;   // the last pass: 512 KiB
constexpr int kPasses = static_cast<int>(kLastSectors - kFirstSectors + 1);  // 897
constexpr int kWholeLogLines = 1 + 5 * kPasses + 3;  // a clean run's final list: 4,489

// Each pass is one sector longer than the one before.
constexpr DWORD SectorsOfPass(int pass) { return kFirstSectors + static_cast<DWORD>(pass); }
constexpr DWORD BytesOfPass(int pass) { return kSectorSize * SectorsOfPass(pass); }
constexpr DWORD kLargestTransfer = BytesOfPass(kPasses - 1);  // the last pass's: 512 KiB

// The pass whose file is `sectors` long, as its "Creating" line says.
constexpr int PassOfSectors(long sectors) { return static_cast<int>(sectors) - static_cast<int>(kFirstSectors); }
// The pass whose transfer is `bytes` long.
constexpr int PassOfTransfer(DWORD bytes) { return PassOfSectors(static_cast<long>(bytes / kSectorSize)); }

// The results list while a test runs: the headline, then the percentage.
constexpr char kHeadline[] = "TEST IN PROCESS ON DRIVE %c: - PLEASE WAIT...";
constexpr char kHeadlineStart[] = "TEST IN PROCESS";
constexpr char kProgress[] = "Percent complete:  %d%%";

// The whole log, as the list shows it at the end.
constexpr char kStarting[] = "*** STARTING TEST ***";
constexpr char kPassSeparator[] = "-----";
constexpr char kCreating[] = "Creating test file %d sector(s) in size";
constexpr char kWritten[] = "File successfully written";
constexpr char kReading[] = "Reading in file just written";
constexpr char kMatches[] = "File read matches file written";
constexpr char kCreateFailed[] = "Failed creating test file";
constexpr char kWriteFailed[] = "Write failed with %08Xh";
constexpr char kReadFailed[] = "Read failed with %08Xh";
constexpr char kMiscompare[] = "File read MISCOMPARES with file written at offset %08Xh";
constexpr char kTiming[] = "Test completed in %.3f seconds";
constexpr char kPassed[] = "*** TEST COMPLETE - NO FAILURES DETECTED ***";
constexpr char kFailed[] = "*** TEST COMPLETE - !!!FAILURES!!! DETECTED ***";
// After the verdict, when the test file could not be deleted.
constexpr char kWarningStart[] = "WARNING: ";

}  // namespace sweep_log
