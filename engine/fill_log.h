// The fill's log lines and its sizes, in one place: the fill writes them, and
// the front ends, the report and the bench read a fill by them. Its verdict
// lines are the sweep's own.
#pragma once

#include "engine/sweep_log.h"
#include "platform/win32.h"

namespace fill_log {

constexpr DWORD kChunkBytes = 8u << 20;                // one write or read: 8 MiB
constexpr ULONGLONG kFileBytes = 1ull << 30;           // one file: 1 GiB, which FAT32 holds
constexpr DWORD kRetryBytes = 64u << 10;               // a failed read is read again in pieces of 64 KiB
constexpr DWORD kSmallestWrite = 4096;                 // the last free space is filled down to this
constexpr int kSpeedPoints = 200;                      // the chart's points across the fill, at most
constexpr size_t kBadRangesInLog = 100;                // the list names the first ones; the report and JSON more
constexpr DWORD kProgressEveryMs = 250;

// The results list while a fill runs: the headline, then the phase's progress.
constexpr char kHeadline[] = "FILL AND VERIFY IN PROCESS ON DRIVE %c: - PLEASE WAIT...";
constexpr char kHeadlineStart[] = "FILL AND VERIFY IN PROCESS";
// "Writing: 42% - 1.23 GB of 2.93 GB - 18.4 MB/s - 1 h 12 min left"
constexpr char kProgress[] = "%s: %d%% - %s of %s - %.1f MB/s - %s left";
constexpr char kWritingPhase[] = "Writing";
constexpr char kReadingPhase[] = "Reading back";

// The whole log, as the list shows it at the end.
constexpr char kStarting[] = "*** STARTING FILL AND VERIFY ***";
constexpr char kAnnounced[] = "The drive announces %s bytes (%s); %s bytes (%s) are free";
constexpr char kNothingToFill[] = "The drive is full: there is no free space to fill, so nothing was tested.";
constexpr char kWriting[] = "Writing test files until the drive is full";
constexpr char kWrote[] = "Wrote %s bytes in %d file(s) at %.1f MB/s";
constexpr char kWriteFailed[] = "Write failed with %08Xh at offset %s";
constexpr char kCreateFailed[] = "Failed creating test file (error %s)";
constexpr char kStopped[] = "Stopped by the user";
constexpr char kReading[] = "Reading back every byte written";
constexpr char kRead[] = "Read %s bytes at %.1f MB/s";
constexpr char kOpenFailed[] = "Opening test file %d to read it failed with %08Xh";
constexpr char kBadRange[] = "Bad range at offset %s: %s bytes %s";
constexpr char kMoreBadRanges[] = "... and %s more bad ranges";
constexpr char kVerified[] = "Verified %s bytes good of %s bytes read back";
constexpr char kNotVerified[] = "Nothing was read back, so nothing was verified";
// The drive kept less than it announces.
constexpr char kShortDrive[] = "The drive kept %s of the %s it announces: it is not the size it claims.";

}  // namespace fill_log
