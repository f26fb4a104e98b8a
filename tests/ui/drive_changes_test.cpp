// The drive list follows the mounts while the real dialog runs: real loop
// devices mounted and unmounted under it, a mount the list never offers, and a
// mount that comes during a test. Needs root; skips without.
#include <sys/mount.h>

#include <QListWidget>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "platform/drives/drive_table.h"
#include "tests/support/fault_backend.h"
#include "platform/kernel32/file_backend.h"
#include "tests/support/loop_device.h"
#include "tests/ui/dialog_fixture.h"

namespace {

namespace fs = std::filesystem;
using kelvory::testing::BoxAnswerer;
using kelvory::testing::LoopDevice;
using kelvory::testing::ProcessEventsUntil;
using kelvory::testing::TestableDialog;
using Button = QMessageBox::StandardButton;

// The notice comes as the kernel marks the mount table; this only bounds a
// failure on a loaded machine.
constexpr int kNoticeLimitMs = 30000;

bool HasLine(TestableDialog& dialog, char letter) {
    const auto lines = dialog.DriveLines();
    return std::find(lines.begin(), lines.end(), std::string("Drive ") + letter + ":") != lines.end();
}

char SelectedLetter(TestableDialog& dialog) {
    const int selected = dialog.m_driveList.GetCurSel();
    return selected == LB_ERR ? 0 : static_cast<char>(dialog.m_driveList.GetItemData(selected));
}

// The real machine's mounts, as the program sees them.
class DriveChanges : public kelvory::testing::DialogTest {
protected:
    void UseRealMounts() {
        kelvory::platform::ClearDriveLetterMappingsForTesting();
        kelvory::platform::SetDriveSourcesForTesting(kelvory::platform::DriveSources{});
    }
    void TearDown() override {
        kelvory::platform::SetFileBackend(nullptr);
        DialogTest::TearDown();
    }
};

// A RAM disk the list never offers, mounted for a test and gone after it.
class RamDisk {
public:
    RamDisk() : path_(fs::temp_directory_path() / ("kelvory-ram-" + std::to_string(::getpid()))) {
        fs::create_directories(path_);
        mounted_ = ::mount("none", path_.c_str(), "tmpfs", 0, "size=1m") == 0;
    }
    ~RamDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        std::error_code ignored;
        fs::remove(path_, ignored);
    }
    bool ok() const { return mounted_; }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    bool mounted_ = false;
};

TEST_F(DriveChanges, TheListGainsAndLosesLinesAsDrivesComeAndGoAndKeepsTheSelection) {
    LoopDevice first;
    if (!first.ok()) GTEST_SKIP() << first.reason();
    UseRealMounts();
    RunDialog([&](TestableDialog& dialog) {
        const char a = first.Letter();
        ASSERT_TRUE(HasLine(dialog, a));
        dialog.SelectDrive(a);
        ASSERT_EQ(SelectedLetter(dialog), a);

        LoopDevice second;  // plugged in while the dialog runs
        ASSERT_TRUE(second.ok()) << second.reason();
        const char b = second.Letter();
        ASSERT_NE(b, 0);
        ASSERT_TRUE(ProcessEventsUntil([&] { return HasLine(dialog, b); }, kNoticeLimitMs)) << "no line for " << b;
        EXPECT_EQ(SelectedLetter(dialog), a) << "the selection stays on its drive";

        // Remounted read-only: the line's tooltip says so now.
        ASSERT_EQ(::mount(nullptr, second.mountPoint().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
        QListWidget* view = dialog.driveListView();
        const auto tipOf = [&](char letter) {
            for (int i = 0; i < view->count(); ++i) {
                if (view->item(i)->text() == QString("Drive %1:").arg(letter)) return view->item(i)->toolTip().toStdString();
            }
            return std::string();
        };
        ASSERT_TRUE(ProcessEventsUntil([&] { return tipOf(b).find(", read-only") != std::string::npos; }, kNoticeLimitMs))
            << tipOf(b);
        EXPECT_EQ(tipOf(a).find("read-only"), std::string::npos) << tipOf(a);
        EXPECT_EQ(SelectedLetter(dialog), a);

        RamDisk ram;  // a mount, but not a drive the list offers
        ASSERT_TRUE(ram.ok());
        const char r = KxGetDriveOfPathA(ram.path().c_str());
        ASSERT_NE(r, 0);
        ASSERT_TRUE(second.Vanish());  // pulled out; its notice comes after the RAM disk's
        ASSERT_TRUE(ProcessEventsUntil([&] { return !HasLine(dialog, b); }, kNoticeLimitMs)) << b << " stayed";
        EXPECT_FALSE(HasLine(dialog, r)) << "a RAM disk is never offered";
        EXPECT_EQ(SelectedLetter(dialog), a);

        LoopDevice third;  // a new stick gets a new letter, never one that stood for another
        ASSERT_TRUE(third.ok()) << third.reason();
        const char c = third.Letter();
        EXPECT_TRUE(c != a && c != b && c != r) << c;
        ASSERT_TRUE(ProcessEventsUntil([&] { return HasLine(dialog, c); }, kNoticeLimitMs));

        ASSERT_TRUE(first.Vanish());  // the selected drive goes: so does the selection
        ASSERT_TRUE(ProcessEventsUntil([&] { return !HasLine(dialog, a); }, kNoticeLimitMs));
        EXPECT_EQ(SelectedLetter(dialog), 0);
        const auto lines = dialog.DriveLines();
        EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end())) << "letters in order";
    });
}

TEST_F(DriveChanges, ADriveThatComesDuringATestLeavesTheTestAsItIs) {
    LoopDevice tested;
    if (!tested.ok()) GTEST_SKIP() << tested.reason();
    UseRealMounts();
    auto faults = std::make_shared<kelvory::platform::FaultInjectingBackend>(
        kelvory::platform::MakePosixFileBackend(), "wblock=400");
    kelvory::platform::SetFileBackend(faults);
    BoxAnswerer answerer({Button::Yes, Button::Yes});
    RunDialog([&](TestableDialog& dialog) {
        const char a = tested.Letter();
        dialog.SelectDrive(a);
        ASSERT_EQ(SelectedLetter(dialog), a);
        dialog.ClickButton("Run Test");
        ASSERT_TRUE(faults->WaitUntilBlocked(std::chrono::minutes(5)));

        LoopDevice arriving;
        ASSERT_TRUE(arriving.ok()) << arriving.reason();
        const char b = arriving.Letter();
        ASSERT_TRUE(ProcessEventsUntil([&] { return HasLine(dialog, b); }, kNoticeLimitMs));
        EXPECT_NE(dialog.m_pTestThread, nullptr) << "the test runs on";
        EXPECT_EQ(SelectedLetter(dialog), a);

        faults->Release();
        ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.m_pTestThread == nullptr; }, 600000));
        const auto results = dialog.ResultLines();
        EXPECT_EQ(results.size(), 4489u);
        EXPECT_EQ(results.back(), "*** TEST COMPLETE - NO FAILURES DETECTED ***");
        EXPECT_TRUE(arriving.Files().empty()) << "nothing written to the drive that came";
    });
    EXPECT_TRUE(tested.Files().empty());
}

}  // namespace
