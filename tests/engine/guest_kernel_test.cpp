// The whole sweep on the drive mounted at $KELVORY_GUEST_MOUNT, reported on
// stdout for tests/engine/guest_kernel_test.sh, which runs this inside another
// kernel (user-mode Linux) and judges the report with the device's counters.
// Skipped when the variable is not set.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <cstdlib>
#include <iostream>

#include "platform/drives/drive_table.h"
#include "tests/support/box_answerer.h"
#include "tests/support/sweep_harness.h"

namespace {

using kelvory::testing::BoxAnswerer;
using kelvory::testing::SweepRun;

TEST(GuestKernel, SweepOfTheDriveMountedThere) {
    const char* mountPoint = std::getenv("KELVORY_GUEST_MOUNT");
    if (!mountPoint) GTEST_SKIP() << "run by guest_kernel_test.sh only";
    kelvory::platform::SetDriveSourcesForTesting(kelvory::platform::DriveSources{});
    char letter = 0;
    for (const auto& drive : kelvory::platform::ListDrives()) {
        if (drive.mountPoint == mountPoint) letter = drive.letter;
    }
    ASSERT_NE(letter, 0) << mountPoint << " got no letter";
    BoxAnswerer answerer({QMessageBox::Ok});
    SweepRun run("", letter);
    run.Start();
    ASSERT_TRUE(run.WaitForDone());
    for (const auto& box : answerer.seen()) std::cout << "KELVORY-ALERT: " << box.text.toStdString() << "\n";
    const auto lines = run.Lines();
    std::cout << "KELVORY-LINES: " << lines.size() << "\nKELVORY-LAST: " << lines.back() << std::endl;
}

}  // namespace
