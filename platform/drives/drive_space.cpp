/*
 * Each mount's space is read on a detached thread, and callers wait a bounded time for the result.
 * The first ask for a mount point puts one Probe in a shared map; the thread fills it in, and
 * every later caller waits on that same Probe until it is forgotten. One mutex guards the map and
 * the reader, and each Probe has its own for the answer, so waiting on one mount never blocks a
 * look at another.
 */
#include "platform/drives/drive_space.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace kelvory::platform {

namespace {

using Clock = std::chrono::steady_clock;

DriveSpace ReadDriveSpace(const std::string& mountPoint) {
    DriveSpace space;
    struct statvfs status {};
    if (::statvfs(mountPoint.c_str(), &status) == 0) {
        space.known = true;
        space.size = static_cast<unsigned long long>(status.f_blocks) * status.f_frsize;
        // Block counts are in f_frsize units, and the cast widens them before the multiplication:
        // 1000 blocks of 4096 give 4096000 bytes. f_bavail leaves out the blocks reserved for
        // root, which f_bfree would count.
        space.available = static_cast<unsigned long long>(status.f_bavail) * status.f_frsize;
        space.readOnly = (status.f_flag & ST_RDONLY) != 0;
    }
    space.writable = ::access(mountPoint.c_str(), W_OK | X_OK) == 0;  // the real user's rights
    return space;
}

// One mount's answer, shared with the thread that asks, which may outlive us all.
std::atomic<DriveSpaceClock> g_clock{nullptr};

Clock::time_point Now() {
    const DriveSpaceClock clock = g_clock.load(std::memory_order_relaxed);
    return clock ? clock() : Clock::now();
}

// How often a waiting caller looks at the clock again.
constexpr auto kClockLook = std::chrono::milliseconds(10);

struct Probe {
    std::mutex mutex;
    std::condition_variable answered;
    std::optional<DriveSpace> space;
    // The limit runs from here for all callers: one that comes 200 ms after the first ask waits at
    // most 100 ms more, and one after 400 ms does not wait.
    Clock::time_point started = Now();
};

// Never destroyed: the mount watch's thread may forget a probe while the process exits.
struct Probes {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<Probe>> byMount;
    DriveSpaceReader reader = ReadDriveSpace;
};

Probes& TheProbes() {
    static auto* probes = new Probes;
    return *probes;
}

std::shared_ptr<Probe> ProbeFor(const std::string& mountPoint) {
    std::lock_guard lock(TheProbes().mutex);
    std::shared_ptr<Probe>& probe = TheProbes().byMount[mountPoint];
    if (probe) return probe;
    probe = std::make_shared<Probe>();
    // The thread owns a share of the Probe, so ForgetDriveSpace or a cleared map cannot free it
    // under the thread. The reader is copied while the map's lock is held, then runs with no lock
    // held.
    std::thread([probe, mountPoint, reader = TheProbes().reader] {
        const DriveSpace space = reader(mountPoint);
        std::lock_guard answerLock(probe->mutex);
        probe->space = space;
        probe->answered.notify_all();
    }).detach();  // a thread held by a dead mount is left to it
    return probe;
}

}  // namespace

void StartDriveSpaceProbe(const std::string& mountPoint) { ProbeFor(mountPoint); }

void ForgetDriveSpace(const std::string& mountPoint) {
    std::lock_guard lock(TheProbes().mutex);
    TheProbes().byMount.erase(mountPoint);
}

std::optional<DriveSpace> WaitForDriveSpace(const std::string& mountPoint) {
    const std::shared_ptr<Probe> probe = ProbeFor(mountPoint);
    std::unique_lock lock(probe->mutex);
    const Clock::time_point deadline = probe->started + kDriveSpaceTimeLimit;
    // The clock may be a test's that stands still or jumps, so it is read again after each short
    // real wait.
    for (Clock::time_point now = Now(); !probe->space && now < deadline; now = Now()) {
        probe->answered.wait_for(lock, std::min<Clock::duration>(deadline - now, kClockLook));
    }
    return probe->space;
}

void SetDriveSpaceClockForTesting(DriveSpaceClock clock) { g_clock.store(clock); }

void SetDriveSpaceReaderForTesting(DriveSpaceReader reader) {
    std::lock_guard lock(TheProbes().mutex);
    TheProbes().reader = reader ? reader : ReadDriveSpace;
    TheProbes().byMount.clear();
}

}  // namespace kelvory::platform
