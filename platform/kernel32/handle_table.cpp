/*
 * Maps handle numbers to shared kernel objects in one process-wide table, with a mutex held around
 * every insert, lookup and removal. Lookups hand out shared ownership, so an object in use by one
 * thread outlives the closing of its handle by another.
 */
#include "platform/kernel32/handle_table.h"

#include <mutex>
#include <unordered_map>

#include "platform/kernel32/last_error.h"

namespace kelvory::platform {

namespace {

struct HandleTable {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    uintptr_t nextId = 1;
};

HandleTable& Table() {
    static HandleTable table;
    return table;
}

// Handle values are multiples of 4, as on Windows, and never 0 or -1.
uintptr_t KeyOf(HANDLE handle) { return reinterpret_cast<uintptr_t>(handle); }

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    // Ids 1, 2, 3 give handles 4, 8, 12; a closed handle's number is not put back for reuse.
    const uintptr_t key = (table.nextId++) << 2;
    table.objects.emplace(key, std::move(object));
    return reinterpret_cast<HANDLE>(key);
}

std::shared_ptr<KernelObject> LookUpHandle(HANDLE handle, KernelObject::Kind kind) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto it = table.objects.find(KeyOf(handle));
    // The kind must match because LookUp casts the result statically, with no check of its own.
    if (it == table.objects.end() || it->second->kind() != kind) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return it->second;
}

std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle) {
    HandleTable& table = Table();
    std::lock_guard lock(table.mutex);
    const auto it = table.objects.find(KeyOf(handle));
    if (it == table.objects.end()) return nullptr;
    std::shared_ptr<KernelObject> object = std::move(it->second);
    table.objects.erase(it);
    return object;
}

}  // namespace kelvory::platform

BOOL CloseHandle(HANDLE handle) {
    using namespace kelvory::platform;
    // Removal comes first, so of two closes of one handle just one reaches Release, which runs
    // outside the table's lock. If Release fails, the handle is gone all the same.
    const std::shared_ptr<KernelObject> object = RemoveHandle(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (const int error = object->Release(); error != 0) {
        SetLastErrorFromErrno(error);
        return FALSE;
    }
    return TRUE;
}
