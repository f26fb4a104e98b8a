// A chart as a viewer shows it: rendered by rsvg-convert and its layout checked
// by chart_check.py (no text over text, a line or the page's edge).
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

namespace kelvory::testing {

// Renders `svg` and checks its layout (and `arguments`' marks) as chart_check.py does.
inline void ExpectRenderedClear(const std::string& svg, const QStringList& arguments) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("chart.svg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(svg));
    file.close();
    const QString script = QFileInfo(QString::fromUtf8(__FILE__)).dir().filePath("chart_check.py");
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start("python3", QStringList{script, file.fileName(), "--png", dir.filePath("chart.png")} + arguments);
    ASSERT_TRUE(check.waitForFinished(120000)) << "chart_check.py did not end";
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
}

}  // namespace kelvory::testing
