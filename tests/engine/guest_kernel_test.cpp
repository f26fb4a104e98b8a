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
#include "tests/support/fill_harness.h"
#include "tests/support/sweep_harness.h"

namespace {

using kelvory::testing::BoxAnswerer;
using kelvory::testing::FillRunOf;
using kelvory::testing::SweepRun;

// The letter of the drive mounted at $KELVORY_GUEST_MOUNT, or 0.
char GuestDriveLetter(const char* mountPoint) {
    kelvory::platform::SetDriveSourcesForTesting(kelvory::platform::DriveSources{});
    for (const auto& drive : kelvory::platform::ListDrives()) {
        if (drive.mountPoint == mountPoint) return drive.letter;
    }
    return 0;
}

TEST(GuestKernel, SweepOfTheDriveMountedThere) {
    const char* mountPoint = std::getenv("KELVORY_GUEST_MOUNT");
    if (!mountPoint) GTEST_SKIP() << "run by guest_kernel_test.sh only";
    const char letter = GuestDriveLetter(mountPoint);
    ASSERT_NE(letter, 0) << mountPoint << " got no letter";
    BoxAnswerer answerer({QMessageBox::Ok});
    SweepRun run("", letter);
    run.Start();
    ASSERT_TRUE(run.WaitForDone());
    for (const auto& box : answerer.seen()) std::cout << "KELVORY-ALERT: " << box.text.toStdString() << "\n";
    const auto lines = run.Lines();
    std::cout << "KELVORY-LINES: " << lines.size() << "\nKELVORY-LAST: " << lines.back() << std::endl;
}

// The whole fill of that drive: its verdict, what it kept and the kinds of its
// bad ranges, for the script to judge.
TEST(GuestKernel, FillOfTheDriveMountedThere) {
    const char* mountPoint = std::getenv("KELVORY_GUEST_MOUNT");
    if (!mountPoint) GTEST_SKIP() << "run by guest_kernel_test.sh only";
    const char letter = GuestDriveLetter(mountPoint);
    ASSERT_NE(letter, 0) << mountPoint << " got no letter";
    BoxAnswerer answerer({QMessageBox::Ok});
    const FillRunOf run(letter);
    for (const auto& box : answerer.seen()) std::cout << "KELVORY-ALERT: " << box.text.toStdString() << "\n";
    const CFillOutcome& o = run.outcome;
    unsigned long long byKind[5] = {};
    for (const CBadRange& range : o.badRanges) byKind[static_cast<int>(range.kind)] += range.bytes;
    std::cout << "KELVORY-FILL-LAST: " << run.Verdict() << "\nKELVORY-FILL-WRITTEN: " << o.bytesWritten
              << "\nKELVORY-FILL-VERIFIED: " << o.verifiedBytes << "\nKELVORY-FILL-USABLE: " << o.usableBytes
              << "\nKELVORY-FILL-LEFT: " << o.filesLeft.size();
    for (const CSectorFate fate : {CSectorFate::kUnreadable, CSectorFate::kLost, CSectorFate::kOverwritten,
                                   CSectorFate::kCorrupted}) {
        if (byKind[static_cast<int>(fate)]) std::cout << "\nKELVORY-FILL-KIND: " << FateWord(fate);
    }
    std::cout << std::endl;
}

}  // namespace
