// Whole logs of runs as the sweep leaves them in the results list, for tests
// that read a run: some passes that came back intact, then how the run ended.
#pragma once

#include <string>
#include <vector>

namespace test_logs {

enum class Ending { kNoFailures, kCreateFails, kWriteFails, kReadFails, kMiscompares };

// `passes` intact passes from the first, then the run's end in the pass after them.
inline std::vector<std::string> RunLog(int passes, Ending ending) {
    std::vector<std::string> log = {"*** STARTING TEST ***"};
    const auto creating = [&](int pass) {
        log.push_back("-----");
        log.push_back("Creating test file " + std::to_string(128 + pass) + " sector(s) in size");
    };
    for (int pass = 0; pass < passes; ++pass) {
        creating(pass);
        log.insert(log.end(), {"File successfully written", "Reading in file just written",
                               "File read matches file written"});
    }
    if (ending != Ending::kNoFailures) creating(passes);
    switch (ending) {
        case Ending::kNoFailures: break;
        case Ending::kCreateFails: log.push_back("Failed creating test file"); break;
        case Ending::kWriteFails: log.push_back("Write failed with 0000045Dh"); break;
        case Ending::kReadFails:
            log.insert(log.end(), {"File successfully written", "Reading in file just written",
                                   "Read failed with 0000045Dh"});
            break;
        case Ending::kMiscompares:
            log.insert(log.end(), {"File successfully written", "Reading in file just written",
                                   "File read MISCOMPARES with file written at offset 00000064h"});
            break;
    }
    log.insert(log.end(), {"-----", "Test completed in 1.000 seconds",
                           ending == Ending::kNoFailures ? "*** TEST COMPLETE - NO FAILURES DETECTED ***"
                                                         : "*** TEST COMPLETE - !!!FAILURES!!! DETECTED ***"});
    return log;
}

}  // namespace test_logs
