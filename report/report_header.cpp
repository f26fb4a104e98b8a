/*
 * Collects a report header through the platform layer, with a fallback for each call that fails,
 * so one failure does not cost the rest. The identity is passed in, not looked up again.
 */
#include "report/report_header.h"

#include "res/version_number.h"

namespace {

std::string Text(DWORD (*get)(LPSTR, DWORD)) {
    char text[256] = "unknown";
    if (!get(text, sizeof text)) return "unknown";
    return text;
}

std::string UserName() {
    char name[256];
    DWORD size = sizeof name;
    return GetUserNameA(name, &size) ? name : "unknown";
}

}  // namespace

KXDRIVEIDENTITY IdentityOfDrive(char letter) {
    const char drive[] = {letter, ':', '\0'};
    KXDRIVEIDENTITY id{};
    // On failure a fresh empty identity goes back, not what the call may have half filled.
    return KxGetDriveIdentityA(drive, &id) ? id : KXDRIVEIDENTITY{};
}

CReportHeader GatherReportHeader(char letter, const KXDRIVEIDENTITY& identity) {
    CReportHeader h;
    h.version = KELVORY_VERSION_TEXT;
    h.started = Text(KxFormatLocalTimeA);
    h.kernel = Text(KxGetKernelReleaseA);
    h.user = UserName();
    h.letter = letter;
    const char drive[] = {letter, ':', '\0'};
    h.factsKnown = KxGetDriveFactsA(drive, &h.facts);
    h.identity = identity;
    return h;
}
