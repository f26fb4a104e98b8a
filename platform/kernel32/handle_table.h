// Kernel objects behind HANDLE values: one table, typed records.
// A HANDLE is a small number naming a record, never a pointer, so a stale or
// forged handle is refused with ERROR_INVALID_HANDLE instead of being followed.
#pragma once

#include <memory>

#include "platform/win32.h"

namespace kelvory::platform {

class KernelObject {
public:
    enum class Kind { File, Thread, Event, KernelLog, Memory, PowerRequest, LetterHold };

    explicit KernelObject(Kind kind) : kind_(kind) {}
    virtual ~KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    Kind kind() const { return kind_; }

    // Called once when the last handle to the object is closed; returns the
    // errno of a failed release (such as a close(2) that reported EIO), else 0.
    virtual int Release() { return 0; }

private:
    Kind kind_;
};

// Registers an object and returns its new handle.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);

// The object a handle names if it is of the expected kind; otherwise null with
// the last error set to ERROR_INVALID_HANDLE.
std::shared_ptr<KernelObject> LookUpHandle(HANDLE handle, KernelObject::Kind kind);

template <typename T>
std::shared_ptr<T> LookUp(HANDLE handle) {
    return std::static_pointer_cast<T>(LookUpHandle(handle, T::kKind));
}

// Removes a handle from the table; returns the object, or null if it named none.
std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle);

}  // namespace kelvory::platform
