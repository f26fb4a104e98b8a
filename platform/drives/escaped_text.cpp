/*
 * Converts between raw bytes and their "\xHH" form, and keeps UTF-8 characters whole while doing
 * so. ShownAsUtf8 walks the bytes with CharacterLength, which judges whether a whole valid
 * character starts at a position; what fails that test is escaped one byte at a time.
 * CutAtCharacter only looks for continuation bytes, so it does not check that its text is valid.
 */
#include "platform/drives/escaped_text.h"

#include <cstdio>

namespace kelvory::platform {

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the valid UTF-8 character at bytes[at], or 0 if none starts there.
size_t CharacterLength(const std::string& bytes, size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    size_t length = 0;
    unsigned smallest = 0;  // below it, the sequence is an overlong form
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, smallest = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, smallest = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, smallest = 0x10000;
    else return 0;
    if (at + length > bytes.size()) return 0;
    // Keeps the lead byte's payload bits: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
    // E2 82 AC starts as 2 and ends as 0x20AC.
    unsigned code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        const auto c = static_cast<unsigned char>(bytes[at + i]);
        if (!IsContinuation(c)) return 0;
        code = code << 6 | (c & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // E0 80 80 decodes to 0, below 0x800, so it is refused as overlong; ED A0 80 decodes to the
    // surrogate 0xD800 and is refused too.
    return code >= smallest && code <= 0x10FFFF && !surrogate ? length : 0;
}

std::string Escaped(unsigned char c) {
    char text[5];
    std::snprintf(text, sizeof text, "\\x%02x", c);
    return text;
}

}  // namespace

std::string DecodeHexEscapes(const std::string& text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool escape = text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
                            HexValue(text[i + 2]) >= 0 && HexValue(text[i + 3]) >= 0;
        if (!escape) {
            decoded += text[i];
            continue;
        }
        decoded += static_cast<char>(HexValue(text[i + 2]) * 16 + HexValue(text[i + 3]));
        // With the loop's own step this passes the whole escape, so a decoded backslash never
        // begins another one: "\x5cx41" becomes the four characters "\x41", not "A".
        i += 3;
    }
    return decoded;
}

std::string ShownAsUtf8(const std::string& bytes) {
    std::string shown;
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c >= 0x20 && c < 0x7F) {
            shown += bytes[i++];
        } else if (const size_t length = c >= 0x80 ? CharacterLength(bytes, i) : 0; length > 0) {
            shown.append(bytes, i, length);
            i += length;
        } else {
            shown += Escaped(c);
            ++i;
        }
    }
    return shown;
}

std::string CutAtCharacter(const std::string& text, size_t size) {
    if (text.size() <= size) return text;
    // text[end] is the first byte dropped. Cutting 61 C3 A9 at 2 finds A9 there, steps back to C3
    // and keeps only 61.
    size_t end = size;
    while (end > 0 && IsContinuation(static_cast<unsigned char>(text[end]))) --end;
    return text.substr(0, end);
}

}  // namespace kelvory::platform
