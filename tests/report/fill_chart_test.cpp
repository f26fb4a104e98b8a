// The fill's chart for the fills a drive comes to: an honest one, one that
// wraps, one that loses its tail among a thousand bad ranges, one stopped
// while writing, one that never began. Each well-formed whatever the mount
// point and the kernel said, rendered by rsvg-convert with no words over
// others or over a line (chart_check.py), each bad kind named, and a kernel
// line placed where the fill was when it was logged.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "tests/report/chart_render.h"
#include "report/fill_chart.h"

// gtest prints a QString as its words.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

using kelvory::testing::ExpectRenderedClear;

struct Element {
    QString name;
    QStringList classes;  // its own and every enclosing element's, innermost first
    std::map<QString, QString> attributes;
    QString text;  // of a <text>
    bool in(const char* cls) const { return classes.contains(QString::fromLatin1(cls)); }
    QString operator[](const char* attribute) const {
        const auto found = attributes.find(QString::fromLatin1(attribute));
        return found == attributes.end() ? QString() : found->second;
    }
};

// Every element in document order; fails the test on anything that is not
// well-formed XML.
std::vector<Element> Parse(const std::string& svg) {
    QXmlStreamReader xml(QByteArray::fromStdString(svg));
    std::vector<Element> found;
    QStringList open;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            Element e;
            e.name = xml.name().toString();
            for (const QXmlStreamAttribute& a : xml.attributes()) e.attributes[a.name().toString()] = a.value().toString();
            open.push_front(e["class"]);
            e.classes = open;
            if (e.name == u"text" || e.name == u"title") {
                e.text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
                open.pop_front();
            }
            found.push_back(e);
        } else if (xml.isEndElement()) {
            open.pop_front();
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line " << xml.lineNumber();
    return found;
}

std::vector<Element> Where(const std::vector<Element>& all, const std::function<bool(const Element&)>& keep) {
    std::vector<Element> found;
    for (const Element& e : all) {
        if (keep(e)) found.push_back(e);
    }
    return found;
}

std::vector<QString> TextsIn(const std::vector<Element>& all, const char* cls) {
    std::vector<QString> texts;
    for (const Element& e : Where(all, [&](const Element& e) { return e.name == u"text" && e.in(cls); })) {
        texts.push_back(e.text);
    }
    return texts;
}

bool HasText(const std::vector<Element>& all, const QString& words) {
    return !Where(all, [&](const Element& e) { return e.name == u"text" && e.text.contains(words); }).empty();
}

// Ticks near GetTickCount's wrap, so the chart must count them as it does.
constexpr DWORD kStartTick = 0xFFFFF000u;

DWORD TickAt(double seconds) { return kStartTick + static_cast<DWORD>(std::llround(seconds * 1000)); }

// `bytes` of the fill in `count` even stretches from `start` s, each at the
// speed `speed(i)` gives it, as the fill's speed track records them.
std::vector<CSpeedPoint> Stretches(unsigned long long bytes, int count, double start,
                                   const std::function<double(int)>& speed) {
    std::vector<CSpeedPoint> points;
    double seconds = start;
    for (int i = 1; i <= count; ++i) {
        const unsigned long long from = bytes * (i - 1) / count, to = bytes * i / count;
        seconds += (to - from) / 1e6 / speed(i);
        points.push_back({to, speed(i), TickAt(seconds)});
    }
    return points;
}

double EndOf(const std::vector<CSpeedPoint>& points) {
    return static_cast<std::int32_t>(points.back().tick - kStartTick) / 1000.0;
}

constexpr unsigned long long GB = 1000000000ull;
constexpr double kReadSpeed = 30;  // MB/s, even all through, so a moment's place is known exactly

// A fill of `announced` bytes with `written` of free space written and all of
// it read back: fast until the stick's cache is full, then slower.
CFillChartData Fill(unsigned long long announced, unsigned long long written, int stretches = 200) {
    CFillChartData data;
    data.letter = 'E';
    data.mountPoint = "/media/ana/STICK & <CARD>";
    data.drive = "SanDisk Ultra, serial 4C530001";
    data.verdict = "NO FAILURES";
    data.started = "2026-12-15T14:03:27+01:00";
    data.startTick = kStartTick;
    CFillOutcome& f = data.fill;
    f.started = TRUE;
    f.announcedBytes = announced;
    f.freeBytes = written;
    f.bytesWritten = f.bytesRead = f.verifiedBytes = written;
    f.usableBytes = announced;
    f.writeSpeeds = Stretches(written, stretches, 0.5, [](int i) { return i < 20 ? 60.0 : 18.0 + (i % 7) * 0.3; });
    const double readFrom = EndOf(f.writeSpeeds) + 1.5;
    f.readSpeeds = Stretches(written, stretches, readFrom, [](int) { return kReadSpeed; });
    f.writeSeconds = EndOf(f.writeSpeeds) - 0.5;
    f.readSeconds = EndOf(f.readSpeeds) - readFrom;
    data.elapsedSeconds = EndOf(f.readSpeeds) + 0.2;
    return data;
}

// The moment the reads reached `place`.
double ReadingAt(const CFillChartData& data, unsigned long long place) {
    return EndOf(data.fill.writeSpeeds) + 1.5 + place / 1e6 / kReadSpeed;
}

void Bad(CFillOutcome& f, unsigned long long offset, unsigned long long bytes, CSectorFate kind) {
    f.badRanges.push_back({offset, bytes, kind});
    f.badBytes += bytes;
    f.verifiedBytes -= bytes;
    f.usableBytes -= bytes;
}

CFillChartData Honest() {
    CFillChartData data = Fill(16 * GB, 15900000000ull);
    CStall stall;
    stall.pass = -1;
    stall.operation = "write";
    stall.bytes = 8 << 20;
    stall.startSeconds = 300;
    stall.seconds = 4.2;
    data.stalls.push_back(stall);
    // What a kernel line may carry: markup, a control character, broken UTF-8.
    data.kernelLines.push_back({ReadingAt(data, 6 * GB), "sd 6:0:0:0: [sdb] <tag> & \x01 reset \xC3( high-speed"});
    return data;
}

// A 32 GB that keeps 8 GB: what was written first was written over by what came after.
CFillChartData Wraps() {
    CFillChartData data = Fill(32 * GB, 31900000000ull);
    data.verdict = "FAILURES DETECTED";
    Bad(data.fill, 0, 23900000000ull, CSectorFate::kOverwritten);
    data.kernelLines.push_back({ReadingAt(data, 20 * GB), "usb 2-1: reset high-speed USB device number 3 using xhci_hcd"});
    return data;
}

// Flaky to 4 GB, then nothing kept at all: a thousand ranges listed, more left out.
CFillChartData LostTail() {
    CFillChartData data = Fill(16 * GB, 15900000000ull);
    data.verdict = "FAILURES DETECTED";
    CFillOutcome& f = data.fill;
    for (unsigned long long i = 0; i < CFillOutcome::kMaxBadRanges - 1; ++i) {
        const bool unreadable = i % 3 == 0;
        Bad(f, i * 4000000ull + 1234560ull, unreadable ? 65536 : 512,
            unreadable ? CSectorFate::kUnreadable : CSectorFate::kCorrupted);
    }
    Bad(f, 4 * GB, f.bytesWritten - 4 * GB, CSectorFate::kLost);
    f.badRangesLeftOut = 250;
    f.badBytes += 250 * 512;
    f.verifiedBytes -= 250 * 512;
    f.usableBytes -= 250 * 512;
    data.kernelLines.push_back({ReadingAt(data, 3 * GB), "I/O error, dev sdb, sector 5859375 op 0x0:(READ)"});
    return data;
}

// Stopped at a third of the way: written, never read.
CFillChartData StoppedWhileWriting() {
    CFillChartData data = Fill(16 * GB, 15900000000ull);
    data.verdict = "NO FAILURES";
    CFillOutcome& f = data.fill;
    f.stopped = TRUE;
    f.writeSpeeds.resize(70);
    f.bytesWritten = f.writeSpeeds.back().offset;
    f.readSpeeds.clear();
    f.bytesRead = f.verifiedBytes = f.readSeconds = 0;
    f.usableBytes = f.announcedBytes;
    f.writeSeconds = EndOf(f.writeSpeeds) - 0.5;
    data.elapsedSeconds = EndOf(f.writeSpeeds) + 0.1;
    data.kernelLines.push_back({EndOf(f.writeSpeeds) - 1, "usb 2-1: USB disconnect, device number 3"});
    return data;
}

// A fill of 6 MB: one stretch written, one read.
CFillChartData OneStretch() {
    CFillChartData data = Fill(8000000, 6000000, 1);
    data.kernelLines.push_back({ReadingAt(data, 3000000), "sd 6:0:0:0: [sdb] Write Protect is off"});
    return data;
}

CFillChartData NothingAtAll() {
    CFillChartData data;
    data.letter = 'F';
    data.mountPoint = "/media/ana/CARD";
    data.verdict = "COULD NOT START";
    data.started = "2026-12-15T14:03:27+01:00";
    data.startTick = kStartTick;
    return data;
}

// A kernel line's mark: its phase and place in the SVG's own words, and where
// its line stands against the places under the plot.
struct Mark {
    QString phase;
    double place = 0;
    double x = 0, xOfPlace = 0;  // the line's, and the axis's for `place`
};

Mark KernelMark(const std::vector<Element>& all) {
    Mark mark;
    const auto groups = Where(all, [](const Element& e) { return e.name == u"g" && e["class"] == u"kernel"; });
    const auto lines = Where(all, [](const Element& e) { return e.name == u"line" && e.in("kernel"); });
    const auto places = Where(all, [](const Element& e) { return e.name == u"text" && e.in("places"); });
    const auto axis = Where(all, [](const Element& e) { return e["class"] == u"places"; });
    EXPECT_EQ(groups.size(), 1u);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_GE(places.size(), 3u);
    if (groups.size() != 1 || lines.size() != 1 || places.size() < 3 || axis.size() != 1) return mark;
    mark.phase = groups[0]["data-phase"];
    mark.place = groups[0]["data-place"].toDouble();
    mark.x = lines[0]["x1"].toDouble();
    const double unit = axis[0]["data-unit"].toDouble();
    const double v0 = places.front().text.toDouble(), v1 = places.back().text.toDouble();
    const double x0 = places.front()["x"].toDouble(), x1 = places.back()["x"].toDouble();
    mark.xOfPlace = x0 + (mark.place / unit - v0) * (x1 - x0) / (v1 - v0);
    return mark;
}

TEST(FillChart, EachFillDrawsWhatItCameTo) {
    const struct {
        const char* name;
        CFillChartData data;
        std::set<QString> kinds;   // of the bad ranges drawn and named
        QString kept;              // the line on what the drive kept, or none
        QString phase;             // of the kernel line's mark, if there is one
        double place;              // where the fill was when it was logged
        QStringList marks;         // chart_check.py's checks of the marks
        std::function<void(const std::vector<Element>&)> expect;
    } cases[] = {
        {"an honest 16 GB stick", Honest(), {}, "", "reading", 6e9, {"--kernel", "reset"},
         [](const std::vector<Element>& all) {
             EXPECT_TRUE(HasText(all, "Verified: 15.90 GB"));
             EXPECT_TRUE(HasText(all, "Bad: none"));
             const auto stalls = Where(all, [](const Element& e) { return e.name == u"g" && e["class"] == u"stall"; });
             ASSERT_EQ(stalls.size(), 1u);
             EXPECT_EQ(stalls[0]["data-phase"], "writing");
         }},
        {"a 32 GB drive that wraps at 8 GB", Wraps(), {"overwritten"},
         "The drive kept 8.10 GB of the 32.00 GB it announces.", "reading", 20e9, {"--kernel", "reset high-speed"},
         [](const std::vector<Element>& all) {
             EXPECT_TRUE(HasText(all, "overwritten: 23.90 GB (23,900,000,000 bytes)"));
         }},
        {"a lost tail after a thousand bad ranges", LostTail(), {"unreadable", "lost", "corrupted"},
         "The drive kept 4.08 GB of the 16.00 GB it announces.", "reading", 3e9, {"--kernel", "I/O error"},
         [](const std::vector<Element>& all) {
             EXPECT_TRUE(HasText(all, "and 250 more bad ranges (128.0 kB) not drawn"));
             for (const Element& g : Where(all, [](const Element& e) { return e["class"] == u"bad-range"; })) {
                 EXPECT_LE(g["data-bands"].toInt(), 884 / 2) << "merged by the pixel: " << g["data-kind"].toStdString();
             }
         }},
        {"stopped while writing", StoppedWhileWriting(), {}, "", "writing", 70 * 15900000000.0 / 200 - 18e6, {},
         [](const std::vector<Element>& all) {
             EXPECT_TRUE(HasText(all, "Stopped by the user"));
             EXPECT_TRUE(HasText(all, "Verified: nothing read back"));
             EXPECT_TRUE(Where(all, [](const Element& e) { return e["class"] == u"read"; }).empty());
             EXPECT_FALSE(Where(all, [](const Element& e) { return e["class"] == u"unwritten"; }).empty());
         }},
        {"a fill of one stretch", OneStretch(), {}, "", "reading", 3e6, {"--kernel", "Write Protect"},
         [](const std::vector<Element>& all) {
             EXPECT_EQ(Where(all, [](const Element& e) { return e["data-points"] == u"1"; }).size(), 2u);
         }},
        {"a fill that never began", NothingAtAll(), {}, "", "", 0, {}, [](const std::vector<Element>& all) {
             EXPECT_TRUE(HasText(all, "COULD NOT START: no stretch of the fill was written or read, so there is "
                                      "nothing to draw."));
             for (const char* absent : {"axes", "places", "write", "read", "legend", "summary", "kept"}) {
                 EXPECT_TRUE(Where(all, [&](const Element& e) { return e.in(absent); }).empty()) << absent;
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string svg = FillChartSvg(c.data);
        const std::vector<Element> all = Parse(svg);
        c.expect(all);

        std::set<QString> kinds;
        for (const Element& g : Where(all, [](const Element& e) { return e["class"] == u"bad-range"; })) {
            kinds.insert(g["data-kind"]);
        }
        EXPECT_EQ(kinds, c.kinds);
        std::set<QString> named;
        for (const QString& text : TextsIn(all, "legend")) {
            for (const char* kind : {"unreadable", "lost", "overwritten", "corrupted"}) {
                if (text.startsWith(QString::fromLatin1(kind) + ": ")) named.insert(kind);
            }
        }
        EXPECT_EQ(named, c.kinds) << "the legend names each kind drawn";

        const std::vector<QString> kept = TextsIn(all, "kept");
        EXPECT_EQ(kept, c.kept.isEmpty() ? std::vector<QString>{} : std::vector<QString>{c.kept});

        if (!c.phase.isEmpty()) {
            const Mark mark = KernelMark(all);
            EXPECT_EQ(mark.phase, c.phase);
            EXPECT_NEAR(mark.place, c.place, c.place * 0.002);
            EXPECT_NEAR(mark.x, mark.xOfPlace, 0.6) << "the mark stands at its place on the axis";
        }
        ExpectRenderedClear(svg, c.marks);
    }
}

}  // namespace
