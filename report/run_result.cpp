#include "report/run_result.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kPassed = "*** TEST COMPLETE - NO FAILURES DETECTED ***";
constexpr const char* kFailed = "*** TEST COMPLETE - !!!FAILURES!!! DETECTED ***";
constexpr unsigned kFirstSectors = 128;
constexpr unsigned kSectorSize = 512;

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// The hexadecimal code at the end of "... with 0000045Dh".
std::string CodeAtEnd(const std::string& line) {
    return line.size() >= 9 && line.back() == 'h' ? line.substr(line.size() - 9) : "";
}

// Bytes of `passes` whole passes, from 128 sectors up by one sector each.
unsigned long long BytesOfPasses(int passes) {
    unsigned long long sectors = 0;
    for (int k = 0; k < passes; ++k) sectors += kFirstSectors + static_cast<unsigned>(k);
    return sectors * kSectorSize;
}

void NoteFailure(CRunResult* result, const std::string& line, int pass) {
    if (result->failingPass >= 0) return;
    result->failingPass = pass;
    result->failureText = line;
    if (StartsWith(line, "Failed creating test file")) {
        result->operation = "create";
    } else if (StartsWith(line, "Write failed with ")) {
        result->operation = "write";
        result->code = CodeAtEnd(line);
    } else if (StartsWith(line, "Read failed with ")) {
        result->operation = "read";
        result->code = CodeAtEnd(line);
    } else {
        result->operation = "verify";
        result->offset = std::strtoll(CodeAtEnd(line).c_str(), nullptr, 16);
    }
}

bool IsFailureLine(const std::string& line) {
    return StartsWith(line, "Failed creating test file") || StartsWith(line, "Write failed with ") ||
           StartsWith(line, "Read failed with ") || StartsWith(line, "File read MISCOMPARES");
}

}  // namespace

const char* VerdictWords(CRunResult::Verdict verdict) {
    switch (verdict) {
        case CRunResult::kNoFailures: return "NO FAILURES";
        case CRunResult::kFailures: return "FAILURES DETECTED";
        default: return "COULD NOT START";
    }
}

CRunResult ReadRunResult(const std::vector<std::string>& lines) {
    CRunResult result;
    result.lines = lines;
    int pass = -1;
    bool wrote = false;
    for (const std::string& line : lines) {
        unsigned sectors = 0;
        if (std::sscanf(line.c_str(), "Creating test file %u sector(s) in size", &sectors) == 1) {
            pass = static_cast<int>(sectors - kFirstSectors);
            wrote = false;
        }
        if (line == "File successfully written") wrote = true;
        if (line == "File read matches file written") ++result.passesCompleted;
        if (IsFailureLine(line)) NoteFailure(&result, line, pass);
        std::sscanf(line.c_str(), "Test completed in %lf seconds", &result.elapsedSeconds);
        // A WARNING line may follow the verdict.
        if (line == kPassed) result.verdict = CRunResult::kNoFailures;
        if (line == kFailed) result.verdict = CRunResult::kFailures;
    }
    result.bytesRead = BytesOfPasses(result.passesCompleted);
    result.bytesWritten = result.bytesRead + (result.failingPass >= 0 && wrote ? kSectorSize * (kFirstSectors + static_cast<unsigned>(result.failingPass)) : 0);
    if (result.verdict == CRunResult::kCouldNotStart && lines.size() >= 2) {
        result.operation = "setup";
        result.failureText = lines[1];
    }
    return result;
}
