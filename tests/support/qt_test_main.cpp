// main() of test binaries that need Qt: one QApplication for the whole binary,
// on the offscreen platform unless told otherwise, and the framework started as
// the program starts it.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdlib>

#include "platform/afx/afxwin.h"

namespace {
// The application object of the test binary, as the program has its own.
CWinApp g_testApplication;
}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setQuitOnLastWindowClosed(false);
    AfxWinInit();
    g_testApplication.InitApplicationState();
    return RUN_ALL_TESTS();
}
