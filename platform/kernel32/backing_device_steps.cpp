/*
 * Passes a transfer's flush or eviction to the file's device; without a device or the matching
 * mode, it succeeds at once and touches nothing.
 */
#include "platform/kernel32/backing_device_steps.h"

#include "platform/kernel32/backing_device.h"
#include "platform/kernel32/file_object.h"

namespace kelvory::platform {

DWORD FlushToDrive(const FileObject& file) {
    if (!file.device() || !file.WriteThrough()) return ERROR_SUCCESS;
    return file.device()->Flush();
}

DWORD EvictDriveCache(const FileObject& file) {
    if (!file.device() || !file.Unbuffered()) return ERROR_SUCCESS;
    return file.device()->Evict();
}

}  // namespace kelvory::platform
