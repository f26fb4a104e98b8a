// The whole sweep on real filesystems on loop devices, through the letters the
// real drive table gives them: only transfers that truly bypass the page cache
// pass. Skips without root, a loop device or the filesystem's tools.
#include <gtest/gtest.h>

#include <QMessageBox>

#include "platform/kernel32/drive_table.h"
#include "tests/support/box_answerer.h"
#include "tests/support/loop_device.h"
#include "tests/support/sweep_harness.h"

namespace {

using kelvory::testing::BoxAnswerer;
using kelvory::testing::LoopDevice;
using kelvory::testing::LoopFilesystem;
using kelvory::testing::SweepRun;

struct FilesystemCase {
    const char* what;
    LoopFilesystem filesystem;
    const char* failure;  // the one alert, or null for a clean run
};

TEST(Filesystems, OnlyTrulyUnbufferedTransfersPass) {
    const FilesystemCase cases[] = {
        {"ext4, 512-byte sectors", {"mkfs.ext4 -q -F", 512, "64M"}, nullptr},
        {"xfs, 512-byte sectors", {"mkfs.xfs -q -f", 512, "320M"}, nullptr},
        // 66,048 bytes in pass 1 is no whole number of 4 KiB blocks.
        {"ext4, 4 KiB sectors", {"mkfs.ext4 -q -F -b 4096", 4096, "64M"}, "Write failed with 00000057h"},
        // btrfs would take it through the page cache; refused as Windows refuses it.
        {"btrfs", {"mkfs.btrfs -q -f", 512, "256M"}, "Write failed with 00000057h"},
    };
    kelvory::platform::SetDriveSourcesForTesting(kelvory::platform::DriveSources{});
    for (const FilesystemCase& c : cases) {
        SCOPED_TRACE(c.what);
        LoopDevice device(c.filesystem);
        if (!device.ok()) {
            std::cout << "skipped: " << c.what << ": " << device.reason() << "\n";
            continue;
        }
        const char letter = device.Letter();
        ASSERT_NE(letter, 0) << "the mount got no letter";
        BoxAnswerer answerer({QMessageBox::Ok});
        SweepRun run("", letter);
        run.Start();
        ASSERT_TRUE(run.WaitForDone());
        const auto lines = run.Lines();
        if (c.failure) {
            ASSERT_EQ(answerer.seen().size(), 1u);
            EXPECT_EQ(answerer.seen()[0].text.toStdString(), c.failure);
            ASSERT_EQ(lines.size(), 1u + 5u + 3u + 3u) << "pass 0 passes, pass 1 fails its write";
            EXPECT_EQ(lines[6], "-----");
            EXPECT_EQ(lines[8], c.failure);
        } else {
            EXPECT_TRUE(answerer.seen().empty()) << answerer.seen()[0].text.toStdString();
            EXPECT_EQ(lines.size(), 1u + 5u * 897u + 3u);
            EXPECT_EQ(lines.back(), "*** TEST COMPLETE - NO FAILURES DETECTED ***");
        }
        EXPECT_TRUE(device.Files().empty()) << "the test left a file on the device";
    }
}

}  // namespace
