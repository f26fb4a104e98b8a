// Linked into a test build of the program: installs a fault-injecting file
// backend described by $KELVORY_FAULTS (see fault_backend.h) before main runs,
// so that tests can drive the real binary into failures and hangs.
#include <cstdlib>
#include <memory>

#include "platform/kernel32/fault_backend.h"

namespace {

const bool g_installed = [] {
    const char* description = std::getenv("KELVORY_FAULTS");
    if (!description) return false;
    kelvory::platform::SetFileBackend(std::make_shared<kelvory::platform::FaultInjectingBackend>(
        kelvory::platform::MakePosixFileBackend(), description));
    return true;
}();

}  // namespace
