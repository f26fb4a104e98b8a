// Linked into a test build of the program: installs a fault-injecting file
// backend described by $KELVORY_FAULTS (see fault_backend.h) before main runs,
// and starts the privileged helper named by $KELVORY_HELPER directly instead of
// through pkexec, so that tests can drive the real binary into failures, hangs
// and roots only root may write.
#include <cstdlib>
#include <memory>

#include "tests/support/fault_backend.h"
#include "platform/helper/helper_client.h"

namespace {

const bool g_installed = [] {
    if (const char* helper = std::getenv("KELVORY_HELPER")) kelvory::platform::SetHelperCommandForTesting(helper);
    const char* description = std::getenv("KELVORY_FAULTS");
    if (!description) return false;
    kelvory::platform::SetFileBackend(std::make_shared<kelvory::platform::FaultInjectingBackend>(
        kelvory::platform::MakePosixFileBackend(), description));
    return true;
}();

}  // namespace
