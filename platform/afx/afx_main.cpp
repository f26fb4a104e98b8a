// The process entry point: the framework's start-up around the application object.
#include <QApplication>
#include <clocale>

#include "platform/afx/afxwin.h"

namespace {

int RunApplication(CWinApp* app) {
    std::setlocale(LC_NUMERIC, "C");  // printf-style numbers use a point, whatever the locale
    AfxWinInit();
    if (!app->InitApplicationState()) return 1;
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}

}  // namespace

int main(int argc, char** argv) {
    __argc = argc;
    __argv = argv;
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    // A run without windows loads no platform plugin: it needs no display.
    if (!app->KxRunsWithWindows()) {
        QCoreApplication qtApplication(argc, argv);
        return RunApplication(app);
    }
    QApplication qtApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    // The installed desktop entry's name: desktops match windows and notifications to it.
    QGuiApplication::setDesktopFileName("io.github.kelvory.Kelvory");
    return RunApplication(app);
}
