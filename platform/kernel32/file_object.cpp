// File handles: the object's close, and handles for descriptors the layer
// opens itself (file_handles.h).
#include "platform/kernel32/file_object.h"

#include <optional>

#include "platform/kernel32/backing_device.h"
#include "platform/kernel32/file_operations.h"

namespace kelvory::platform {

int FileObject::Release() {
    // A second call finds -1 and does nothing, so the destructor can follow an explicit release.
    if (fd_ < 0 || role_ == FileRole::StandardStream) return 0;
    std::optional<FileOperationScope> closing;
    // Held in an optional declared outside the if, so the mark lasts until the close has returned.
    if (Watched()) closing.emplace(FileOperation::Close, 0, drive_);
    const int result = backend_->Close(fd_);
    // Cleared even when the close failed: the descriptor is gone either way, and its number may
    // soon belong to another file.
    fd_ = -1;
    return result < 0 ? -result : 0;
}

HANDLE InsertFileHandle(std::shared_ptr<FileBackend> backend, int fd, DWORD access, FileRole role) {
    return InsertHandle(std::make_shared<FileObject>(std::move(backend), fd, access, std::nullopt, false, nullptr, role));
}

std::shared_ptr<FileBackend> BackendOfFile(HANDLE file, int* fd) {
    const std::shared_ptr<FileObject> object = LookUp<FileObject>(file);
    if (!object) return nullptr;
    *fd = object->fd();
    // The returned pointer shares ownership of the whole FileObject, which keeps the backend
    // reference valid while the caller holds it.
    return std::shared_ptr<FileBackend>(object, &object->backend());
}

}  // namespace kelvory::platform
