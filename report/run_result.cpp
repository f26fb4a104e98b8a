/*
 * Turns a finished run's log into a CRunResult by matching each line against the formats the sweep
 * writes with. ReadRunResult walks the lines once, carrying the current pass from a creating line
 * to the failures after it, then adds the verdict and byte totals. FillRunResult starts from that
 * reading and puts the fill's own counts and failure in place of the log's. The wording of
 * verdicts comes from one table indexed by the verdict.
 */
#include "report/run_result.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/sweep_log.h"

namespace {

using namespace sweep_log;

// How much of `format` comes before its first field.
size_t FixedPart(const char* format) {
    const char* field = std::strchr(format, '%');
    return field ? static_cast<size_t>(field - format) : std::strlen(format);
}

// A line the sweep wrote with `format`: the same text up to the first field.
bool Written(const std::string& line, const char* format) {
    const size_t fixed = FixedPart(format);
    // A format without a field must match the whole line; one with a field must match only up to
    // it. A line shorter than the fixed text compares unequal.
    return line.compare(0, fixed, format, fixed) == 0 && (format[fixed] == '%' || line.size() == fixed);
}

// The hexadecimal code at the end of "... with 0000045Dh".
std::string CodeAtEnd(const std::string& line) {
    // Nine characters are eight hexadecimal digits and the "h". A line that is shorter or ends
    // otherwise gives "".
    return line.size() >= 9 && line.back() == 'h' ? line.substr(line.size() - 9) : "";
}

// Bytes of the first `passes` passes.
unsigned long long BytesOfPasses(int passes) {
    unsigned long long bytes = 0;
    for (int pass = 0; pass < passes; ++pass) bytes += BytesOfPass(pass);
    return bytes;
}

void NoteFailure(CRunResult* result, const std::string& line, int pass) {
    // Later failures must not replace the first, whose pass, text and code belong together.
    if (result->failingPass >= 0) return;
    result->failingPass = pass;
    result->failureText = line;
    if (Written(line, kCreateFailed)) {
        result->operation = "create";
    } else if (Written(line, kWriteFailed)) {
        result->operation = "write";
        result->code = CodeAtEnd(line);
    } else if (Written(line, kReadFailed)) {
        result->operation = "read";
        result->code = CodeAtEnd(line);
    } else {
        result->operation = "verify";
        // Only a miscompare is left here, because the caller lets through nothing but
        // IsFailureLine's four kinds. Parsing stops at the "h": "00000200h" gives 512.
        result->offset = std::strtoll(CodeAtEnd(line).c_str(), nullptr, 16);
    }
}

bool IsFailureLine(const std::string& line) {
    return Written(line, kCreateFailed) || Written(line, kWriteFailed) || Written(line, kReadFailed) ||
           Written(line, kMiscompare);
}

// In the order of CRunResult::Verdict.
constexpr CVerdictWords kVerdictWords[] = {
    {"NO FAILURES", "no failures detected", "no failures", "No failures detected", "has ended"},
    {"FAILURES DETECTED", "FAILURES DETECTED", "failures", "Failures detected", "has ended"},
    {"COULD NOT START", "not tested: the test could not start", "could not start", "The test could not start",
     "could not start"},
};
// Catches a verdict added without its words, but not rows in the wrong order.
static_assert(sizeof kVerdictWords / sizeof kVerdictWords[0] == CRunResult::kCouldNotStart + 1);

}  // namespace

const CVerdictWords& WordsOfVerdict(CRunResult::Verdict verdict) {
    // A value outside the enum gets the last row instead of indexing past the table.
    const bool known = verdict == CRunResult::kNoFailures || verdict == CRunResult::kFailures;
    return kVerdictWords[known ? verdict : CRunResult::kCouldNotStart];
}

const char* VerdictWords(CRunResult::Verdict verdict) { return WordsOfVerdict(verdict).headline; }

CRunResult::Verdict ReadVerdict(const std::vector<std::string>& lines) {
    CRunResult::Verdict verdict = CRunResult::kCouldNotStart;
    for (const std::string& line : lines) {
        // The last matching line decides, and a log with neither line keeps kCouldNotStart.
        if (line == kPassed) verdict = CRunResult::kNoFailures;
        if (line == kFailed) verdict = CRunResult::kFailures;
    }
    return verdict;
}

CRunResult ReadRunResult(std::vector<std::string> lines) {
    CRunResult result;
    result.lines = std::move(lines);
    int pass = -1;
    for (const std::string& line : result.lines) {
        // The line matched up to the first field, so the format's fixed length is also where the
        // number starts in the line. That number is a count of sectors, not a pass.
        if (Written(line, kCreating)) pass = PassOfSectors(std::strtol(line.c_str() + FixedPart(kCreating), nullptr, 10));
        if (line == kWritten) ++result.writesDone;
        if (line == kMatches) ++result.passesCompleted;
        // Each follows a read that brought the whole file back.
        if (line == kMatches || Written(line, kMiscompare)) ++result.readsDone;
        if (IsFailureLine(line)) NoteFailure(&result, line, pass);
        if (Written(line, kTiming)) result.elapsedSeconds = std::strtod(line.c_str() + FixedPart(kTiming), nullptr);
    }
    result.verdict = ReadVerdict(result.lines);
    // Passes run from the first, so the ones done are the first ones.
    result.bytesWritten = BytesOfPasses(result.writesDone);
    // With two matches and then a miscompare, passesCompleted is 2 but readsDone is 3, so the
    // bytes of passes 0, 1 and 2 are counted.
    result.bytesRead = BytesOfPasses(result.readsDone);
    // The reason is taken from the second line, so a shorter log leaves these fields as they were.
    if (result.verdict == CRunResult::kCouldNotStart && result.lines.size() >= 2) {
        result.operation = "setup";
        result.failureText = result.lines[1];
    }
    return result;
}

CRunResult FillRunResult(std::vector<std::string> lines, const CFillOutcome& outcome) {
    CRunResult result = ReadRunResult(std::move(lines));
    result.isFill = TRUE;
    result.fill = outcome;
    result.bytesWritten = outcome.bytesWritten;
    result.bytesRead = outcome.bytesRead;
    result.writesDone = static_cast<int>(outcome.writes);
    result.readsDone = static_cast<int>(outcome.reads);
    if (result.verdict == CRunResult::kCouldNotStart) return result;  // the setup's words, as a sweep's
    // A fill has no passes: its failure is the fill's own account of it.
    const CFillFailure& failure = outcome.firstFailure;
    result.failingPass = -1;
    result.operation = failure.operation;
    result.failureText = failure.text;
    result.code.clear();
    // 0 is a valid offset, so -1 has to stand for no failure.
    result.offset = failure.operation.empty() ? -1 : static_cast<long long>(failure.offset);
    // A code of 0 leaves the text empty; 1117 becomes "0000045Dh", the same form the sweep's log
    // gives.
    if (failure.code) {
        char code[16];
        std::snprintf(code, sizeof code, "%08Xh", static_cast<unsigned>(failure.code));
        result.code = code;
    }
    return result;
}
