// A 4096-aligned heap buffer, as unbuffered I/O needs.
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>

namespace kelvory::testing {

struct FreeDeleter {
    // Memory from aligned_alloc must go back through free; unique_ptr would otherwise call delete
    // on it.
    void operator()(void* p) const { std::free(p); }
};

class AlignedBuffer {
public:
    explicit AlignedBuffer(size_t size, unsigned char fill = 0)
        : size_(size), data_(static_cast<unsigned char*>(std::aligned_alloc(4096, size))) {
        // aligned_alloc leaves the contents indeterminate, so each byte is set before a test can
        // look.
        std::memset(data_.get(), fill, size);
    }
    unsigned char* data() const { return data_.get(); }
    size_t size() const { return size_; }

private:
    size_t size_;
    std::unique_ptr<unsigned char, FreeDeleter> data_;
};

}  // namespace kelvory::testing
