// The report's text, piece by piece: plain UTF-8 lines a person reads and a
// bug tracker takes as they are.
#pragma once

#include <string>
#include <vector>

#include "platform/kxservices.h"
#include "report/run_result.h"
#include "report/stall_watch.h"

// What the report says before the test.
struct CReportHeader {
    std::string version;
    std::string started;  // ISO 8601 with its UTC offset
    std::string kernel;
    std::string user;
    char letter = 0;
    BOOL factsKnown = FALSE;
    KXDRIVEFACTS facts{};
    KXDRIVEIDENTITY identity{};  // fields "" where nothing is known
    std::string namesLookedFor;  // in the kernel's log
    BOOL kernelLogRead = FALSE;
    std::string kernelLog;       // where it is read from, or why it is not
};

// What the report says after the test.
struct CReportSummary {
    CRunResult run;  // as the front end read it from the results list: its lines, verdict and counts
    double elapsedSeconds = 0;
    KXTRANSFERSTATISTICS transfers{};  // the layer's times of the transfers: throughput and latency
    std::vector<CStall> stalls;
    DWORD kernelLines = 0;
    DWORD kernelLinesLeftOut = 0;
    BOOL kernelLogRead = FALSE;
};

// "2026-12-15T14-03-27_sdb_SanDisk_Ultra_4C530001.log": sorted by time, saying
// which drive; what is unknown is left out.
std::string ReportFileName(const std::string& started, const KXDRIVEIDENTITY& identity);

// Where the kernel's log is read from ("/dev/kmsg"), or why it cannot be and
// what would let the user read it, in sentences.
std::string KernelLogWords(const KXKERNELLOGSOURCE& source);

std::string HeaderText(const CReportHeader& header);
// "  12.345 s  stall began: pass 412: writing 276,480 bytes; still waiting"
std::string StallBeganRow(const CStall& stall);
// "  49.210 s  stall ended: pass 412: writing 276,480 bytes; began at 12.345 s, lasted 36.9 s"
std::string StallEndedRow(const CStall& stall);
std::string KernelRow(double seconds, const std::string& text);
std::string KernelLinesLeftOutRow(DWORD leftOut);
std::string ClosingText(const CReportSummary& summary);
