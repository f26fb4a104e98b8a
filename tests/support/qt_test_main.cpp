// main() of test binaries that need Qt: one QApplication for the whole binary,
// on the offscreen platform unless told otherwise, and the framework started as
// the program starts it.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/afx/afxwin.h"

namespace {

// The offscreen platform warns of every window it cannot resize to its hints,
// and of every popup it cannot raise or let grab the keyboard.
void QuietOffscreenNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains("propagateSizeHints") || message.startsWith("This plugin does not support")) return;
    qt_message_output(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt asks for a private runtime directory; give it one rather than a warning.
    char runtimeDir[] = "/tmp/kelvory-test-runtime-XXXXXX";
    const bool ownRuntimeDir = !getenv("XDG_RUNTIME_DIR") && mkdtemp(runtimeDir);
    if (ownRuntimeDir) setenv("XDG_RUNTIME_DIR", runtimeDir, 1);
    // No test notifies the user's desktop or inhibits the user's machine, except
    // those run on a private bus (desktop_bus_test.sh).
    if (!getenv("KELVORY_BUS_LOG")) {
        setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "disabled:", 1);
    }
    // Reports of the tests' sweeps go to a directory of their own, not the user's.
    char stateDir[] = "/tmp/kelvory-test-state-XXXXXX";
    const bool ownStateDir = mkdtemp(stateDir) != nullptr;
    if (ownStateDir) setenv("XDG_STATE_HOME", stateDir, 1);
    qInstallMessageHandler(QuietOffscreenNoise);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false);
    AfxWinInit();
    // The binary's application object: the program's own in the dialog tests, a plain one elsewhere.
    if (!AfxGetApp() || !AfxGetApp()->InitApplicationState()) return 1;
    const int result = RUN_ALL_TESTS();
    std::error_code ignored;
    if (ownRuntimeDir) std::filesystem::remove_all(runtimeDir, ignored);
    if (ownStateDir) std::filesystem::remove_all(stateDir, ignored);
    return result;
}
