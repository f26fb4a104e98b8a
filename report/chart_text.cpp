/*
 * Formats numbers and measures, cuts, wraps and escapes text. Escaping and measuring both step
 * through UTF-8 with CharacterLength, so they agree on where a character ends and on what counts
 * as a broken byte. FitText and WrapText rest on TextWidth, which adds up advances from the two
 * tables. They work on raw text, so escape with Xml after fitting: an entity such as &amp; would
 * otherwise be measured as five characters or cut in half.
 */
#include "report/chart_text.h"

#include <charconv>

namespace {

// DejaVu Sans's advances for ' ' to '~', in thousandths of the font size.
constexpr short kBook[95] = {
    318, 401, 460, 838, 636, 950, 780, 275, 390, 390, 500, 838, 318, 361, 318, 337,   //  !"#$%&'()*+,-./
    636, 636, 636, 636, 636, 636, 636, 636, 636, 636, 337, 337, 838, 838, 838, 531,   // 0-9 :;<=>?
    1000, 684, 686, 698, 770, 632, 575, 775, 752, 295, 295, 656, 557, 863, 748, 787,  // @A-O
    603, 787, 695, 635, 611, 732, 684, 989, 685, 611, 685, 390, 337, 390, 838, 500,   // P-Z [\]^_
    500, 613, 635, 550, 635, 615, 352, 635, 634, 278, 278, 579, 278, 974, 634, 612,   // `a-o
    635, 635, 411, 521, 392, 634, 592, 818, 592, 592, 525, 636, 337, 636, 838,        // p-z {|}~
};
// Same order as kBook, since Advance uses one index for both: 'A' is 0x41 - 0x20 = 33, giving 684
// there and 774 here.
constexpr short kBold[95] = {
    348, 456, 521, 838, 696, 1002, 872, 306, 457, 457, 523, 838, 380, 415, 380, 365,
    696, 696, 696, 696, 696, 696, 696, 696, 696, 696, 400, 400, 838, 838, 838, 580,
    1000, 774, 762, 734, 830, 683, 683, 821, 837, 372, 372, 775, 637, 995, 837, 850,
    733, 850, 770, 720, 682, 812, 774, 1103, 771, 724, 725, 457, 365, 457, 838, 500,
    500, 675, 716, 593, 716, 678, 435, 716, 712, 343, 343, 665, 343, 1042, 712, 687,
    716, 716, 493, 595, 478, 712, 652, 924, 645, 652, 582, 712, 365, 712, 838,
};

// The bytes of the character at `text[i]`: 1 for ASCII or a byte that begins
// nothing (shown as one replacement character either way).
size_t CharacterLength(const std::string& text, size_t i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Continuation bytes, 0xC0, 0xC1 and 0xF5 upwards cannot start a character, so they count as
    // one byte and the caller moves on by one.
    const size_t length = byte < 0x80 ? 1 : byte >= 0xF0 && byte < 0xF5 ? 4 : byte >= 0xE0 && byte < 0xF0 ? 3
                                        : byte >= 0xC2 && byte < 0xE0 ? 2 : 1;
    // Keeps the loop below inside the string. A text ending in E2 80 asks for three bytes and has
    // two, so each of them is taken as a broken byte.
    if (i + length > text.size()) return 1;
    for (size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 1;
    }
    return length;
}

// Thousandths of the font size for the character at `text[i]`, `length` bytes.
int Advance(const std::string& text, size_t i, size_t length, bool bold) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return (bold ? kBold : kBook)[0];  // shown as a space
    // 0x7F was taken above, so the highest index is 0x7E - 0x20 = 94, the last of the 95 entries.
    if (byte < 0x80) return (bold ? kBold : kBook)[byte - 0x20];
    const std::string c = text.substr(i, length);
    if (c == "\xE2\x80\x93") return 500;                   // en dash
    if (c == "\xC2\xB5") return bold ? 736 : 636;          // micro sign
    if (c == "\xC2\xB7") return bold ? 380 : 318;          // middle dot
    return 1000;  // anything else: as wide as an em, wider than most
}

}  // namespace

void AppendFixed(std::string& out, double value, int decimals) {
    char text[64];
    const std::to_chars_result written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    // If the number needs more than the 64 characters, as 1e70 does, the range is empty and
    // nothing is added. to_chars ignores the locale, so the decimal point is a '.' everywhere.
    out.append(text, written.ec == std::errc() ? written.ptr : text);
}

std::string Fixed(double value, int decimals) {
    std::string text;
    AppendFixed(text, value, decimals);
    return text;
}

std::string Xml(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '&') out += "&amp;";
        else if (byte == '<') out += "&lt;";
        else if (byte == '>') out += "&gt;";
        else if (byte == '"') out += "&quot;";
        else if (byte < 0x20 || byte == 0x7F) out += ' ';
        else if (byte < 0x80) out += static_cast<char>(byte);
        else {
            const size_t length = CharacterLength(text, i);
            // ASCII was handled above, so a length of 1 here means a broken byte; each becomes one
            // U+FFFD.
            if (length == 1) {
                out += "\xEF\xBF\xBD";
                continue;
            }
            out.append(text, i, length);
            // The loop's own ++i makes the last step.
            i += length - 1;
        }
    }
    return out;
}

double TextWidth(const std::string& text, double fontSize, bool bold) {
    long thousandths = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t length = CharacterLength(text, i);
        thousandths += Advance(text, i, length, bold);
        i += length;
    }
    // Summed as whole thousandths and scaled once: "AB" at size 10 is 684 + 686 = 1370, so 13.7
    // pixels.
    return thousandths * fontSize / 1000.0;
}

std::string FitText(const std::string& text, double width, double fontSize, bool bold) {
    if (TextWidth(text, fontSize, bold) <= width) return text;
    const std::string ellipsis = "...";
    // The ellipsis is paid for first, so what is kept leaves room for it. "WWW" at size 10 is
    // 29.67 wide; in 25 the dots take 9.54, one W makes 19.43 and a second 29.32, so the result is
    // "W...". In a width below the dots' own, the dots alone come back, wider than asked.
    double used = TextWidth(ellipsis, fontSize, bold);
    size_t end = 0;
    while (end < text.size()) {
        const size_t length = CharacterLength(text, end);
        used += Advance(text, end, length, bold) * fontSize / 1000.0;
        if (used > width) break;
        end += length;
    }
    return text.substr(0, end) + ellipsis;
}

std::vector<std::string> WrapText(const std::string& text, double width, double fontSize, bool bold) {
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        // Spaces were skipped, so an empty word means the end of the text. Runs of spaces thus
        // collapse to one, and empty or blank text gives no lines.
        if (end == i) break;
        const std::string word = text.substr(i, end - i);
        i = end;
        const std::string joined = line.empty() ? word : line + " " + word;
        if (TextWidth(joined, fontSize, bold) <= width) {
            line = joined;
            continue;
        }
        if (!line.empty()) lines.push_back(line);
        // The word begins a new line; FitText returns it unchanged unless it is too wide by
        // itself.
        line = FitText(word, width, fontSize, bold);
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}
