// A notification icon's balloon as a desktop notification
// (org.freedesktop.Notifications on the session bus), sent without waiting for
// an answer; and which of our windows the user works in.
#include <QApplication>
#include <QWidget>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include "platform/user32/ansi_text.h"
#include "platform/user32/window.h"
#include "platform/win32.h"

namespace {

// The urgency hint has to travel as a D-Bus byte, hence unsigned char; an int would be sent as
// another type.
constexpr unsigned char kUrgencyNormal = 1;
constexpr unsigned char kUrgencyCritical = 2;
constexpr int kServerDecidesTimeout = -1;

}  // namespace

HWND GetForegroundWindow() {
    QWidget* active = QApplication::activeWindow();
    // HWND__ does not derive from QWidget, so this casts across to the widget's other base; a Qt
    // window that has none gives null.
    return active ? dynamic_cast<HWND>(active) : nullptr;
}

BOOL Shell_NotifyIconA(DWORD message, PNOTIFYICONDATAA data) {
    if (message == NIM_DELETE) return TRUE;  // a notification goes by itself
    if (!data || (message != NIM_ADD && message != NIM_MODIFY) || !(data->uFlags & NIF_INFO)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    QDBusMessage notify = QDBusMessage::createMethodCall(
        "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify");
    // NIIF_ERROR (3) contains the bit of NIIF_INFO (1), so the whole mask is compared: flags of 1
    // give 1 & 3 = 1, not an error.
    const bool error = (data->dwInfoFlags & NIIF_ERROR) == NIIF_ERROR;
    QVariantMap hints;
    hints["desktop-entry"] = QGuiApplication::desktopFileName();
    hints["urgency"] = QVariant::fromValue(error ? kUrgencyCritical : kUrgencyNormal);
    // Order and types follow the Notify signature; 0u, the id to replace, must stay unsigned, and
    // 0 replaces nothing.
    notify << QCoreApplication::applicationName() << 0u << QString("kelvory")
           << kelvory::platform::FromAnsi(data->szInfoTitle) << kelvory::platform::FromAnsi(data->szInfo)
           << QStringList() << hints << kServerDecidesTimeout;
    // Success means only that the message was queued; a refusal by the service goes unseen.
    if (!bus.send(notify)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    return TRUE;
}
