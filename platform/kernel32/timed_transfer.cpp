/*
 * Times one transfer with an optional scope opened at construction; Succeeded or Failed then reads
 * its elapsed time and records it under the file's drive.
 */
#include "platform/kernel32/timed_transfer.h"

#include "platform/kernel32/file_object.h"
#include "platform/kernel32/transfer_statistics.h"

namespace kelvory::platform {

TimedTransfer::TimedTransfer(const FileObject& file, bool write, DWORD bytes)
    : write_(write), alignment_(file.Alignment()), drive_(file.Drive()) {
    // Left empty for an unwatched file, which makes Succeeded and Failed do nothing.
    if (file.Watched()) scope_.emplace(write ? FileOperation::Write : FileOperation::Read, bytes, drive_);
}

void TimedTransfer::Succeeded(DWORD bytes) {
    if (scope_) RecordTransfer(drive_, write_, bytes, scope_->ElapsedMicroseconds(), alignment_);
}

void TimedTransfer::Failed() {
    if (scope_) RecordFailedTransfer(drive_, write_, scope_->ElapsedMicroseconds());
}

}  // namespace kelvory::platform
