/*
 * Finds stalls by polling the file call under way on one drive, and keeps them in a list whose
 * last entry is the open one while m_open is set. Each Look compares the call's serial with the
 * remembered one and so begins, lengthens or ends a stall, telling the listeners under the same
 * lock. Finish ends an open stall, stops further looks and hands out a copy of the list.
 */
#include "report/stall_watch.h"

#include <algorithm>
#include <cstdio>

#include "engine/size_words.h"
#include "engine/sweep_log.h"
#include "platform/kxservices.h"

namespace {

// A transfer's size names its pass; an open, close or delete belongs to the
// pass of the transfer before it, or, opening to write, to the next one. A
// transfer of no pass's size (a fill's) has none: -1.
int PassOf(const KXFILECALL& call) {
    using sweep_log::PassOfTransfer;
    const auto known = [](int pass) { return pass >= 0 && pass < sweep_log::kPasses ? pass : -1; };
    if (call.call == KXFC_WRITE || call.call == KXFC_READ) return known(PassOfTransfer(call.bytes));
    // No transfer has happened yet, so the call is counted to the first pass.
    if (call.lastTransferBytes == 0) return 0;
    const int before = known(PassOfTransfer(call.lastTransferBytes));
    // After pass 5's transfer, a close stays in pass 5 and an open to write belongs to pass 6. The
    // cap keeps an open after the last pass within range.
    return before < 0 ? -1 : std::min(before + (call.call == KXFC_OPEN_TO_WRITE ? 1 : 0), sweep_log::kPasses - 1);
}

const char* OperationOf(DWORD call) {
    switch (call) {
        case KXFC_OPEN_TO_WRITE:
        case KXFC_OPEN_TO_READ: return "open";
        case KXFC_WRITE: return "write";
        case KXFC_READ: return "read";
        case KXFC_CLOSE: return "close";
        // Any call not listed above is reported as a delete, and Doing falls back the same way, so
        // a new kind of call needs a case in both.
        default: return "delete";
    }
}

std::string Doing(const CStall& stall) {
    if (stall.operation == "write") return "writing " + ByteCount(stall.bytes) + " bytes";
    if (stall.operation == "read") return "reading " + ByteCount(stall.bytes) + " bytes";
    if (stall.operation == "open") return "opening the test file";
    if (stall.operation == "close") return "closing the test file";
    return "deleting the test file";
}

}  // namespace

std::string DescribeStall(const CStall& stall) {
    return stall.pass < 0 ? Doing(stall) : "pass " + std::to_string(stall.pass) + ": " + Doing(stall);
}

CStallWatch::CStallWatch(char drive, DWORD startTick) : m_drive(drive), m_startTick(startTick) {
    InitializeCriticalSection(&m_lock);
}

CStallWatch::~CStallWatch() { DeleteCriticalSection(&m_lock); }

void CStallWatch::Listen(CStallListener* listener) {
    EnterCriticalSection(&m_lock);
    // The watch keeps the bare pointer and never deletes it, so the listener must live until
    // Finish. One added during a stall is not told that it began.
    m_listeners.push_back(listener);
    LeaveCriticalSection(&m_lock);
}

void CStallWatch::TellAll(void (CStallListener::*tell)(const CStall&)) {
    // Needs the lock held and at least one stall in the list.
    for (CStallListener* listener : m_listeners) (listener->*tell)(m_stalls.back());
}

void CStallWatch::Look() {
    EnterCriticalSection(&m_lock);
    if (!m_finished) LookAtTheCall();
    LeaveCriticalSection(&m_lock);
}

void CStallWatch::LookAtTheCall() {
    KXFILECALL call{};
    const BOOL busy = KxGetFileCallInProgress(m_drive, &call);
    // A new serial means the old call returned, even if the next one is stalled too. Closing comes
    // before the push below, so that OnStallEnded is given the old stall.
    if (m_open && (!busy || call.serial != m_serial)) Close();
    if (!busy || call.milliseconds < kStallMs) return;
    if (m_open) {
        m_stalls.back().seconds = call.milliseconds * 0.001;
        TellAll(&CStallListener::OnStallLasts);
        return;
    }
    CStall stall;
    stall.pass = PassOf(call);
    stall.operation = OperationOf(call.call);
    stall.bytes = call.bytes;
    // The signed cast keeps a call that began before the test slightly negative: ticks 1000 and
    // 1500 give -0.5 s, not millions of seconds.
    stall.startSeconds = static_cast<double>(static_cast<LONG>(call.startTick - m_startTick)) * 0.001;
    stall.seconds = call.milliseconds * 0.001;
    m_stalls.push_back(stall);
    m_serial = call.serial;
    m_open = TRUE;
    TellAll(&CStallListener::OnStallBegan);
}

std::string StallTip(const CStall& stall) {
    char tip[256];
    std::snprintf(tip, sizeof tip,
                  "The drive has not answered for %lu s (%s). The test waits for it; there is no time limit.",
                  static_cast<unsigned long>(stall.seconds), DescribeStall(stall).c_str());
    return tip;
}

// The drive answered between the last look and this one: the stall is taken to
// have lasted until now, at most one look longer than it did.
void CStallWatch::Close() {
    if (!m_open) return;
    m_open = FALSE;
    CStall& stall = m_stalls.back();
    const double now = static_cast<double>(GetTickCount() - m_startTick) * 0.001;
    // Only ever lengthens: begun at 12.345 s, last seen at 36.8 s long and closed at 49.210 s, it
    // becomes 36.865 s.
    if (now > stall.startSeconds + stall.seconds) stall.seconds = now - stall.startSeconds;
    TellAll(&CStallListener::OnStallEnded);
}

std::vector<CStall> CStallWatch::Finish() {
    EnterCriticalSection(&m_lock);
    // Must come before the copy, so that a stall still open gets its final length and its
    // listeners hear the end. A second Finish finds nothing open and tells nobody.
    Close();
    m_finished = TRUE;
    std::vector<CStall> stalls = m_stalls;
    LeaveCriticalSection(&m_lock);
    return stalls;
}
