// The chart's SVG: well-formed whatever the kernel said, one step per pass, and
// every stall, kernel line and failure marked where a reader looks for it.
#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QXmlStreamReader>
#include <map>

#include "report/chart.h"

namespace {

// One SVG element, flattened out of the tree. A missing attribute leaves its string empty, and
// title is filled in later, when the child title element is reached.
struct Element {
    QString name, cls, pass, title;
    int passes = 0;  // the levels of a series' path
};

// Every element with a class, and the <title> inside each; fails the test on
// anything that is not well-formed XML.
std::vector<Element> Parse(const std::string& svg) {
    QXmlStreamReader xml(QByteArray::fromStdString(svg));
    std::vector<Element> found;
    // Holds indices and not pointers, because found reallocates as it grows. Each element that is
    // pushed is popped by its own end tag.
    std::vector<size_t> open;  // indices of the classed elements we are inside
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const auto a = xml.attributes();
            if (xml.name() == u"title" && !open.empty()) {
                // readElementText also consumes the title's end tag, so the title is never pushed
                // and the loop never sees an end to pop for it.
                found[open.back()].title = xml.readElementText();
                continue;
            }
            Element e;
            e.name = xml.name().toString();
            e.cls = a.value("class").toString();
            e.pass = a.value("data-pass").toString();
            // Each level of a series is drawn with one H command, so counting them counts passes;
            // an element without path data gives 0.
            e.passes = static_cast<int>(a.value("d").count('H'));
            open.push_back(found.size());
            found.push_back(e);
        } else if (xml.isEndElement()) {
            open.pop_back();
        }
    }
    // A parse error also ends the loop, so the elements read up to that point are still returned.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString() << " at line " << xml.lineNumber();
    return found;
}

// Compares the whole class attribute, so an element carrying several classes would not match one
// of them.
std::vector<Element> OfClass(const std::vector<Element>& all, const char* cls) {
    std::vector<Element> found;
    for (const Element& e : all) {
        if (e.cls == cls) found.push_back(e);
    }
    return found;
}

// Passes 0 to 896 start 20 ms apart. Pass 412 starts at 8.24 s and stalls for 36.9 s, which moves
// pass 413 from 8.26 s to 45.16 s and the last to 54.82 s, inside the 55 s run.
CChartData WholeRun() {
    CChartData data;
    data.letter = 'E';
    data.mountPoint = "/media/ana/STICK & <CARD>";
    data.drive = "SanDisk Ultra, serial 4C530001";
    data.verdict = "FAILURES DETECTED";
    data.started = "2026-12-15T14:03:27+01:00";
    for (int pass = 0; pass < 897; ++pass) {
        const double start = pass * 0.02 + (pass > 412 ? 36.9 : 0);
        data.passes.writes.push_back({start, pass == 412 ? 36900.0 : 1.5, pass == 896});
        // The last write fails, so that pass has no read: 897 writes but 896 reads.
        if (pass < 896) data.passes.reads.push_back({start + 0.01, 0.4, false});
    }
    CStall stall;
    stall.pass = 412;
    stall.operation = "write";
    // Pass 412 writes 128 + 412 = 540 sectors of 512 bytes, which is 276,480.
    stall.bytes = 276480;
    stall.startSeconds = 8.24;
    stall.seconds = 36.9;
    data.stalls.push_back(stall);
    // What a kernel line may carry: markup, a control character, broken UTF-8.
    data.kernelLines.push_back({20.5, "sd 6:0:0:0: [sdb] <tag> & \x01 reset \xC3( high-speed \xE2\x9C\x93"});
    data.failingPass = 896;
    data.failureText = "Write failed with 0000045Dh";
    data.elapsedSeconds = 55.0;
    return data;
}

TEST(Chart, ARunWithAStallAKernelLineAndAFailureIsMarkedWhereItHappened) {
    const std::vector<Element> all = Parse(ChartSvg(WholeRun()));
    const auto writes = OfClass(all, "write"), reads = OfClass(all, "read");
    ASSERT_EQ(writes.size(), 1u);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(writes[0].passes, 897) << "a level for every pass";
    EXPECT_EQ(reads[0].passes, 896);

    const auto stalls = OfClass(all, "stall");
    ASSERT_EQ(stalls.size(), 1u);
    EXPECT_EQ(stalls[0].pass, "412");
    EXPECT_EQ(stalls[0].title, "Stall of 36.9 s at 8.240 s: pass 412: writing 276,480 bytes");

    const auto kernel = OfClass(all, "kernel");
    ASSERT_EQ(kernel.size(), 1u);
    // The markup survives the round trip through escaping. The control character comes back as a
    // space, making three in a row, and the broken byte as U+FFFD, while the valid check mark is
    // kept.
    EXPECT_EQ(kernel[0].title, QString::fromUtf8("20.500 s  sd 6:0:0:0: [sdb] <tag> &   reset \xEF\xBF\xBD( high-speed \xE2\x9C\x93"));

    const auto failure = OfClass(all, "failure");
    ASSERT_EQ(failure.size(), 1u);
    EXPECT_EQ(failure[0].pass, "896");
    EXPECT_EQ(failure[0].title, "FAILED at pass 896: Write failed with 0000045Dh");
}

// With no passes and no failure text, the verdict must still be drawn, once, and no empty series
// or failure mark may appear.
TEST(Chart, ARunThatNeverStartedIsAHeaderAndItsReason) {
    CChartData data;
    data.letter = 'F';
    data.verdict = "COULD NOT START";
    const std::vector<Element> all = Parse(ChartSvg(data));
    EXPECT_TRUE(OfClass(all, "write").empty());
    EXPECT_TRUE(OfClass(all, "failure").empty());
    EXPECT_EQ(OfClass(all, "verdict").size(), 1u);
}

}  // namespace
