// The whole sweep on real filesystems on loop devices, through the letters the
// real drive table gives them: only a test whose read-back came from the drive
// itself passes, and the device's own read counter says so. Skips without
// root, a loop device or the filesystem's tools.
#include <gtest/gtest.h>

#include <QMessageBox>

#include "platform/kernel32/direct_io.h"
#include "platform/drives/drive_table.h"
#include "platform/kernel32/file_backend.h"
#include "tests/support/box_answerer.h"
#include "tests/support/loop_device.h"
#include "tests/support/sweep_harness.h"

namespace {

using kelvory::testing::BoxAnswerer;
using kelvory::testing::LoopDevice;
using kelvory::testing::LoopFilesystem;
using kelvory::testing::ProcessEventsUntil;
using kelvory::testing::SweepRun;

constexpr unsigned long long kBytesReadBack = 264'536'064;  // 512 x (128 + ... + 1024)
constexpr const char* kRefusal = "what Kelvory read back would not come from the drive itself (error 00000032h).";

const LoopFilesystem kExt4{"mkfs.ext4 -q -F", 512, "64M"};
const LoopFilesystem kExt4Journalled{"mkfs.ext4 -q -F", 512, "64M", "mount -o data=journal"};
const LoopFilesystem kNtfs3g{"mkntfs -Q -F", 512, "64M", "ntfs-3g"};
const LoopFilesystem kExfatFuse{"mkfs.exfat", 512, "64M", "mount.exfat-fuse"};

// What a run must end in.
struct Outcome {
    int failingPass = -1;         // the pass whose alert ends the run, or -1
    const char* alert = nullptr;  // that alert; or with failingPass -1, a refusal before any pass
};

struct FilesystemCase {
    const char* what;
    LoopFilesystem filesystem;
    const char* faults;
    Outcome outcome;
};

// Whether the test ran, and what the device read meanwhile.
struct DeviceRun {
    bool ran = false;
    std::vector<std::string> lines;
    std::vector<std::string> alerts;
    unsigned long long bytesRead = 0;
};

DeviceRun RunOnLoopDevice(const FilesystemCase& c) {
    DeviceRun result;
    LoopDevice device(c.filesystem);
    if (!device.ok()) {
        std::cout << "skipped: " << c.what << ": " << device.reason() << "\n";
        return result;
    }
    const char letter = device.Letter();
    EXPECT_NE(letter, 0) << "the mount got no letter";
    if (letter == 0) return result;
    BoxAnswerer answerer({QMessageBox::Ok});
    SweepRun run(c.faults, letter);
    const unsigned long long readBefore = device.BytesRead();
    run.Start();
    EXPECT_TRUE(run.WaitForDone());
    result.ran = true;
    result.bytesRead = device.BytesRead() - readBefore;
    result.lines = run.Lines();
    for (const auto& box : answerer.seen()) result.alerts.push_back(box.text.toStdString());
    EXPECT_TRUE(device.Files().empty()) << "the test left a file on the device";
    return result;
}

// Lines of a run that fails in `pass` with `alert`: passes before it, its first
// lines, the alert, and the closing lines.
size_t LinesOfARunFailingIn(int pass, bool inItsWrite) {
    return 1 + 5 * static_cast<size_t>(pass) + (inItsWrite ? 2 : 4) + 1 + 3;
}

void ExpectOutcome(const FilesystemCase& c, const DeviceRun& run) {
    if (!c.outcome.alert) {
        EXPECT_TRUE(run.alerts.empty()) << run.alerts[0];
        EXPECT_EQ(run.lines.size(), 1u + 5u * 897u + 3u);
        EXPECT_EQ(run.lines.back(), "*** TEST COMPLETE - NO FAILURES DETECTED ***");
        EXPECT_GE(run.bytesRead, kBytesReadBack) << "the read-back did not come from the drive";
        return;
    }
    ASSERT_EQ(run.alerts.size(), 1u);
    if (c.outcome.failingPass < 0) {
        EXPECT_NE(run.alerts[0].find(c.outcome.alert), std::string::npos) << run.alerts[0];
        EXPECT_NE(run.alerts[0].find(kRefusal), std::string::npos) << run.alerts[0];
        EXPECT_EQ(run.lines.size(), 2u) << "the headline and the refusal, no pass";
        return;
    }
    EXPECT_EQ(run.alerts[0], c.outcome.alert);
    const bool inItsWrite = std::string(c.outcome.alert).rfind("Write", 0) == 0;
    ASSERT_EQ(run.lines.size(), LinesOfARunFailingIn(c.outcome.failingPass, inItsWrite));
    EXPECT_EQ(run.lines[run.lines.size() - 4], c.outcome.alert);
}

TEST(Filesystems, OnlyAReadBackFromTheDriveItselfPasses) {
    const FilesystemCase cases[] = {
        {"ext4, 512-byte sectors", kExt4, "", {}},
        {"xfs, 512-byte sectors", {"mkfs.xfs -q -f", 512, "320M"}, "", {}},
        // 66,048 bytes in pass 1 is no whole number of 4 KiB blocks.
        {"ext4, 4 KiB sectors", {"mkfs.ext4 -q -F -b 4096", 4096, "64M"}, "", {1, "Write failed with 00000057h"}},
        // btrfs would take it through the page cache; refused as Windows refuses it.
        {"btrfs", {"mkfs.btrfs -q -f", 512, "256M"}, "", {1, "Write failed with 00000057h"}},
        // A FUSE daemon reads its disk through the page cache: emptied before every read.
        {"NTFS through ntfs-3g", kNtfs3g, "", {}},
        {"exFAT through exfat-fuse", kExfatFuse, "", {}},
        {"ntfs-3g whose disk's cache cannot be emptied", kNtfs3g, "evict=3:EIO", {3, "Read failed with 00000032h"}},
        // Refused before the first transfer, in words.
        {"ntfs-3g whose disk cannot be opened", kNtfs3g, "devopen=EACCES",
         {-1, "Run Kelvory as root, or mount the drive with the kernel's own driver"}},
        {"ext4 with data=journal", kExt4Journalled, "", {-1, "mounted with data=journal"}},
    };
    kelvory::platform::SetDriveSourcesForTesting(kelvory::platform::DriveSources{});
    for (const FilesystemCase& c : cases) {
        SCOPED_TRACE(c.what);
        const DeviceRun run = RunOnLoopDevice(c);
        if (run.ran) ExpectOutcome(c, run);
    }
}

// A kernel older than 6.1 tells nothing of a file's direct-I/O alignment, and
// one older than 6.5 has no cachestat(2).
class OlderKernel final : public kelvory::platform::ForwardingBackend {
public:
    using ForwardingBackend::ForwardingBackend;
    int Inspect(int fd, bool unbuffered, kelvory::platform::OpenFileFacts* facts) override {
        const int result = inner().Inspect(fd, unbuffered, facts);
        facts->alignment = kelvory::platform::DirectIoAlignment{};
        return result;
    }
};

TEST(Filesystems, OnAnOlderKernelTheMincoreCheckCatchesBufferedWrites) {
    kelvory::platform::SetDriveSourcesForTesting(kelvory::platform::DriveSources{});
    LoopDevice device(kExt4Journalled);
    if (!device.ok()) GTEST_SKIP() << device.reason();
    BoxAnswerer answerer({QMessageBox::Ok});
    SweepRun run("", device.Letter());
    kelvory::platform::SetFileBackend(std::make_shared<OlderKernel>(kelvory::platform::MakePosixFileBackend()));
    kelvory::platform::RefuseCachestatForTesting(true);
    run.Start();
    ASSERT_TRUE(run.WaitForDone());
    kelvory::platform::RefuseCachestatForTesting(false);
    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].text.toStdString(), "Write failed with 00000032h");
    EXPECT_EQ(run.Lines().size(), LinesOfARunFailingIn(0, true));
    EXPECT_TRUE(device.Files().empty());
}

TEST(Filesystems, AFileLeftOnAVanishedDriveIsNamedWhereItIs) {
    kelvory::platform::SetDriveSourcesForTesting(kelvory::platform::DriveSources{});
    LoopDevice device(kExt4);
    if (!device.ok()) GTEST_SKIP() << device.reason();
    const char letter = device.Letter();
    BoxAnswerer answerer({QMessageBox::Ok});
    SweepRun run("wblock=2", letter);
    run.Start();
    ASSERT_TRUE(ProcessEventsUntil([&] { return run.faults()->WaitUntilBlocked(std::chrono::milliseconds(0)); }, 60000));
    ASSERT_TRUE(device.Vanish());  // the stick is pulled and the desktop unmounts it
    run.faults()->Release();
    ASSERT_TRUE(run.WaitForDone());

    ASSERT_EQ(answerer.seen().size(), 1u);
    EXPECT_EQ(answerer.seen()[0].text.toStdString(), "Read failed with 00000015h");
    const std::string warning = run.Lines().back();
    const std::string name = warning.substr(warning.find(std::string(1, letter) + ":\\"), 14);  // X:\139XXXX.TMP
    EXPECT_EQ(warning, "WARNING: the test file " + name + " (" + device.mountPoint().string() + "/" + name.substr(3) +
                           ", on " + device.device() + ", no longer mounted) could not be deleted (error 00000015h).");
}

}  // namespace
