/*
 * Publishes the file call each thread is in through a fixed array of atomic slots, which any
 * thread can scan without a mutex. A thread claims a slot at its first FileOperationScope and
 * keeps it until it ends; each scope fills the slot on entry and marks it idle on exit. The
 * operation field is the gate: it is stored last with release and loaded first with acquire, so a
 * reader that sees a call sees details no older than that call's.
 */
#include "platform/kernel32/file_operations.h"

#include <algorithm>
#include <array>
#include <atomic>

#include "platform/kxservices.h"
#include "platform/kernel32/tick_count.h"

namespace kelvory::platform {

namespace {

// One slot a thread, taken on its first file call; a few threads make file calls.
struct Slot {
    std::atomic<bool> taken{false};
    std::atomic<int> operation{0};
    std::atomic<DWORD> bytes{0};
    std::atomic<DWORD> lastTransferBytes{0};
    std::atomic<DWORD> serial{0};
    std::atomic<long long> startMicros{0};  // the one clock's
    std::atomic<char> drive{0};
};

std::array<Slot, 16> g_slots;
std::atomic<DWORD> g_serial{0};

// A thread's slot, given back when the thread ends (each test runs a new worker).
class SlotHolder {
public:
    SlotHolder() {
        for (Slot& s : g_slots) {
            // Set anew for each slot, because a failed exchange overwrites it with true.
            bool expected = false;
            if (s.taken.compare_exchange_strong(expected, true)) {
                slot_ = &s;
                return;
            }
        }
    }  // more threads at once than slots: this one is not watched
    // The slot is wiped before it is given up, so the next thread to claim it doesn't inherit a
    // call or a transfer size.
    ~SlotHolder() {
        if (!slot_) return;
        slot_->operation.store(0, std::memory_order_release);
        slot_->lastTransferBytes.store(0, std::memory_order_relaxed);
        slot_->taken.store(false, std::memory_order_release);
    }
    Slot* slot() const { return slot_; }

private:
    Slot* slot_ = nullptr;
};

Slot* ThisThreadsSlot() {
    thread_local SlotHolder holder;
    return holder.slot();
}



}  // namespace

// A slot holds one call, so scopes on a thread must not nest: the inner one would replace the
// outer and leave the thread idle when it ends. A thread without a slot still gets its start time,
// so ElapsedMicroseconds works there too.
FileOperationScope::FileOperationScope(FileOperation operation, DWORD bytes, char drive)
    : startMicros_(NowMicroseconds()) {
    Slot* slot = ThisThreadsSlot();
    if (!slot) return;
    slot->bytes.store(bytes, std::memory_order_relaxed);
    slot->drive.store(drive, std::memory_order_relaxed);
    slot->serial.store(g_serial.fetch_add(1, std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    slot->startMicros.store(startMicros_, std::memory_order_relaxed);
    slot->operation.store(static_cast<int>(operation), std::memory_order_release);
}

FileOperationScope::~FileOperationScope() {
    Slot* slot = ThisThreadsSlot();
    if (!slot) return;
    const auto operation = static_cast<FileOperation>(slot->operation.load(std::memory_order_relaxed));
    // Other calls leave the size alone: after a write of 4096 bytes, a close in progress still
    // reports 4096. This is the size asked for, not what was moved.
    if (operation == FileOperation::Write || operation == FileOperation::Read) {
        slot->lastTransferBytes.store(slot->bytes.load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    slot->operation.store(static_cast<int>(FileOperation::None), std::memory_order_release);
}

uint32_t FileOperationScope::ElapsedMicroseconds() const {
    const long long micros = NowMicroseconds() - startMicros_;
    // Clamped at both ends: a negative span becomes 0, and one beyond about 71 minutes stays at
    // UINT32_MAX instead of wrapping.
    return static_cast<uint32_t>(std::min<long long>(std::max(micros, 0LL), UINT32_MAX));
}

std::optional<FileOperationInProgress> LongestFileOperation(char drive) {
    std::optional<FileOperationInProgress> longest;
    for (Slot& slot : g_slots) {
        const auto operation = static_cast<FileOperation>(slot.operation.load(std::memory_order_acquire));
        if (operation == FileOperation::None) continue;
        FileOperationInProgress seen;
        seen.drive = slot.drive.load(std::memory_order_relaxed);
        if (drive && seen.drive != drive) continue;
        seen.operation = operation;
        seen.bytes = slot.bytes.load(std::memory_order_relaxed);
        seen.lastTransferBytes = slot.lastTransferBytes.load(std::memory_order_relaxed);
        seen.serial = slot.serial.load(std::memory_order_relaxed);
        const long long start = slot.startMicros.load(std::memory_order_relaxed);
        // Whole milliseconds cut to 32 bits, so the tick wraps after about 49.7 days; a start of
        // 5000900 microseconds gives 5000.
        seen.startTick = static_cast<DWORD>(static_cast<unsigned long long>(start) / 1000u);
        // The clock read after the slot: a call that began after a reading taken
        // first would be older than no time, a negative age that is no stall.
        const long long now = NowMicroseconds();
        seen.elapsed = std::chrono::milliseconds(std::max(now - start, 0LL) / 1000);
        if (!longest || seen.elapsed > longest->elapsed) longest = seen;
    }
    return longest;
}

}  // namespace kelvory::platform

static_assert(static_cast<int>(kelvory::platform::FileOperation::OpenToWrite) == KXFC_OPEN_TO_WRITE &&
              static_cast<int>(kelvory::platform::FileOperation::Delete) == KXFC_DELETE);

// On FALSE, for a null pointer or when no call matches, nothing is written to the caller's struct.
BOOL KxGetFileCallInProgress(char drive, KXFILECALL* call) {
    const auto longest = kelvory::platform::LongestFileOperation(drive);
    if (!call || !longest) return FALSE;
    *call = KXFILECALL{static_cast<DWORD>(longest->operation), longest->bytes, longest->lastTransferBytes,
                       longest->serial, static_cast<DWORD>(longest->elapsed.count()), longest->startTick};
    return TRUE;
}
