// The desktop around a test, on a private bus with stand-ins for logind and the
// notification service (desktop_bus_test.sh starts them): the machine is kept
// awake from a test's start to its end, and a test that ends while the user is
// in another window says so in a notification.
#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/support/fault_backend.h"
#include "platform/kernel32/file_backend.h"
#include "tests/ui/dialog_fixture.h"

namespace {

using kelvory::testing::BoxAnswerer;
using kelvory::testing::DialogTest;
using kelvory::testing::ProcessEventsUntil;
using kelvory::testing::TestableDialog;
using Button = QMessageBox::StandardButton;

std::string Log() {
    std::ifstream in(std::getenv("KELVORY_BUS_LOG"));
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool LogHas(const std::string& part) { return Log().find(part) != std::string::npos; }

class DesktopBus : public DialogTest {
protected:
    void SetUp() override {
        if (!std::getenv("KELVORY_BUS_LOG")) GTEST_SKIP() << "run by desktop_bus_test.sh, on a private bus";
        DialogTest::SetUp();
        QGuiApplication::setDesktopFileName("io.github.kelvory.Kelvory");
    }
    void TearDown() override {
        kelvory::platform::SetFileBackend(nullptr);
        if (std::getenv("KELVORY_BUS_LOG")) DialogTest::TearDown();
    }
};

TEST_F(DesktopBus, ATestKeepsTheMachineAwakeAndEndsWithANotificationWhenUnseen) {
    auto faults = std::make_shared<kelvory::platform::FaultInjectingBackend>(
        kelvory::platform::MakePosixFileBackend(), "wblock=2");
    kelvory::platform::SetFileBackend(faults);
    BoxAnswerer answerer({Button::Yes, Button::Yes, Button::Yes, Button::Yes});
    RunDialog([&](TestableDialog& dialog) {
        // Seen: the dialog is the active window when the test ends.
        dialog.SelectDrive('F');
        dialog.ClickButton("Run Test");
        ASSERT_TRUE(faults->WaitUntilBlocked(std::chrono::minutes(1)));
        dialog.widget()->activateWindow();  // back from the confirmations, as a desktop does
        ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::activeWindow() == dialog.widget(); }));
        ASSERT_TRUE(ProcessEventsUntil([&] { return LogHas("inhibit sleep:idle|Kelvory|Testing drive F: ("); }))
            << Log();
        EXPECT_TRUE(LogHas("|block\n")) << Log();
        EXPECT_FALSE(LogHas("released")) << "let go while the test runs";
        faults->Release();
        ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.m_pTestThread == nullptr; }, 600000));
        ASSERT_TRUE(ProcessEventsUntil([&] { return LogHas("released"); })) << Log();
        QTest::qWait(300);
        EXPECT_FALSE(LogHas("notify ")) << "a notification for a verdict the user sees";

        // Unseen: another window is active when the second test ends.
        faults->Release();
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::activeWindow() == &other; }));
        dialog.ClickButton("Run Test");
        ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.m_pTestThread == nullptr && LogHas("notify "); }, 600000))
            << Log();
        EXPECT_TRUE(LogHas("|kelvory|No failures detected|The test of drive F: (")) << Log();
        EXPECT_TRUE(LogHas(") has ended.|io.github.kelvory.Kelvory\n")) << Log();
    });
}

// A test whose file could not be deleted ends with a WARNING line after its
// verdict: the notification still gives the verdict.
TEST_F(DesktopBus, ANoticeGivesTheVerdictWhenAWarningFollowsIt) {
    kelvory::platform::SetFileBackend(std::make_shared<kelvory::platform::FaultInjectingBackend>(
        kelvory::platform::MakePosixFileBackend(), "unlink=EIO"));
    BoxAnswerer answerer({Button::Yes, Button::Yes});
    const size_t before = Log().size();  // the bus's log goes on from the test before
    const auto logHere = [&] { return Log().substr(before); };
    const auto hasHere = [&](const std::string& part) { return logHere().find(part) != std::string::npos; };
    RunDialog([&](TestableDialog& dialog) {
        dialog.SelectDrive('F');
        QWidget other;
        other.show();
        other.activateWindow();
        ASSERT_TRUE(ProcessEventsUntil([&] { return QApplication::activeWindow() == &other; }));
        dialog.ClickButton("Run Test");
        ASSERT_TRUE(ProcessEventsUntil([&] { return dialog.m_pTestThread == nullptr && hasHere("notify "); }, 600000))
            << logHere();
        const auto lines = dialog.ResultLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "*** TEST COMPLETE - NO FAILURES DETECTED ***");
        EXPECT_EQ(lines.back().rfind("WARNING: the test file ", 0), 0u) << lines.back();
        EXPECT_TRUE(hasHere("|kelvory|No failures detected|The test of drive F: (")) << logHere();
        EXPECT_FALSE(hasHere("could not start")) << logHere();
    });
}

}  // namespace
