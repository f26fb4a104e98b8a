/*
 * Turns repeated samples of the file call in progress into a list of stalls, with a line on the
 * terminal as each one grows. Look has to be called again and again: it opens a record once a call
 * has lasted 2 s, and updates its length while the serial number stays the same. Finish ends the
 * last record and hands back a copy of the list.
 */
#include "term/stall_watch.h"

#include <cstdio>

#include "platform/kelvory_ext.h"
#include "term/console.h"

namespace {

constexpr DWORD kStallMs = 2000;
constexpr DWORD kFirstSectors = 128;
constexpr DWORD kSectorSize = 512;

// The sweep's passes write 128 sectors and one more each pass, so a transfer's
// size names its pass; an open, close or delete belongs to the pass of the
// transfer before it, or, opening to write, to the next one.
int PassOf(const KXFILECALL& call) {
    // 276,480 bytes are 540 sectors, less 128 gives pass 412; 65,536 bytes give pass 0.
    const auto passOfSize = [](DWORD bytes) { return static_cast<int>(bytes / kSectorSize) - static_cast<int>(kFirstSectors); };
    if (call.call == KXFC_WRITE || call.call == KXFC_READ) return passOfSize(call.bytes);
    if (call.lastTransferBytes == 0) return 0;
    // After a transfer of 129 sectors, a close belongs to pass 1 but an open to write to pass 2.
    return passOfSize(call.lastTransferBytes) + (call.call == KXFC_OPEN_TO_WRITE ? 1 : 0);
}

const char* OperationOf(DWORD call) {
    switch (call) {
        case KXFC_OPEN_TO_WRITE:
        case KXFC_OPEN_TO_READ: return "open";
        case KXFC_WRITE: return "write";
        case KXFC_READ: return "read";
        case KXFC_CLOSE: return "close";
        default: return "delete";
    }
}

// 276,480
std::string WithCommas(DWORD value) {
    std::string digits = std::to_string(value);
    // Works from the right, so an inserted comma never shifts the places still to come: 1234567 is
    // cut at 4, then at 1.
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(static_cast<size_t>(i), ",");
    return digits;
}

std::string Doing(const CStall& stall) {
    if (stall.operation == "write") return "writing " + WithCommas(stall.bytes) + " bytes";
    if (stall.operation == "read") return "reading " + WithCommas(stall.bytes) + " bytes";
    if (stall.operation == "open") return "opening the test file";
    if (stall.operation == "close") return "closing the test file";
    return "deleting the test file";
}

// After 2, 10 and 30 s, then each minute.
DWORD NextSay(DWORD saidAtMs) {
    if (saidAtMs < 10000) return 10000;
    if (saidAtMs < 30000) return 30000;
    return (saidAtMs / 60000 + 1) * 60000;
}

}  // namespace

void CStallWatch::Look() {
    KXFILECALL call{};
    const BOOL busy = KxGetFileCallInProgress(&call);
    // A different serial means the stalled call returned between two looks; without this check the
    // new call's time would overwrite the old record's length.
    if (m_open && (!busy || call.serial != m_serial)) Close();
    if (!busy || call.milliseconds < kStallMs) return;
    if (!m_open) {
        CStall stall;
        stall.pass = PassOf(call);
        stall.operation = OperationOf(call.call);
        stall.bytes = call.bytes;
        // Counts back from now to when the call began: 5000 ms into the run, a call 2100 ms old
        // started at 2.9 s.
        stall.startSeconds = ((GetTickCount() - m_runStartTick) - call.milliseconds) * 0.001;
        m_stalls.push_back(stall);
        m_serial = call.serial;
        m_open = TRUE;
        // Starts again at the lowest threshold, so a new stall is said in this same look.
        m_nextSayMs = kStallMs;
    }
    m_stalls.back().seconds = call.milliseconds * 0.001;
    if (call.milliseconds < m_nextSayMs) return;
    char line[160];
    std::snprintf(line, sizeof line, "no answer from the drive for %lu s (pass %d: %s)",
                  static_cast<unsigned long>(call.milliseconds / 1000), m_stalls.back().pass,
                  Doing(m_stalls.back()).c_str());
    TheConsole().ErrLine(line);
    m_nextSayMs = NextSay(call.milliseconds);
}

void CStallWatch::Close() { m_open = FALSE; }

std::vector<CStall> CStallWatch::Finish() {
    Close();
    return m_stalls;
}
