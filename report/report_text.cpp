/*
 * Turns what the test gathered into the report's plain text, as strings for the caller to write.
 * HeaderText comes first and ends by opening the section the timed rows fall under; the stall and
 * kernel rows follow while the test runs; ClosingText ends the report with results and summary.
 * Row and Seconds keep the columns lined up. The functions here keep nothing between calls, so the
 * stall watch's thread and the report's can each make rows.
 */
#include "report/report_text.h"

#include "engine/error_code_text.h"
#include "engine/size_words.h"
#include "report/identity_fields.h"
#include "report/run_result.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int kLabelWidth = 18;

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The label with its colon must fit in kLabelWidth characters, since resize cuts a longer one as
// readily as it pads a short one. "Bus:" gets 14 blanks, so its value starts in the nineteenth
// column.
std::string Row(const char* label, const std::string& value) {
    std::string row = std::string(label) + ":";
    row.resize(kLabelWidth, ' ');
    return row + value + "\n";
}

// Thirteen characters up to 99999.999: nine for the number, four for the unit and its blanks.
// KernelLinesLeftOutRow indents by the same thirteen to stay in line.
std::string Seconds(double seconds) { return Format("%9.3f s  ", seconds); }

std::string WithCommas(unsigned long long value) { return ByteCount(value); }

// Letters and digits kept, runs of anything else one underscore.
std::string ForFileName(const char* field) {
    std::string out;
    for (const char* c = field; *c; ++c) {
        const BOOL keep = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (keep) {
            out += *c;
        } else if (!out.empty() && out.back() != '_') {
            // Added only after a kept character, so a leading run leaves nothing and a later run
            // leaves one: " WD10-EZEX  00" becomes "WD10_EZEX_00". Bytes outside ASCII count as
            // separators too.
            out += '_';
        }
    }
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

std::string Milliseconds(DWORD microseconds) { return Format("%.3f ms", microseconds / 1000.0); }

std::string Latency(const KXTRANSFERSTATS& stats) {
    if (stats.count == 0) return "none";
    return "min " + Milliseconds(stats.minMicroseconds) + ", median " + Milliseconds(stats.medianMicroseconds) +
           ", p99 " + Milliseconds(stats.p99Microseconds) + ", max " + Milliseconds(stats.maxMicroseconds);
}

// "264,536,064 bytes in 897 writes, 98.7 MB/s": the run's own count (the JSON's
// too), over the time the layer took for those transfers; then the failing
// transfer of that kind, which moved none of its pass.
std::string Moved(unsigned long long bytes, int transfers, const KXTRANSFERSTATS& stats, const char* what,
                  const CRunResult& run) {
    std::string text = WithCommas(bytes) + " bytes in " + WithCommas(static_cast<unsigned long long>(transfers)) + " " +
                       what + (transfers == 1 ? "" : "s");
    // Bytes over microseconds is already millions of bytes a second: 264,536,064 over 2,680,000 is
    // 98.7. With no time taken the speed is left out, which also avoids dividing by zero.
    if (stats.microseconds > 0) text += Format(", %.1f MB/s", static_cast<double>(bytes) / stats.microseconds);
    // `what` is both the word printed and the value run.operation is matched against, so a
    // caller's "write" or "read" must be spelt as the run spells it.
    if (run.operation == what) text += "; the " + run.operation + " of pass " + std::to_string(run.failingPass) + " failed";
    return text;
}

std::string BytesAndSize(unsigned long long bytes) { return WithCommas(bytes) + " bytes (" + SizeWords(bytes) + ")"; }

// "1,048,576 bytes lost, 512 bytes overwritten" over every range, listed or not.
std::string BadKinds(const CFillOutcome& fill) {
    const CSectorFate kinds[] = {CSectorFate::kUnreadable, CSectorFate::kLost, CSectorFate::kOverwritten,
                                 CSectorFate::kCorrupted};
    std::string text;
    for (const CSectorFate kind : kinds) {
        // Summed kind by kind, so the text follows the order of `kinds`, not that of the ranges:
        // 512 lost, 512 overwritten, then 1,024 lost gives "1,536 bytes lost, 512 bytes
        // overwritten". A kind missing from `kinds` would not be named.
        unsigned long long bytes = 0;
        for (const CBadRange& range : fill.badRanges) bytes += range.kind == kind ? range.bytes : 0;
        if (bytes) text += (text.empty() ? "" : ", ") + WithCommas(bytes) + " bytes " + FateWord(kind);
    }
    return text;
}

// What a fill and verify came to, and every bad range it kept.
std::string FillSummary(const CFillOutcome& fill) {
    const auto speed = [](unsigned long long bytes, double seconds) {
        return seconds > 0 ? Format(" at %.1f MB/s", bytes / seconds / 1e6) : std::string();
    };
    std::string text;
    text += Row("Test", fill.stopped ? "fill and verify, stopped before its end" : "fill and verify");
    text += Row("Announced", BytesAndSize(fill.announcedBytes));
    text += Row("Free", BytesAndSize(fill.freeBytes));
    text += Row("Filled", WithCommas(fill.bytesWritten) + " bytes" + speed(fill.bytesWritten, fill.writeSeconds));
    text += Row("Read back", WithCommas(fill.bytesRead) + " bytes" + speed(fill.bytesRead, fill.readSeconds));
    text += Row("Verified", WithCommas(fill.verifiedBytes) + " bytes good");
    // Ranges counted but not kept belong in the total: 100 kept and 20 left out read as 120
    // ranges.
    const size_t ranges = fill.badRanges.size() + fill.badRangesLeftOut;
    text += Row("Bad", fill.badBytes ? WithCommas(fill.badBytes) + " bytes in " + WithCommas(ranges) +
                                           (ranges == 1 ? " range: " : " ranges: ") + BadKinds(fill)
                                     : std::string("none"));
    text += Row("Kept", BytesAndSize(fill.usableBytes));
    for (const std::string& left : fill.filesLeft) text += Row("Left on the drive", left);
    if (fill.badRanges.empty()) return text;
    text += "\nBad ranges (offset and length in bytes of the fill, in the order written):\n";
    for (const CBadRange& range : fill.badRanges) {
        text += "  " + WithCommas(range.offset) + ": " + WithCommas(range.bytes) + " bytes " + FateWord(range.kind) + "\n";
    }
    if (fill.badRangesLeftOut) text += "  and " + WithCommas(fill.badRangesLeftOut) + " more ranges\n";
    return text;
}

std::string Stalls(const std::vector<CStall>& stalls) {
    if (stalls.empty()) return "none";
    double longest = 0;
    for (const CStall& stall : stalls) longest = std::max(longest, stall.seconds);
    return std::to_string(stalls.size()) + Format(", the longest %.1f s", longest);
}

}  // namespace

std::string ReportFileName(const std::string& started, const KXDRIVEIDENTITY& identity) {
    // Nineteen characters end at the seconds; a shorter text such as "unknown", which the header
    // gets when the time cannot be had, stays whole. Colons are replaced below because FAT and
    // NTFS do not take them in file names.
    std::string name = started.substr(0, 19);  // 2026-12-15T14:03:27
    for (char& c : name) {
        if (c == ':') c = '-';
    }
    for (const char* field : {identity.disk, identity.vendor, identity.model, identity.serial}) {
        if (!IsKnown(field)) continue;
        if (const std::string part = ForFileName(field); !part.empty()) name += "_" + part;
    }
    return name + ".log";
}

std::string KernelLogWords(const KXKERNELLOGSOURCE& source) {
    if (source.source == KXKL_KMSG) return "/dev/kmsg";
    if (source.source == KXKL_JOURNAL) return "the systemd journal";
    return std::string("/dev/kmsg cannot be read (") +
           (source.restricted ? "only root may read the kernel log on this system: kernel.dmesg_restrict is 1"
                              : "error " + ErrorCodeText(source.kmsgError)) +
           "), and no systemd journal of the system is readable by you. To let Kelvory read the kernel's "
           "messages, add yourself to the adm group (sudo usermod -aG adm $USER, then log in again), or let "
           "every user read the kernel log (sudo sysctl kernel.dmesg_restrict=0).";
}

std::string HeaderText(const CReportHeader& h) {
    const KXDRIVEIDENTITY& id = h.identity;
    std::string text = "Kelvory " + h.version + ": drive test report\n\n";
    text += Row("Started", h.started);
    text += Row("Kernel", h.kernel);
    text += Row("User", h.user);
    // Without facts the row holds just the letter and its colon, and the two rows below are left
    // out, since h.facts has nothing to show.
    text += Row("Drive", std::string(1, h.letter) + ":" + (h.factsKnown ? std::string(" ") + h.facts.mountPoint : ""));
    if (h.factsKnown) {
        text += Row("Filesystem", std::string(h.facts.fileSystem) + " (" + h.facts.options + ")");
        text += Row("Device", h.facts.device);
    }
    for (const CIdentityField& field : kIdentityFields) {
        // Row cannot take a null label, so those fields are skipped. One marked shownOnlyWhenKnown
        // goes when its text is empty, while the rest still get a row saying "unknown".
        if (!field.label || (field.shownOnlyWhenKnown && !IsKnown(field.text(id).c_str()))) continue;
        text += Row(field.label, IdentityWords(id, field));
    }
    // GatherReportHeader does not set these three fields, so they must be filled in before this
    // call. When the log is not read, kernelLog holds the reason.
    text += Row("Kernel log", h.kernelLogRead ? "read from " + h.kernelLog + ", lines naming " + h.namesLookedFor
                                              : "not read: " + h.kernelLog);
    // Must stay last: the timed rows are written straight after this heading.
    text += "\nDuring the test (seconds since the start):\n";
    return text;
}

std::string StallBeganRow(const CStall& stall) {
    return Seconds(stall.startSeconds) + "stall began: " + DescribeStall(stall) + "; still waiting\n";
}

std::string StallEndedRow(const CStall& stall) {
    // Stamped with the end, start plus length: a stall begun at 12.5 and lasting 3.2 seconds
    // stands at 15.700. The start is repeated to pair it with its first row.
    return Seconds(stall.startSeconds + stall.seconds) + "stall ended: " + DescribeStall(stall) +
           Format("; began at %.3f s", stall.startSeconds) + Format(", lasted %.1f s\n", stall.seconds);
}

std::string KernelRow(double seconds, const std::string& text) { return Seconds(seconds) + "kernel: " + text + "\n"; }

std::string KernelLinesLeftOutRow(DWORD leftOut) {
    return std::string(13, ' ') + "kernel: " + WithCommas(leftOut) + " more lines left out\n";
}

std::string ClosingText(const CReportSummary& s) {
    std::string text = "\nResults (as the results list shows them):\n";
    const CRunResult& run = s.run;
    for (const std::string& line : run.lines) {
        text += line;
        text += '\n';
    }
    text += "\nSummary:\n";
    text += Row("Verdict", WordsOfVerdict(run.verdict).summary);
    text += Row("Elapsed", Format("%.3f s", s.elapsedSeconds));
    text += Row("Written", Moved(run.bytesWritten, run.writesDone, s.transfers.writes, "write", run));
    text += Row("Read", Moved(run.bytesRead, run.readsDone, s.transfers.reads, "read", run));
    text += Row("Write latency", Latency(s.transfers.writes));
    text += Row("Read latency", Latency(s.transfers.reads));
    text += Row("Direct I/O", s.transfers.unbufferedAlignment
                                  ? std::to_string(s.transfers.unbufferedAlignment) + "-byte granularity"
                                  : "none done");
    text += Row("Stalls", Stalls(s.stalls));
    const char* lines = s.kernelLines == 1 ? " line" : " lines";
    // When lines were left out, both counts are said: "1,000 lines naming the drive, 5 more left
    // out".
    std::string kernel = s.kernelLogRead ? WithCommas(s.kernelLines) + lines + " naming the drive" : "not read";
    if (s.kernelLinesLeftOut) kernel += ", " + WithCommas(s.kernelLinesLeftOut) + " more left out";
    text += Row("Kernel log", kernel);
    // Added with no heading, so its rows read on from the summary's, and the list of bad ranges,
    // which can be long, ends the report.
    if (run.isFill) text += FillSummary(run.fill);
    return text;
}
