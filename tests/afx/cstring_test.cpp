/*
 * Checks that CString::Format gives printf's results and keeps long text whole, and that
 * CStringArray hands its elements back in the order they were added.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/afx/cstring.h"

namespace {

TEST(CStringFormat, FollowsThePrintfRules) {
    struct Row {
        // A plain function pointer is enough because the lambdas capture nothing; each row can
        // then pass Format arguments of its own number and type.
        CString (*make)();
        const char* expected;
    };
    const Row rows[] = {
        {[] { CString s; s.Format("TEST IN PROCESS ON DRIVE %c: - PLEASE WAIT...", 'E'); return s; },
         "TEST IN PROCESS ON DRIVE E: - PLEASE WAIT..."},
        {[] { CString s; s.Format("Write failed with %08Xh", 0x45Du); return s; }, "Write failed with 0000045Dh"},
        {[] { CString s; s.Format("%08Xh", 0xDEADBEEFu); return s; }, "DEADBEEFh"},
        {[] { CString s; s.Format("Test completed in %.3f seconds", 12345u * 0.001); return s; },
         "Test completed in 12.345 seconds"},
        {[] { CString s; s.Format("%.3f", 0.0); return s; }, "0.000"},
        {[] { CString s; s.Format("Percent complete:  %d%%", 100); return s; }, "Percent complete:  100%"},
        {[] { CString s; s.Format("%d", -5); return s; }, "-5"},
        {[] { CString s; s.Format("%d", 1234567); return s; }, "1234567"},
    };
    for (const Row& row : rows) EXPECT_STREQ(row.make(), row.expected);
}

TEST(CStringFormat, IsNeverCutShort) {
    const std::string longText(100000, 'x');
    CString s;
    s.Format("[%s]", longText.c_str());
    // The 100,000 letters plus the two brackets.
    EXPECT_EQ(s.GetLength(), 100002);
    // The closing bracket sits at index 100001, so the last four characters show that the end of
    // the text survived, not just its length.
    EXPECT_EQ(std::string(s).substr(99998), "xxx]");
}

TEST(CStringArray, KeepsOrder) {
    CStringArray lines;
    // Add returns the index of the new element, hence 0 and then 1.
    EXPECT_EQ(lines.Add("a"), 0);
    EXPECT_EQ(lines.Add("b"), 1);
    EXPECT_EQ(lines.GetSize(), 2);
    EXPECT_STREQ(lines[1], "b");
}

}  // namespace
