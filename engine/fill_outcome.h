// What a fill and verify came to, in numbers: the front ends, the report, its
// chart and the JSON read it here; the log's lines say the same in words.
#pragma once

#include <string>
#include <vector>

#include "platform/win32.h"

// The fate of a sector read back.
enum class CSectorFate {
    kGood,
    kUnreadable,   // the read failed
    kLost,         // not this test's data: zeros, 0xFF, an earlier test's
    kOverwritten,  // this test's data stamped for another offset: the drive wraps
    kCorrupted,    // this offset's data with some bytes wrong
};

// "unreadable", "lost", "overwritten", "corrupted" (and "good"): the log's,
// the report's and the JSON's word.
inline const char* FateWord(CSectorFate fate) {
    switch (fate) {
        case CSectorFate::kGood: return "good";
        case CSectorFate::kUnreadable: return "unreadable";
        case CSectorFate::kLost: return "lost";
        case CSectorFate::kOverwritten: return "overwritten";
        case CSectorFate::kCorrupted: return "corrupted";
    }
    return "lost";
}

// A run of sectors of one fate, in bytes of fill data in the order written.
struct CBadRange {
    unsigned long long offset = 0;
    unsigned long long bytes = 0;
    CSectorFate kind = CSectorFate::kLost;
};

// The speed over the position in the fill: one point per stretch of it.
struct CSpeedPoint {
    unsigned long long offset = 0;  // where the stretch ends, in bytes of fill data
    double megabytesPerSecond = 0;
    DWORD tick = 0;                 // GetTickCount when it ended
};

// The fill's first failure: what failed, where, and the system's code.
struct CFillFailure {
    std::string operation;      // "create", "write", "read", "verify"; "" while none
    DWORD code = 0;             // the Win32 code of a failed call (0 for "verify")
    unsigned long long offset = 0;  // in bytes of fill data
    std::string text;           // its line in the log
};

struct CFillOutcome {
    BOOL started = FALSE;                 // the fill wrote or tried to write its first file
    BOOL stopped = FALSE;                 // stopped by the user before it was done
    unsigned long long announcedBytes = 0;  // the filesystem's size
    unsigned long long freeBytes = 0;       // free space when the fill began
    unsigned long long bytesWritten = 0;    // fill data the drive took
    unsigned long long bytesRead = 0;       // fill data read back (successfully)
    unsigned long long writes = 0, reads = 0;  // transfers that succeeded
    unsigned long long verifiedBytes = 0;   // read back and found good
    unsigned long long badBytes = 0;        // read back and not good (unreadable too)
    // What the drive really kept: the announced size less the bad bytes (but
    // those of files that could not be opened at all) and the free space it
    // refused; for a drive that wraps, one turn of it.
    unsigned long long usableBytes = 0;
    double writeSeconds = 0, readSeconds = 0;
    std::vector<CBadRange> badRanges;       // merged, in order; at most kMaxBadRanges
    unsigned long long badRangesLeftOut = 0;
    std::vector<CSpeedPoint> writeSpeeds, readSpeeds;
    std::vector<std::string> filesLeft;     // files that could not be deleted, as the user finds them
    CFillFailure firstFailure;
    static constexpr size_t kMaxBadRanges = 1000;
};
