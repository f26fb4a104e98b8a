/*
 * Runs a table of drive types through KxIsTestableDriveType, checking both the answer and that the
 * last error stays untouched.
 */
#include <gtest/gtest.h>

#include "platform/kxservices.h"

namespace {

struct Row {
    UINT driveType;
    BOOL testable;
};

// The 7 lies just past DRIVE_RAMDISK, the highest defined type, and covers numbers that name no
// type.
constexpr Row kRows[] = {
    {DRIVE_UNKNOWN, FALSE}, {DRIVE_NO_ROOT_DIR, FALSE}, {DRIVE_REMOVABLE, TRUE}, {DRIVE_FIXED, TRUE},
    {DRIVE_REMOTE, FALSE},  {DRIVE_CDROM, FALSE},       {DRIVE_RAMDISK, FALSE},  {7, FALSE},
};

TEST(TestableDriveType, FixedAndRemovableDrivesAreTestableAndNothingElse) {
    for (const Row& row : kRows) {
        SetLastError(0xdeadbeef);
        EXPECT_EQ(KxIsTestableDriveType(row.driveType), row.testable) << "drive type " << row.driveType;
        EXPECT_EQ(GetLastError(), 0xdeadbeefu) << "sets no error, drive type " << row.driveType;
    }
}

}  // namespace
