#include "platform/kernel32/page_cache_check.h"

#include <algorithm>
#include <cerrno>

#include "platform/kernel32/file_object.h"

namespace kelvory::platform {

namespace {

// Pages of an unbuffered file in the page cache now; 0 where that cannot be told.
long CachedPagesOf(const FileObject& file) {
    const long cached = file.backend().CachedPages(file.fd());
    return cached == -ENOSYS ? 0 : cached;
}

}  // namespace

long CachedPagesBefore(const FileObject& file, bool write) {
    return file.Unbuffered() && !write ? std::max(CachedPagesOf(file), 0L) : 0;
}

int CheckPageCacheAfter(const FileObject& file, long cachedBefore) {
    if (!file.Unbuffered()) return 0;
    const long cached = CachedPagesOf(file);
    if (cached >= 0 && cached <= cachedBefore) return 0;
    return cached > 0 ? -EOPNOTSUPP : static_cast<int>(cached);
}

}  // namespace kelvory::platform
