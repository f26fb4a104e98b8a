// VirtualAlloc and VirtualFree on anonymous mappings.
#include "platform/kernel32/memory.h"

#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>

#include "platform/kernel32/last_error.h"

namespace kelvory::platform {

namespace {

std::atomic<bool> g_failAllocations{false};
std::mutex g_mappingsMutex;
std::map<void*, size_t> g_mappings;  // munmap needs the size VirtualFree is not given

}  // namespace

void SetVirtualAllocFailureForTesting(bool fail) { g_failAllocations.store(fail); }

}  // namespace kelvory::platform

using namespace kelvory::platform;

LPVOID VirtualAlloc(LPVOID address, size_t size, DWORD allocationType, DWORD protect) {
    // Only a fresh read-write block, reserved and committed in one call, is offered; a requested
    // address or MEM_RESERVE alone is refused.
    if (address || allocationType != (MEM_COMMIT | MEM_RESERVE) || protect != PAGE_READWRITE) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    if (size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (g_failAllocations.load()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Committed memory arrives faulted in, so no first touch is paid later (in a timed pass, say).
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (memory == MAP_FAILED) {
        SetLastErrorFromErrno(errno);
        return nullptr;
    }
    std::lock_guard lock(g_mappingsMutex);
    // The size is kept as requested: for 5000 bytes on 4096-byte pages, munmap later rounds up and
    // releases both pages.
    g_mappings[memory] = size;
    return memory;
}

BOOL VirtualFree(LPVOID address, size_t size, DWORD freeType) {
    if (freeType != MEM_RELEASE || size != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    size_t length = 0;
    {
        std::lock_guard lock(g_mappingsMutex);
        const auto it = g_mappings.find(address);
        // Only the exact start of a live block is a key, so an address inside one is refused and
        // nothing is unmapped.
        if (it == g_mappings.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        length = it->second;
        // The record goes before the munmap: once unmapped, the address can be handed to another
        // thread's VirtualAlloc, and a later erase would drop that new block's record.
        g_mappings.erase(it);
    }
    munmap(address, length);
    return TRUE;
}
