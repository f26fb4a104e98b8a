// A FUSE mount whose daemon never answers, as a stuck FUSE filesystem or a dead
// network server behaves: anything that touches it waits until the mount is
// aborted. Needs root and /dev/fuse (ok() says whether it is there).
#pragma once

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace kelvory::testing {

class DeadFuseMount {
public:
    DeadFuseMount() {
        if (geteuid() != 0) return;
        std::string pattern = "/var/tmp/kelvory-fuse-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        directory_ = pattern;
        fuse_ = open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fuse_ < 0) return;
        const std::string options = "fd=" + std::to_string(fuse_) + ",rootmode=40000,user_id=0,group_id=0";
        mounted_ = mount("kelvory-dead", directory_.c_str(), "fuse.kelvorydead", MS_NOSUID | MS_NODEV,
                         options.c_str()) == 0;
    }
    ~DeadFuseMount() {
        StopWatchdog();
        if (mounted_) umount2(directory_.c_str(), MNT_DETACH);
        Abort();
        if (!directory_.empty()) rmdir(directory_.c_str());
    }
    DeadFuseMount(const DeadFuseMount&) = delete;
    DeadFuseMount& operator=(const DeadFuseMount&) = delete;

    bool ok() const { return mounted_; }
    const std::string& directory() const { return directory_; }

    // Ends every request waiting on the mount, and every one to come, with an error.
    void Abort() {
        const int fuse = fuse_.exchange(-1);
        if (fuse >= 0) close(fuse);
    }

    // Aborts the mount if the test has not stopped the watchdog within `limit`:
    // not a time limit on speed, but what lets a test held by the mount fail
    // (Aborted) instead of hanging.
    void AbortUnlessDoneWithin(std::chrono::seconds limit) {
        watchdog_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            if (!done_.wait_for(lock, limit, [this] { return stopped_; })) {
                aborted_ = true;
                Abort();
            }
        });
    }
    // Stops the watchdog; true when it had to abort the mount.
    bool StopWatchdog() {
        {
            const std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        done_.notify_all();
        if (watchdog_.joinable()) watchdog_.join();
        return aborted_;
    }

private:
    std::string directory_;
    std::atomic<int> fuse_{-1};
    bool mounted_ = false;
    std::thread watchdog_;
    std::mutex mutex_;
    std::condition_variable done_;
    bool stopped_ = false;
    bool aborted_ = false;
};

}  // namespace kelvory::testing
