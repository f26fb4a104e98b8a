// A drive that came to the station, and what a letter stands for. Only the
// station's own files (station.cpp and station_*.cpp) include this.
#pragma once

#include <string>

#include "platform/kxservices.h"
#include "report/run_result.h"
#include "term/json_output.h"

namespace station_detail {

struct CStationDrive {
    enum State { kQueued, kAsking, kTesting, kDone };
    char letter = 0;
    std::string mountPoint, device;  // what its letter stood for when it came
    CJsonDrive facts;                // as JSON tells of it: when it came, then when its test began
    State state = kQueued;
    BOOL went = FALSE;               // its letter no longer stands for it
    BOOL wentDuringTest = FALSE;
    CRunResult run;                  // once tested
    std::string whyNotTested;        // or why it was not
    HANDLE letterHold = nullptr;     // keeps its letter from other mounts until it is done, gone or not
};

// The drive is done: its letter may go to the next mount once its own has gone.
void LetGoOfLetter(CStationDrive* drive);

// Where a letter's mount is and on which device, without touching it; FALSE
// when the letter stands for no mount now.
BOOL WhereIs(char letter, std::string* mountPoint, std::string* device);

// A letter is given again once its drive has gone: the same letter, another
// mount point or device, is another drive.
BOOL StillStandsFor(char letter, const std::string& mountPoint, const std::string& device);

// Why the drive cannot be tested, as --list says it, or null. One that does not
// answer yet is tested: the test is what finds out why.
const char* WhyNotTestableNow(char letter);

}  // namespace station_detail
