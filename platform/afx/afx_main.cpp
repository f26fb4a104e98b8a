// The process entry point: the framework's start-up around the application object.
#include <QApplication>
#include <clocale>

#include "platform/afx/afxwin.h"

int main(int argc, char** argv) {
    QApplication qtApplication(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // printf-style numbers use a point, whatever the locale
    QApplication::setQuitOnLastWindowClosed(false);
    QGuiApplication::setDesktopFileName("kelvory");
    AfxWinInit();

    CWinApp* app = AfxGetApp();
    if (!app || !app->InitApplicationState()) return 1;
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}
