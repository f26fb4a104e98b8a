// The layer's ANSI code page is UTF-8, as Windows allows for its "A" calls: every
// char* that meets Qt passes through these two, so a mount at "/media/ana/Daten
// Jürgen" reads the same in a tooltip as on disk.
#pragma once

#include <QByteArray>
#include <QString>

namespace kelvory::platform {

inline QString FromAnsi(const char* text) { return QString::fromUtf8(text ? text : ""); }

inline QByteArray ToAnsi(const QString& text) { return text.toUtf8(); }

}  // namespace kelvory::platform
