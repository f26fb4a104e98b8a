#include "platform/user32/resources.h"

#include <algorithm>
#include <cstring>

namespace kelvory::platform {

const DialogTemplate* FindDialogTemplate(int id) {
    for (const DialogTemplate& t : ApplicationResources().dialogs) {
        if (t.id == id) return &t;
    }
    return nullptr;
}

const char* FindString(UINT id) {
    for (const StringResource& s : ApplicationResources().strings) {
        if (s.id == id) return s.text;
    }
    return nullptr;
}

const IconResource* FindIcon(int id) {
    for (const IconResource& icon : ApplicationResources().icons) {
        if (icon.id == id) return &icon;
    }
    return nullptr;
}

}  // namespace kelvory::platform

// Copies string `id` into the buffer, cut to fit as Windows does; returns the
// characters copied, 0 when there is no such string.
int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int bufferMax) {
    const char* text = kelvory::platform::FindString(id);
    if (!text) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        if (buffer && bufferMax > 0) buffer[0] = '\0';
        return 0;
    }
    if (!buffer || bufferMax <= 0) return 0;
    const size_t copied = std::min(std::strlen(text), static_cast<size_t>(bufferMax - 1));
    std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
    return static_cast<int>(copied);
}
