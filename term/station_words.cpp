#include "term/station_words.h"

#include <cstdio>

#include "engine/sweep_log.h"
#include "term/console.h"
#include "term/json_output.h"
#include "term/sweep_runs.h"
#include "term/terminal.h"

namespace station_detail {

namespace {

// "E: /media/ana/STICK | SanDisk Ultra, serial 4C530001"
std::string LineStart(const CJsonDrive& drive) {
    return std::string{drive.letter, ':'} + " " + drive.mountPoint + " | " + IdentityWords(drive);
}

// The station's keys after the version, the drive and the run, and the closing brace.
std::string StationKeys(const std::string& notTested, BOOL wentDuringTest, const std::vector<std::string>& filesLeft) {
    std::string files = "[";
    for (size_t i = 0; i < filesLeft.size(); ++i) files += (i ? ", " : "") + JsonQuoted(filesLeft[i]);
    return ", \"not_tested\": " + (notTested.empty() ? std::string("null") : JsonQuoted(notTested)) +
           ", \"went_during_test\": " + (wentDuringTest ? "true" : "false") + ", \"files_left\": " + files + "]}";
}

}  // namespace

void Say(const CStationDrive& drive, const std::string& what) {
    const std::string line = std::string("kelvory: drive ") + drive.letter + ": " + what + " (" + drive.mountPoint +
                             ", " + IdentityWords(drive.facts) + ").";
    TheConsole().ErrLine(line.c_str());
}

std::vector<std::string> FilesLeftBy(const CRunResult& run) {
    if (run.isFill) return run.fill.filesLeft;
    const std::string start = std::string(sweep_log::kWarningStart) + "the test file ";
    const std::string end = " could not be deleted";  // the sweep's words after the file
    std::vector<std::string> files;
    for (const std::string& line : run.lines) {
        if (line.rfind(start, 0) != 0) continue;
        const size_t stop = line.rfind(end);
        const BOOL named = stop != std::string::npos && stop >= start.size();
        files.push_back(line.substr(start.size(), named ? stop - start.size() : std::string::npos));
    }
    return files;
}

// "... | NO FAILURES in 12.345 s[ | went during its test][ | test file left: ...] | REPORT"
std::string TestedLine(const CStationDrive& drive, const std::vector<std::string>& filesLeft) {
    const CRunResult& run = drive.run;
    char verdict[96];
    std::snprintf(verdict, sizeof verdict, "%s in %.3f s", VerdictWords(run.verdict), run.elapsedSeconds);
    std::string line = LineStart(drive.facts) + " | " + verdict;
    if (drive.wentDuringTest) line += " | went during its test";
    for (const std::string& file : filesLeft) line += " | test file left: " + file;
    return line + " | " + (run.report.empty() ? "no report" : run.report);
}

// "... | NOT TESTED: read-only"
std::string NotTestedLine(const CStationDrive& drive) {
    return LineStart(drive.facts) + " | NOT TESTED: " + drive.whyNotTested;
}

std::string TestedJson(const CStationDrive& drive, const std::vector<std::string>& filesLeft) {
    std::string json = JsonStationLine(KelvoryVersion(), drive.facts, drive.run);
    json.pop_back();  // its closing brace
    return json + StationKeys("", drive.wentDuringTest, filesLeft);
}

// As a tested drive's object, with "run": null. "run" is the object's last key,
// and the first ', "run": ' in it: a text's quotes are escaped.
std::string NotTestedJson(const CStationDrive& drive) {
    const std::string json = JsonStationLine(KelvoryVersion(), drive.facts, CRunResult{});
    return json.substr(0, json.find(", \"run\": ")) + ", \"run\": null" + StationKeys(drive.whyNotTested, FALSE, {});
}

}  // namespace station_detail
