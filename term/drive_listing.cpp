/*
 * Prints the lettered drives as a table and says for a single letter whether that drive can be
 * tested. Both paths ask the platform for the drive's facts and turn them into words through the
 * same helper, so the table and a test give the same reason. The table is collected whole before
 * printing, because the column widths depend on every row.
 */
#include "term/drive_listing.h"

#include <string>
#include <vector>

#include "engine/drive_facts_text.h"
#include "platform/kxservices.h"
#include "term/console.h"

namespace {

const char* Testability(const KXDRIVEFACTS& facts) {
    const char* why = WhyNotTestable(facts);
    return why ? why : "testable";
}

std::string SizeOrUnknown(const KXDRIVEFACTS& facts, unsigned long long bytes) {
    return facts.responding && facts.sizeKnown ? DriveSizeText(bytes) : "?";
}

// The cells must stay in the order of the header row in ListDrivesOnTerminal; an empty bus or
// label becomes "-" so that its column is never blank.
std::vector<std::string> Row(char letter, const KXDRIVEFACTS& f) {
    return {std::string{letter, ':'}, f.mountPoint, f.device, f.fileSystem, f.bus[0] ? f.bus : "-",
            f.label[0] ? f.label : "-", SizeOrUnknown(f, f.size), SizeOrUnknown(f, f.available), Testability(f)};
}

}  // namespace

const char* TestabilityOf(char letter) {
    const char drive[] = {letter, ':', '\0'};
    // Kept for each thread and not on the stack, so the facts outlast the return and threads do
    // not overwrite one another's.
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
            // Two blanks part the columns: "C:" under "DRIVE" gets 5 - 2 + 2 = 5. The last cell
            // gets none, so no line ends in padding.
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        TheConsole().OutLine(line.c_str());
    }
}
