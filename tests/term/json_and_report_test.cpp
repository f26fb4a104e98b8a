// The JSON and the report of a run say the same bytes written and read, however
// the run ended.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "report/report_text.h"
#include "report/run_result.h"
#include "term/json_output.h"
#include "tests/report/sweep_logs.h"

namespace {

// Drops the report's thousands separators, so "1,048,576" gives 1048576; the JSON's plain digits
// pass through unchanged. stoull throws if no digits are left.
unsigned long long Digits(const std::string& text) {
    std::string digits;
    for (const char c : text) {
        if (c != ',') digits += c;
    }
    return std::stoull(digits);
}

// The number `pattern` finds in `text`, or a failure.
::testing::AssertionResult Find(const std::string& text, const char* pattern, unsigned long long* value) {
    std::smatch match;
    // The pattern needs one capture group around the number, as match[1] is what gets converted.
    // When nothing matches, *value is left alone.
    if (!std::regex_search(text, match, std::regex(pattern))) {
        return ::testing::AssertionFailure() << "no " << pattern << " in " << text;
    }
    *value = Digits(match[1]);
    return ::testing::AssertionSuccess();
}

TEST(JsonAndReport, SayTheSameBytesMoved) {
    using test_logs::Ending;
    for (const Ending ending :
         {Ending::kNoFailures, Ending::kCreateFails, Ending::kWriteFails, Ending::kReadFails, Ending::kMiscompares}) {
        // Both outputs are built from this one log, so a difference can only come from how each
        // presents the result.
        const std::vector<std::string> log = test_logs::RunLog(5, ending);
        const std::string json = JsonStationLine("1.0.0.1", CJsonDrive{}, ReadRunResult(log));
        CReportSummary summary;
        summary.run = ReadRunResult(log);
        const std::string report = ClosingText(summary);
        // Names the failing ending by a line near the log's end; the log must have at least four
        // lines.
        SCOPED_TRACE(log[log.size() - 4]);
        unsigned long long jsonWritten = 0, jsonRead = 0, reportWritten = 0, reportRead = 0;
        ASSERT_TRUE(Find(json, "\"bytes_written\": ([0-9]+)", &jsonWritten));
        ASSERT_TRUE(Find(json, "\"bytes_read\": ([0-9]+)", &jsonRead));
        ASSERT_TRUE(Find(report, "\nWritten: +([0-9,]+) bytes in ", &reportWritten));
        ASSERT_TRUE(Find(report, "\nRead: +([0-9,]+) bytes in ", &reportRead));
        EXPECT_EQ(jsonWritten, reportWritten);
        EXPECT_EQ(jsonRead, reportRead);
        // Two zeros would also be equal, so this shows that the comparison had real reads behind
        // it.
        EXPECT_GT(jsonRead, 0u);
    }
}

}  // namespace
