// Linked into a test build of the program: installs a fault-injecting file
// backend described by $KELVORY_FAULTS (see fault_backend.h) before main runs,
// and starts the privileged helper named by $KELVORY_HELPER directly instead of
// through pkexec, so that tests can drive the real binary into failures, hangs
// and roots only root may write. When a block fault holds a call, the file
// named by $KELVORY_FAULT_BLOCKED is made, so a test knows the hang has begun.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <memory>

#include "tests/support/fault_backend.h"
#include "platform/helper/helper_client.h"

namespace {

const bool g_installed = [] {
    if (const char* helper = std::getenv("KELVORY_HELPER")) kelvory::platform::SetHelperCommandForTesting(helper);
    const char* description = std::getenv("KELVORY_FAULTS");
    if (!description) return false;
    auto backend = std::make_shared<kelvory::platform::FaultInjectingBackend>(
        kelvory::platform::MakePosixFileBackend(), description);
    if (const char* marker = std::getenv("KELVORY_FAULT_BLOCKED")) {
        backend->OnBlocked([path = std::string(marker)] {
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0) close(fd);
        });
    }
    kelvory::platform::SetFileBackend(backend);
    return true;
}();

}  // namespace
