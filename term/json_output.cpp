/*
 * Turns finished runs and the drive they tested into JSON text by joining strings, with no JSON
 * library. JsonDocument lays out all runs of a command over several lines, while JsonStationLine
 * folds a single run onto one line. Both build on the same Drive and Run, so a key changed there
 * changes in both outputs. Run hands fills to FillRun, and the smaller helpers return complete
 * JSON values that are pasted in as they are. Variable text goes through JsonQuoted, which also
 * keeps raw line breaks out of strings; OneLine depends on that.
 */
#include "term/json_output.h"

#include <cstdio>

#include "report/identity_fields.h"

std::string JsonQuoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative without this cast,
        // count as a control character below and be escaped instead of copied.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;  // UTF-8 passes as it is
        }
    }
    return out + "\"";
}

namespace {

std::string Quoted(const std::string& text) { return JsonQuoted(text); }

// Rounds to the decimals of the format: 1.23456 gives 1.235 by default. Speeds are written with
// "%.1f" instead.
std::string Number(double value, const char* format = "%.3f") {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Unsigned(unsigned long long value) { return std::to_string(value); }

std::string Failure(const CRunResult& run) {
    // An empty operation marks a run with no failure to tell, and the whole value is then null
    // instead of an object.
    if (run.operation.empty()) return "null";
    // A negative pass or offset and an empty code are written as null, so that a script cannot
    // take them for real values; 0 stays a number for both.
    return "{\"pass\": " + (run.failingPass >= 0 ? std::to_string(run.failingPass) : std::string("null")) +
           ", \"operation\": " + Quoted(run.operation) +
           ", \"code\": " + (run.code.empty() ? std::string("null") : Quoted(run.code)) +
           ", \"offset\": " + (run.offset >= 0 ? std::to_string(run.offset) : std::string("null")) +
           ", \"text\": " + Quoted(run.failureText) + "}";
}

std::string Stalls(const std::vector<CStall>& stalls) {
    std::string json = "[";
    for (size_t i = 0; i < stalls.size(); ++i) {
        const CStall& s = stalls[i];
        // The separator is made a std::string first because two plain literals cannot be joined
        // with +. An empty list never enters the loop and gives [].
        json += std::string(i ? ", " : "") + "{\"pass\": " + (s.pass >= 0 ? std::to_string(s.pass) : std::string("null")) +
                ", \"operation\": " + Quoted(s.operation) + ", \"bytes\": " + std::to_string(s.bytes) +
                ", \"start_seconds\": " + Number(s.startSeconds) + ", \"seconds\": " + Number(s.seconds) + "}";
    }
    return json + "]";
}

std::string Milliseconds(const std::vector<double>& times) {
    std::string json = "[";
    for (size_t i = 0; i < times.size(); ++i) json += (i ? ", " : "") + Number(times[i]);
    return json + "]";
}

std::string BadRanges(const CFillOutcome& fill) {
    std::string json = "[";
    for (size_t i = 0; i < fill.badRanges.size(); ++i) {
        const CBadRange& range = fill.badRanges[i];
        json += std::string(i ? ", " : "") + "{\"offset\": " + Unsigned(range.offset) + ", \"bytes\": " +
                Unsigned(range.bytes) + ", \"kind\": " + Quoted(FateWord(range.kind)) + "}";
    }
    return json + "]";
}

std::string Texts(const std::vector<std::string>& texts) {
    std::string json = "[";
    for (size_t i = 0; i < texts.size(); ++i) json += (i ? ", " : "") + Quoted(texts[i]);
    return json + "]";
}

// Megabytes here are decimal: 500,000,000 bytes in 4 s give 125. A phase that took no time gives 0
// instead of a division by zero.
double Speed(unsigned long long bytes, double seconds) { return seconds > 0 ? bytes / seconds / 1e6 : 0; }

// A fill and verify: what it filled, what came back, and each bad range.
std::string FillRun(const CRunResult& run, size_t number) {
    // Only a fill's run carries the "test" key; a sweep's has none, so scripts can tell the two by
    // it. Written and read bytes are each divided by their own phase's seconds, not by the elapsed
    // time. The line break before bad_ranges is layout, which OneLine can fold.
    const CFillOutcome& fill = run.fill;
    return "    {\"run\": " + std::to_string(number) + ", \"test\": \"fill\", \"verdict\": " +
           Quoted(WordsOfVerdict(run.verdict).json) + ", \"elapsed_seconds\": " + Number(run.elapsedSeconds) +
           ", \"stopped\": " + (fill.stopped ? "true" : "false") +
           ", \"announced_bytes\": " + Unsigned(fill.announcedBytes) + ", \"free_bytes\": " + Unsigned(fill.freeBytes) +
           ", \"bytes_written\": " + Unsigned(fill.bytesWritten) + ", \"bytes_read\": " + Unsigned(fill.bytesRead) +
           ", \"verified_bytes\": " + Unsigned(fill.verifiedBytes) + ", \"bad_bytes\": " + Unsigned(fill.badBytes) +
           ", \"usable_bytes\": " + Unsigned(fill.usableBytes) +
           ", \"write_mb_per_second\": " + Number(Speed(fill.bytesWritten, fill.writeSeconds), "%.1f") +
           ", \"read_mb_per_second\": " + Number(Speed(fill.bytesRead, fill.readSeconds), "%.1f") +
           ", \"failure\": " + Failure(run) + ", \"stalls\": " + Stalls(run.stalls) +
           ", \"files_left\": " + Texts(fill.filesLeft) +
           ", \"report\": " + (run.report.empty() ? std::string("null") : Quoted(run.report)) +
           ",\n     \"bad_ranges\": " + BadRanges(fill) +
           ", \"bad_ranges_left_out\": " + Unsigned(fill.badRangesLeftOut) + "}";
}

std::string Run(const CRunResult& run, size_t number) {
    // A fill has its own set of keys, so it branches off before any of the sweep's figures are
    // read.
    if (run.isFill) return FillRun(run, number);
    const double seconds = run.elapsedSeconds;
    // Writing and reading count together over the whole elapsed time: 1 GB written and 1 GB read
    // in 20 s give 100.0.
    const double throughput = seconds > 0 ? (run.bytesWritten + run.bytesRead) / seconds / 1e6 : 0;
    return "    {\"run\": " + std::to_string(number) + ", \"verdict\": " + Quoted(WordsOfVerdict(run.verdict).json) +
           ", \"elapsed_seconds\": " + Number(seconds) + ", \"passes_completed\": " + std::to_string(run.passesCompleted) +
           ", \"bytes_written\": " + Unsigned(run.bytesWritten) + ", \"bytes_read\": " + Unsigned(run.bytesRead) +
           ", \"throughput_mb_per_second\": " + Number(throughput, "%.1f") + ", \"failure\": " + Failure(run) +
           ", \"stalls\": " + Stalls(run.stalls) +
           ", \"report\": " + (run.report.empty() ? std::string("null") : Quoted(run.report)) +
           ",\n     \"write_ms\": " + Milliseconds(run.writeMilliseconds) +
           ",\n     \"read_ms\": " + Milliseconds(run.readMilliseconds) + "}";
}

std::string Drive(const CJsonDrive& drive) {
    // The braces around the letter and the colon make a string of these two characters, such as
    // "E:"; parentheses would ask for a count and a character.
    std::string json = "{\"letter\": " +
                       Quoted(std::string{drive.letter, ':'}) + ", \"mount_point\": " + Quoted(drive.mountPoint) +
                       ", \"device\": " + Quoted(drive.device) + ", \"filesystem\": " + Quoted(drive.fileSystem) +
                       ", \"bus\": " + Quoted(drive.bus) + ", \"label\": " + Quoted(drive.label) +
                       ", \"size_bytes\": " + Unsigned(drive.size) + ", \"free_bytes\": " + Unsigned(drive.available) +
                       ",\n    \"identity\": {";
    // Stays empty until a field has been written, so that skipped fields leave no stray comma
    // behind.
    const char* separator = "";
    for (const CIdentityField& field : kIdentityFields) {
        // A drive with unknown identity still gets the "identity" key, with an empty object, so
        // readers can count on the key. Table entries without a key are left out.
        if (!drive.identityKnown || !field.key) continue;
        json += separator + Quoted(field.key) + ": " + Quoted(IdentityText(drive.identity, field));
        separator = ", ";
    }
    return json + "}}";
}

// Folds the document's layout onto one line; no string holds a raw newline.
std::string OneLine(const std::string& json) {
    std::string line;
    for (size_t i = 0; i < json.size(); ++i) {
        // A line break and the spaces right after it become one space, so the break and
        // indentation before "write_ms" shrink to a single space after the comma. Spaces
        // elsewhere, including those inside strings, are copied.
        if (json[i] != '\n') {
            line += json[i];
            continue;
        }
        while (i + 1 < json.size() && json[i + 1] == ' ') ++i;
        line += ' ';
    }
    return line;
}

}  // namespace

// Runs are numbered from 1 in the order of the vector, and the last one gets no comma. The version
// must not be null, since a std::string is made from it.
std::string JsonDocument(LPCSTR version, const CJsonDrive& drive, const std::vector<CRunResult>& runs, int exitStatus) {
    std::string json = "{\n  \"version\": " + Quoted(version) + ",\n  \"drive\": " + Drive(drive) + ",\n  \"runs\": [\n";
    for (size_t i = 0; i < runs.size(); ++i) json += Run(runs[i], i + 1) + (i + 1 < runs.size() ? ",\n" : "\n");
    return json + "  ],\n  \"exit_status\": " + std::to_string(exitStatus) + "\n}\n";
}

std::string JsonStationLine(LPCSTR version, const CJsonDrive& drive, const CRunResult& run) {
    // Run starts with four spaces of indentation, which OneLine would keep because no line break
    // precedes them; cutting at the first brace drops them. The run's number is 1 here, and the
    // result has no line break at its end.
    const std::string runJson = Run(run, 1);
    return OneLine("{\"version\": " + Quoted(version) + ", \"drive\": " + Drive(drive) +
                   ", \"run\": " + runJson.substr(runJson.find('{')) + "}");
}
