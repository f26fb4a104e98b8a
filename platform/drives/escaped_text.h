// Text that reaches the layer escaped as "\xHH": udev's *_ENC values and
// /dev/disk/by-label names, and /dev/kmsg, which escapes every byte below a
// space, from 0x7F up, and the backslash. Decoded once here.
#pragma once

#include <string>

namespace kelvory::platform {

// Every "\xHH" as the byte it stands for; the rest as it is.
std::string DecodeHexEscapes(const std::string& text);

// Bytes as a line of a report shows them: valid UTF-8 as text, and as "\xHH"
// each control character and each byte that is not part of valid UTF-8.
std::string ShownAsUtf8(const std::string& bytes);

// `text` cut to at most `size` bytes, never inside a UTF-8 character.
std::string CutAtCharacter(const std::string& text, size_t size);

}  // namespace kelvory::platform
