#include "platform/kernel32/own_files.h"

#include <limits.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace kelvory::platform {

namespace {

// The paths again in fixed slots, so the signal handler can read them without
// locks or allocation. A sweep uses one file, a fill one a GiB of free space
// (a 1 TB drive's); slots never used stay untouched zero pages.
struct Slot {
    std::atomic<bool> used{false};
    char path[PATH_MAX] = {};
};

constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

std::array<Slot, 1024> g_slots;
size_t g_oldestSlot = 0;  // under g_mutex
std::mutex g_mutex;  // between threads; the handler only reads the slots
struct OwnFile {
    FileIdentity identity;
    std::shared_ptr<BackingDevice> device;
    std::shared_ptr<HelperSession> helper;
};
std::map<std::string, OwnFile> g_files;  // under g_mutex

// Files being made now, in all threads and in this one; set once a signal ends us.
std::atomic<int> g_making{0};
thread_local int t_making = 0;
std::atomic<bool> g_ending{false};
std::atomic<int> g_interruptForward{-1};  // a pipe that takes Ctrl+C instead, or -1
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "read in a signal handler");

// In the handler: waits, half a second at most (a making may hang on a dead
// drive), until no other thread is making one of our files. A making on the
// handler's own thread cannot finish before the handler does.
constexpr int kMakingWaitSteps = 2000;  // of 250 us: half a second
std::atomic<int> g_makingWaitSteps{kMakingWaitSteps};

void WaitForMakingsElsewhere() {
    constexpr timespec kStep{0, 250'000};
    const int steps = g_makingWaitSteps.load();
    for (int step = 0; (steps < 0 || step < steps) && g_making.load() > t_making; ++step) nanosleep(&kStep, nullptr);
}

Slot* FindSlot(const std::string& path) {
    for (Slot& slot : g_slots) {
        if (slot.used.load(std::memory_order_acquire) && path == slot.path) return &slot;
    }
    return nullptr;
}

// Deletes our files, then ends the process as the signal would have; or hands
// Ctrl+C (and SIGTERM) to the console control thread, which decides.
void DeleteOwnFilesAndEnd(int signalNumber) {
    const int forward = g_interruptForward.load();
    if ((signalNumber == SIGINT || signalNumber == SIGTERM) && forward >= 0) {
        const int saved = errno;
        const char byte = signalNumber == SIGINT ? 'c' : 't';
        [[maybe_unused]] const ssize_t ignored = ::write(forward, &byte, 1);
        errno = saved;
        return;
    }
    g_ending.store(true);
    WaitForMakingsElsewhere();
    for (Slot& slot : g_slots) {
        if (slot.used.load(std::memory_order_acquire)) ::unlink(slot.path);
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signalNumber, &fallback, nullptr);
    raise(signalNumber);
}

void InstallSignalHandler(int signalNumber) {
    struct sigaction action {};
    action.sa_handler = DeleteOwnFilesAndEnd;
    sigfillset(&action.sa_mask);  // one signal at a time; the handler sets the default itself before it ends us
    sigaction(signalNumber, &action, nullptr);
}

void InstallSignalHandlersOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signalNumber : kEndingSignals) {
            struct sigaction current {};
            if (sigaction(signalNumber, nullptr, &current) != 0) continue;
            if (current.sa_handler == SIG_IGN) continue;  // e.g. started under nohup: keep ignoring
            InstallSignalHandler(signalNumber);
        }
    });
}

}  // namespace

void ForwardInterruptsTo(int fd) {
    InstallSignalHandlersOnce();
    g_interruptForward.store(fd);
}

void EndAsSignalWould(int signalNumber) {
    g_interruptForward.store(-1);
    DeleteOwnFilesAndEnd(signalNumber);
    std::_Exit(128 + signalNumber);  // the signal was blocked or ignored after all
}

void RememberOwnFile(const std::string& path, FileIdentity identity, std::shared_ptr<HelperSession> helper) {
    InstallSignalHandlersOnce();
    std::lock_guard lock(g_mutex);
    OwnFile& file = g_files[path];
    file.identity = identity;
    if (helper) file.helper = std::move(helper);
    if (FindSlot(path) || path.size() >= PATH_MAX) return;
    // A free slot, else the one taken longest ago (a file we could not delete long
    // since): the newest file is the one a test is working on.
    Slot* chosen = &g_slots[g_oldestSlot];
    for (Slot& slot : g_slots) {
        if (!slot.used.load(std::memory_order_relaxed)) {
            chosen = &slot;
            break;
        }
    }
    if (chosen == &g_slots[g_oldestSlot]) g_oldestSlot = (g_oldestSlot + 1) % g_slots.size();
    chosen->used.store(false, std::memory_order_release);  // the handler skips it while it changes
    std::memcpy(chosen->path, path.c_str(), path.size() + 1);
    chosen->used.store(true, std::memory_order_release);
}

void HoldBackingDeviceFor(const std::string& path, std::shared_ptr<BackingDevice> device) {
    std::lock_guard lock(g_mutex);
    if (const auto it = g_files.find(path); it != g_files.end()) it->second.device = std::move(device);
}

std::optional<FileIdentity> OwnFileAt(const std::string& path) {
    std::lock_guard lock(g_mutex);
    if (const auto it = g_files.find(path); it != g_files.end()) return it->second.identity;
    return std::nullopt;
}

std::shared_ptr<HelperSession> OwnFileHelper(const std::string& path) {
    std::lock_guard lock(g_mutex);
    const auto it = g_files.find(path);
    return it == g_files.end() ? nullptr : it->second.helper;
}

// Counted before the ending flag is read, as the handler sets the flag before it
// reads the count: either the handler waits for this making, or it is refused.
OwnFileMaking::OwnFileMaking() {
    g_making.fetch_add(1);
    ++t_making;
    allowed_ = !g_ending.load();
}

OwnFileMaking::~OwnFileMaking() {
    --t_making;
    g_making.fetch_sub(1);
}

void WaitForMakingsWithoutLimitForTesting() { g_makingWaitSteps.store(-1); }

void EndOwnFile(const std::string& path, bool deleted) {
    OwnFile ending;  // its device and helper are let go outside the lock
    std::lock_guard lock(g_mutex);
    const auto it = g_files.find(path);
    if (it == g_files.end()) return;
    ending.device = std::move(it->second.device);
    ending.helper = std::move(it->second.helper);
    if (!deleted) return;
    g_files.erase(it);
    if (Slot* slot = FindSlot(path)) slot->used.store(false, std::memory_order_release);
}

}  // namespace kelvory::platform
