/*
 * Checks the version strings against text built afresh from the four numeric macros, so that
 * neither can change alone.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "res/version.h"
#include "term/terminal.h"

namespace {

TEST(VersionText, TheTerminalGivesTheFourNumbers) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%d.%d.%d.%d", KELVORY_VERSION_MAJOR, KELVORY_VERSION_MINOR,
                  KELVORY_VERSION_PATCH, KELVORY_VERSION_BUILD);
    EXPECT_STREQ(KELVORY_VERSION_NUMBERS_TEXT, expected);
    EXPECT_STREQ(KelvoryVersion(), expected);
}

TEST(VersionText, TheDialogAndTheReportGiveTheBuildNumberInTwoDigitsAfterThePatch) {
    char expected[64];
    // The build follows the patch with no dot, padded to two digits: 1, 2, 3 and 4 give "1.2.304".
    std::snprintf(expected, sizeof expected, "%d.%d.%d%02d", KELVORY_VERSION_MAJOR, KELVORY_VERSION_MINOR,
                  KELVORY_VERSION_PATCH, KELVORY_VERSION_BUILD);
    EXPECT_STREQ(KELVORY_VERSION_TEXT, expected);
}

}  // namespace
