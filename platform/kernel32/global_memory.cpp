// GlobalAlloc and its kin: movable blocks named by handles, as the clipboard takes them.
#include <memory>
#include <vector>

#include "platform/kernel32/handle_table.h"

namespace kelvory::platform {

namespace {

class GlobalBlock final : public KernelObject {
public:
    static constexpr Kind kKind = Kind::Memory;
    explicit GlobalBlock(size_t bytes) : KernelObject(kKind), bytes_(bytes) {}
    unsigned char* data() { return bytes_.data(); }

private:
    std::vector<unsigned char> bytes_;
};

}  // namespace

}  // namespace kelvory::platform

using namespace kelvory::platform;

HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
    if ((flags & ~GMEM_MOVEABLE) != 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return InsertHandle(std::make_shared<GlobalBlock>(bytes == 0 ? 1 : bytes));
}

// The block stays where it is while its handle lives, so locking only finds it.
LPVOID GlobalLock(HGLOBAL memory) {
    const std::shared_ptr<GlobalBlock> block = LookUp<GlobalBlock>(memory);
    return block ? block->data() : nullptr;
}

BOOL GlobalUnlock(HGLOBAL memory) {
    if (!LookUp<GlobalBlock>(memory)) return FALSE;
    SetLastError(ERROR_SUCCESS);
    return FALSE;  // as Windows: no lock is left
}

HGLOBAL GlobalFree(HGLOBAL memory) {
    if (!LookUp<GlobalBlock>(memory)) return memory;
    RemoveHandle(memory);
    return nullptr;
}
