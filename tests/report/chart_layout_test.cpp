// The chart in the moments that crowd it: a run too short for whole seconds, a
// test that never started, a stall just before the failure, kernel lines a
// millisecond apart. Where its words land is read back from rsvg-convert's
// rendering (chart_check.py): none over another, over a plotted line or off
// the page.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

#include "tests/report/chart_render.h"
#include "engine/sweep_log.h"
#include "report/chart.h"

// gtest prints a QString as its words.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using kelvory::testing::ExpectRenderedClear;

struct Words {
    QString text;
    QStringList classes;  // its own and every enclosing element's
    bool in(const char* cls) const { return classes.contains(QString::fromLatin1(cls)); }
};

struct Parsed {
    std::vector<Words> texts;
    std::set<QString> classes;  // of every element
};

Parsed Parse(const std::string& svg) {
    QXmlStreamReader xml(QByteArray::fromStdString(svg));
    Parsed parsed;
    QStringList open;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QString cls = xml.attributes().value("class").toString();
            if (!cls.isEmpty()) parsed.classes.insert(cls);
            open.push_back(cls);
            if (xml.name() == u"text") {
                Words w{xml.readElementText(QXmlStreamReader::IncludeChildElements), open};
                parsed.texts.push_back(w);
                open.pop_back();
            }
        } else if (xml.isEndElement()) {
            open.pop_back();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return parsed;
}

std::vector<QString> TextsOf(const Parsed& parsed, const char* cls) {
    std::vector<QString> found;
    for (const Words& w : parsed.texts) {
        if (w.in(cls)) found.push_back(w.text);
    }
    return found;
}

bool HasText(const Parsed& parsed, const QString& part) {
    for (const Words& w : parsed.texts) {
        if (w.text.contains(part)) return true;
    }
    return false;
}

// A run of `passes` passes over `seconds`, each write 1.5 ms and read 0.4 ms
// (less where passes come faster than that).
CChartData Steady(int passes, double seconds) {
    CChartData data;
    data.letter = 'E';
    data.mountPoint = "/media/ana/STICK";
    data.verdict = "NO FAILURES";
    data.started = "2026-12-15T14:03:27+01:00";
    const double each = seconds / passes;
    for (int pass = 0; pass < passes; ++pass) {
        data.passes.writes.push_back({pass * each, std::min(1.5, each * 600), false});
        data.passes.reads.push_back({pass * each + each * 0.6, std::min(0.4, each * 300), false});
    }
    data.elapsedSeconds = seconds;
    return data;
}

// The tester's failure: 669 quick passes, then a write that stalled 3.4 s and failed.
CChartData StallThenFailure() {
    CChartData data = Steady(669, 2.7);
    data.verdict = "FAILURES DETECTED";
    data.passes.writes.push_back({2.7, 3400.0, true});
    CStall stall;
    stall.pass = 669;
    stall.operation = "write";
    stall.bytes = sweep_log::BytesOfPass(669);
    stall.startSeconds = 2.7;
    stall.seconds = 3.4;
    data.stalls.push_back(stall);
    data.failingPass = 669;
    data.failureText = "Write failed with 0000045Dh";
    data.elapsedSeconds = 6.2;
    return data;
}

// Three kernel lines within 2 ms, as an I/O error's come, at `at` seconds.
CChartData WithBurst(CChartData data, double at) {
    for (const char* line : {"sd 6:0:0:0: [sdb] tag#0 FAILED Result: hostbyte=DID_ERROR driverbyte=DRIVER_OK",
                             "sd 6:0:0:0: [sdb] tag#0 CDB: Write(10) 2a 00 00 01 4e 20 00 04 00 00",
                             "I/O error, dev sdb, sector 85536 op 0x1:(WRITE) flags 0x0 phys_seg 128 prio class 2"}) {
        data.kernelLines.push_back({at, line});
        at += 0.001;
    }
    return data;
}

CChartData CouldNotStart() {
    CChartData data;
    data.letter = 'F';
    data.mountPoint = "/media/ana/CARD";
    data.verdict = "COULD NOT START";
    data.started = "2026-12-15T14:03:27+01:00";
    data.failureText = "Cannot create the test file F:\\kelvory.tmp: Access is denied (00000005h)";
    return data;
}

// The numbers under the kernel marks, "1", "2–3", as the marks they stand for.
std::set<int> Numbered(const Parsed& parsed) {
    std::set<int> marks;
    for (const QString& text : TextsOf(parsed, "kernel-number")) {
        for (const QString& part : text.split(", ")) {
            const QStringList ends = part.split(QChar(0x2013));
            for (int n = ends.front().toInt(); n <= ends.back().toInt(); ++n) marks.insert(n);
        }
    }
    return marks;
}

// The seconds under the plot, for any span from milliseconds to hours: a step
// of 1, 2 or 5 times a power of ten, every label distinct and with the decimals
// that step needs, from 0 to past the test's end.
TEST(ChartLayout, TheSecondsStepAndDecimalsFollowTheSpan) {
    const struct {
        double seconds;
        int passes;
        std::vector<QString> labels;  // where the case pins them down
    } cases[] = {
        {0.004, 3, {}},
        {0.05, 7, {"0.000", "0.005", "0.010", "0.015", "0.020", "0.025", "0.030", "0.035", "0.040", "0.045", "0.050"}},
        {0.45, 897, {}},
        {3.2, 897, {}},
        {55, 897, {"0", "10", "20", "30", "40", "50", "60"}},
        {7300, 897, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::vector<QString> labels = TextsOf(Parse(ChartSvg(Steady(c.passes, c.seconds))), "seconds");
        if (!c.labels.empty()) {
            EXPECT_EQ(labels, c.labels);
        }
        ASSERT_GE(labels.size(), 4u);
        EXPECT_LE(labels.size(), 12u);
        const int decimals = labels[1].contains('.') ? static_cast<int>(labels[1].size() - labels[1].indexOf('.') - 1) : 0;
        const double step = labels[1].toDouble();
        const double power = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
        const double m = step / power;
        EXPECT_TRUE(std::fabs(m - 1) < 1e-6 || std::fabs(m - 2) < 1e-6 || std::fabs(m - 5) < 1e-6) << step;
        EXPECT_EQ(decimals, std::max(0, -static_cast<int>(std::lround(std::log10(power))))) << step;
        for (size_t i = 0; i < labels.size(); ++i) {
            const int places = labels[i].contains('.') ? static_cast<int>(labels[i].size() - labels[i].indexOf('.') - 1) : 0;
            EXPECT_EQ(places, decimals) << labels[i].toStdString();
            EXPECT_NEAR(labels[i].toDouble(), i * step, step * 1e-6) << labels[i].toStdString();
        }
        EXPECT_GE(labels.back().toDouble(), c.seconds - 1e-9);
    }
}

TEST(ChartLayout, ATestThatCouldNotStartSaysWhyAndDrawsNothingThatIsNotThere) {
    const Parsed parsed = Parse(ChartSvg(CouldNotStart()));
    EXPECT_TRUE(HasText(parsed, "COULD NOT START: no write or read was timed, so there is nothing to draw."));
    const std::vector<QString> reason = TextsOf(parsed, "reason");
    EXPECT_TRUE(std::any_of(reason.begin(), reason.end(), [](const QString& t) {
        return t.contains("Cannot create the test file") && t.contains("Access is denied");
    })) << "the log's own words";
    EXPECT_FALSE(HasText(parsed, "took")) << "no time for a test that timed nothing";
    for (const char* absent : {"axes", "seconds", "legend", "write", "read", "stall", "kernel", "failure", "summary"}) {
        EXPECT_EQ(parsed.classes.count(absent), 0u) << absent;
    }
    EXPECT_FALSE(HasText(parsed, "Seconds since the test started"));
}

// The legend names what the chart drew, and nothing it did not.
TEST(ChartLayout, TheLegendNamesWhatIsDrawn) {
    const QString write = "write of one pass (flushed to the drive)";
    const QString read = "read of one pass (from the drive, not a cache)";
    const QString stall = "stall: the drive did not answer for 2 s or more";
    const QString kernel = "kernel line naming the drive (its text below, and on hover)";
    const QString failure = "failure, with the log's words";
    const struct {
        const char* name;
        CChartData data;
        std::vector<QString> legend;
    } cases[] = {
        {"a clean run", Steady(897, 3), {write, read}},
        {"a stall, then the failure", StallThenFailure(), {write, read, stall, failure}},
        {"kernel lines", WithBurst(Steady(897, 6), 2.5), {write, read, kernel}},
        {"a test that could not start", CouldNotStart(), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextsOf(Parse(ChartSvg(c.data)), "legend"), c.legend);
    }
}

// Every case rendered: no words over other words, over a plotted line or off
// the page; and each case's own marks where its reader looks for them.
TEST(ChartLayout, NoWordsCoverALineOrOtherWords) {
    const struct {
        const char* name;
        CChartData data;
        QStringList marks;  // chart_check.py's checks of the marks
        std::function<void(const Parsed&)> expect;
    } cases[] = {
        {"a 0.05 s run", Steady(7, 0.05), {"--writes", "7", "--reads", "7"}, [](const Parsed& p) {
             EXPECT_TRUE(HasText(p, "took 0.050 s"));
             // 469,504 bytes in 7 passes: written in 10.5 ms, read in 2.8 ms.
             EXPECT_TRUE(HasText(p, "Writes: median 1.50 ms, worst 1.50 ms, 44.7 MB/s"));
             EXPECT_TRUE(HasText(p, "Reads: median 0.400 ms, worst 0.400 ms, 168 MB/s"));
             EXPECT_TRUE(p.classes.count("write-rate") && p.classes.count("read-rate")) << "the throughput drawn";
         }},
        {"a stall of 3.4 s, then the failure", StallThenFailure(),
         {"--writes", "670", "--reads", "669", "--stall-pass", "669", "--failure-pass", "669"},
         [](const Parsed& p) {
             const std::vector<QString> failure = TextsOf(p, "failure");
             ASSERT_EQ(failure.size(), 1u);
             EXPECT_EQ(failure[0], "FAILED at pass 669: Write failed with 0000045Dh");
             EXPECT_EQ(TextsOf(p, "stall"), std::vector<QString>{"stall 3.4 s"});
         }},
        {"three kernel lines within 2 ms of a 6 s run", WithBurst(Steady(897, 6), 2.5),
         {"--kernel", "I/O error, dev sdb, sector 85536"},
         [](const Parsed& p) {
             EXPECT_EQ(Numbered(p), (std::set<int>{1, 2, 3}));
             for (const char* listed : {"1  2.500 s  sd 6:0:0:0", "2  2.501 s  sd 6:0:0:0", "3  2.502 s  I/O error"}) {
                 EXPECT_TRUE(HasText(p, listed)) << listed;
             }
         }},
        {"three kernel lines 1 ms apart in a 0.05 s run", WithBurst(Steady(7, 0.05), 0.02), {}, [](const Parsed& p) {
             EXPECT_EQ(TextsOf(p, "kernel-number").size(), 3u) << "room for a number each";
             EXPECT_EQ(Numbered(p), (std::set<int>{1, 2, 3}));
         }},
        {"all of it: a burst in the stall, then the failure", WithBurst(StallThenFailure(), 5.9),
         {"--stall-pass", "669", "--failure-pass", "669"}, [](const Parsed& p) {
             EXPECT_EQ(Numbered(p), (std::set<int>{1, 2, 3}));
         }},
        {"a test that could not start", CouldNotStart(), {}, [](const Parsed&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string svg = ChartSvg(c.data);
        c.expect(Parse(svg));
        ExpectRenderedClear(svg, c.marks);
    }
}

}  // namespace
