// The object behind a file handle: a descriptor, the backend its calls go
// through, and what CreateFileA decided about it (its access, whether it is
// unbuffered and at what granularity, write-through, and the block device under
// a daemon's filesystem).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/kernel32/file_backend.h"
#include "platform/kernel32/file_handles.h"
#include "platform/kernel32/handle_table.h"
#include "platform/win32.h"

namespace kelvory::platform {

class BackingDevice;

class FileObject final : public KernelObject {
public:
    static constexpr Kind kKind = Kind::File;

    FileObject(std::shared_ptr<FileBackend> backend, int fd, DWORD access,
               std::optional<DirectIoAlignment> unbuffered, bool writeThrough,
               std::shared_ptr<BackingDevice> device, FileRole role = FileRole::TestFile)
        : KernelObject(kKind), backend_(std::move(backend)), fd_(fd), access_(access), unbuffered_(unbuffered),
          writeThrough_(writeThrough), device_(std::move(device)), role_(role) {}

    ~FileObject() override { Release(); }

    // Closes the descriptor, unless it is a standard stream: 0, or the errno of the close.
    int Release() override;

    FileBackend& backend() const { return *backend_; }
    int fd() const { return fd_; }
    bool CanWrite() const { return (access_ & GENERIC_WRITE) != 0; }
    bool CanRead() const { return (access_ & GENERIC_READ) != 0; }
    bool Unbuffered() const { return unbuffered_.has_value(); }
    // The granularity of its unbuffered transfers, or 0 for a buffered file.
    DWORD Alignment() const { return unbuffered_ ? unbuffered_->offset : 0; }
    bool WriteThrough() const { return writeThrough_; }
    // A file opened by CreateFileA: its calls are watched and its transfers counted.
    bool Watched() const { return role_ == FileRole::TestFile; }
    // The block device a daemon's filesystem reaches the drive through, or null.
    BackingDevice* device() const { return device_.get(); }

    // As on Windows, an unbuffered transfer is whole sectors, from a sector-aligned
    // buffer and file offset; anything else is refused before it reaches the kernel,
    // which would otherwise quietly take it through the page cache on some filesystems.
    bool AllowsTransfer(const void* buffer, DWORD length) const {
        if (!unbuffered_) return true;
        return reinterpret_cast<uintptr_t>(buffer) % unbuffered_->memory == 0 &&
               length % unbuffered_->offset == 0 && position_ % unbuffered_->offset == 0;
    }

    // The drive the file is on (a letter; 0 for none), whose calls it counts in.
    char Drive() const { return drive_; }
    void SetDrive(char drive) { drive_ = drive; }

    void Advance(DWORD bytes) { position_ += bytes; }
    void MoveTo(unsigned long long position) { position_ = position; }

private:
    std::shared_ptr<FileBackend> backend_;
    int fd_;
    DWORD access_;
    std::optional<DirectIoAlignment> unbuffered_;
    bool writeThrough_;
    std::shared_ptr<BackingDevice> device_;
    FileRole role_;
    unsigned long long position_ = 0;
    char drive_ = 0;
};

}  // namespace kelvory::platform
