/*
 * Gathers the names under which the kernel may mention one drive and tells whether a log line
 * carries one of them as a separate token. The constructor keeps only the identity's known fields,
 * Named applies a boundary rule suited to each kind of name, and Listed puts the same names into
 * words. A drive with no known field matches no line.
 */
#include "report/drive_names.h"

#include "report/identity_fields.h"

namespace {

BOOL IsWordChar(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

// `word` somewhere in `line` with neither neighbour for which `joins` holds.
template <typename Joins>
BOOL HasToken(const std::string& line, const std::string& word, Joins joins) {
    // A rejected hit does not end the search: in "sdb10 sdb1" the name sdb1 fails at the first
    // word and is found at the second.
    for (size_t at = line.find(word); at != std::string::npos; at = line.find(word, at + 1)) {
        const BOOL startsClean = at == 0 || !joins(line[at - 1]);
        const size_t end = at + word.size();
        const BOOL endsClean = end == line.size() || !joins(line[end]);
        if (startsClean && endsClean) return TRUE;
    }
    return FALSE;
}

}  // namespace

CDriveNames::CDriveNames(const KXDRIVEIDENTITY& identity) {
    // Both are kept because matching is by whole word: sdb alone would not match a line that names
    // sdb1.
    if (IsKnown(identity.partition)) m_devices.emplace_back(identity.partition);
    if (IsKnown(identity.disk)) m_devices.emplace_back(identity.disk);
    if (IsKnown(identity.scsiAddress)) m_scsiAddress = identity.scsiAddress;
    if (IsKnown(identity.usbPort)) m_usbPort = identity.usbPort;
}

BOOL CDriveNames::Named(const std::string& line) const {
    for (const std::string& device : m_devices) {
        if (HasToken(line, device, IsWordChar)) return TRUE;
    }
    // 6:0:0:0 but not 16:0:0:0 or 6:0:0:01
    const auto joinsAddress = [](char c) { return c >= '0' && c <= '9'; };
    if (!m_scsiAddress.empty() && HasToken(line, m_scsiAddress, joinsAddress)) return TRUE;
    // usb 2-1 but not usb 2-10 or usb 2-1.4, the device behind a hub on that port
    const auto joinsPort = [](char c) { return (c >= '0' && c <= '9') || c == '.' || c == '-'; };
    return !m_usbPort.empty() && HasToken(line, "usb " + m_usbPort, joinsPort);
}

std::string CDriveNames::Listed() const {
    std::string listed;
    const auto add = [&](const std::string& name) { listed += (listed.empty() ? "" : ", ") + name; };
    for (const std::string& device : m_devices) add(device);
    if (!m_scsiAddress.empty()) add(m_scsiAddress);
    if (!m_usbPort.empty()) add("usb " + m_usbPort);
    return listed.empty() ? "none known" : listed;
}
