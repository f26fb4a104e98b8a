#include "term/drive_listing.h"

#include <string>
#include <vector>

#include "platform/kxservices.h"
#include "term/console.h"

namespace {

const char* Testability(const KXDRIVEFACTS& facts) {
    if (facts.driveType != DRIVE_FIXED && facts.driveType != DRIVE_REMOVABLE) return "not a fixed or removable drive";
    if (!facts.responding) return "not responding";
    if (facts.readOnly) return "read-only";
    if (!facts.writable) return "not writable by you";
    return "testable";
}

std::vector<std::string> Row(char letter, const KXDRIVEFACTS& f) {
    const char* unknown = "?";
    return {std::string{letter, ':'}, f.mountPoint, f.device, f.fileSystem, f.bus[0] ? f.bus : "-",
            f.label[0] ? f.label : "-", f.sizeText[0] ? f.sizeText : unknown,
            f.availableText[0] ? f.availableText : unknown, Testability(f)};
}

}  // namespace

const char* TestabilityOf(char letter) {
    const char drive[] = {letter, ':', '\0'};
    static thread_local KXDRIVEFACTS facts;
    if (!KxGetDriveFactsA(drive, &facts)) return GetLastError() == ERROR_NOT_READY ? "no longer mounted" : "no such drive";
    return Testability(facts);
}

void ListDrivesOnTerminal() {
    std::vector<std::vector<std::string>> rows = {
        {"DRIVE", "MOUNT POINT", "DEVICE", "FILESYSTEM", "BUS", "LABEL", "SIZE", "FREE", "TEST"}};
    static KXDRIVEFACTS facts;
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        const char drive[] = {letter, ':', '\0'};
        if (KxGetDriveFactsA(drive, &facts)) rows.push_back(Row(letter, facts));
    }
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        TheConsole().OutLine(line.c_str());
    }
}
