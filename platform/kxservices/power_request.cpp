// Power requests: while one is set, logind is asked not to let the machine sleep
// or go idle (a suspend resets USB drives mid-write). The request is made off the
// caller's thread, so a slow or missing bus never holds the window; no bus or no
// logind means no inhibitor, silently.
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/kxservices.h"
#include "platform/kernel32/handle_table.h"

namespace kelvory::platform {

namespace {

constexpr uint64_t kBusTimeoutMicros = 25'000'000;

// The inhibitor's descriptor: logind keeps the inhibitor while it is open.
struct Inhibitor {
    std::mutex mutex;
    int fd = -1;
    bool wanted = false;  // set and not cleared since
    unsigned generation = 0;

    void Adopt(int newFd, unsigned forGeneration) {
        const std::lock_guard lock(mutex);
        if (wanted && generation == forGeneration && fd < 0) {
            fd = newFd;
        } else if (newFd >= 0) {
            close(newFd);  // cleared meanwhile
        }
    }
    void Release() {
        const std::lock_guard lock(mutex);
        wanted = false;
        ++generation;
        if (fd >= 0) close(fd);
        fd = -1;
    }
};

// logind's Inhibit("sleep:idle", "Kelvory", why, "block"): a descriptor, or -1.
int AskLogind(const std::string& why) {
    sd_bus* bus = nullptr;
    if (sd_bus_open_system(&bus) < 0) return -1;
    sd_bus_set_method_call_timeout(bus, kBusTimeoutMicros);
    sd_bus_message* reply = nullptr;
    sd_bus_error error = SD_BUS_ERROR_NULL;
    int fd = -1;
    if (sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
                           "Inhibit", &error, &reply, "ssss", "sleep:idle", "Kelvory", why.c_str(), "block") >= 0) {
        int received = -1;
        if (sd_bus_message_read(reply, "h", &received) >= 0 && received >= 0) fd = fcntl(received, F_DUPFD_CLOEXEC, 3);
    }
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return fd;
}

class PowerRequest final : public KernelObject {
public:
    static constexpr Kind kKind = Kind::PowerRequest;
    explicit PowerRequest(std::string why) : KernelObject(kKind), why_(std::move(why)) {}
    ~PowerRequest() override { inhibitor_->Release(); }

    void Set() {
        unsigned generation = 0;
        {
            const std::lock_guard lock(inhibitor_->mutex);
            if (inhibitor_->wanted) return;
            inhibitor_->wanted = true;
            generation = inhibitor_->generation;
        }
        std::thread([inhibitor = inhibitor_, why = why_, generation] {
            inhibitor->Adopt(AskLogind(why), generation);
        }).detach();
    }
    void Clear() { inhibitor_->Release(); }

private:
    std::string why_;
    std::shared_ptr<Inhibitor> inhibitor_ = std::make_shared<Inhibitor>();
};

}  // namespace

}  // namespace kelvory::platform

using namespace kelvory::platform;

HANDLE KxCreatePowerRequestA(LPCSTR why) {
    return InsertHandle(std::make_shared<PowerRequest>(why ? why : "Kelvory is testing a drive"));
}

BOOL PowerSetRequest(HANDLE request, POWER_REQUEST_TYPE type) {
    if (type != PowerRequestSystemRequired) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const std::shared_ptr<PowerRequest> object = LookUp<PowerRequest>(request);
    if (!object) return FALSE;
    object->Set();
    return TRUE;
}

BOOL PowerClearRequest(HANDLE request, POWER_REQUEST_TYPE type) {
    if (type != PowerRequestSystemRequired) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    const std::shared_ptr<PowerRequest> object = LookUp<PowerRequest>(request);
    if (!object) return FALSE;
    object->Clear();
    return TRUE;
}
