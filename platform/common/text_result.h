// How a call that writes text into the caller's buffer answers: the characters
// stored (without the NUL) and ERROR_SUCCESS, or 0 with ERROR_INSUFFICIENT_BUFFER.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32.h"

namespace kelvory::platform {

inline DWORD StoreText(const std::string& text, LPSTR buffer, DWORD size) {
    if (!buffer || size <= text.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(text.size());
}

// Copies `text` into a fixed field of a structure a call fills, cut to fit.
template <size_t N>
void SetTextField(char (&field)[N], const std::string& text) {
    std::snprintf(field, N, "%s", text.c_str());
}

}  // namespace kelvory::platform
