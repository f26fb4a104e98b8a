// A Win32 code as the program's texts give it: "00000005h".
#pragma once

#include <cstdio>
#include <string>

#include "platform/win32.h"

inline std::string ErrorCodeText(DWORD code) {
    char text[16];
    std::snprintf(text, sizeof text, "%08Xh", static_cast<unsigned>(code));
    return text;
}
