/*
 * Words the confirmation for a fill: the drive's facts give the free space, its identity a typical
 * speed, and both together the expected time.
 */
#include "engine/fill_warning.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/size_words.h"
#include "platform/kxservices.h"
#include "res/resource.h"

namespace {

// Reading back takes about two thirds of the writing time on the sticks and
// cards this is made for.
constexpr double kReadTimeOfWriteTime = 0.67;

}  // namespace

double ExpectedWriteSpeed(const KXDRIVEIDENTITY& identity) {
    // atof stops at the unit and gives 0 where no number leads, so such a drive falls through to
    // the bus tests.
    const double usbMegabits = std::atof(identity.usbSpeed);  // "480 Mb/s", "5000 Mb/s"
    if (usbMegabits > 0 && usbMegabits <= 12) return 0.5;
    if (usbMegabits > 0 && usbMegabits <= 480) return 15;
    if (usbMegabits > 480) return 60;
    if (std::strcmp(identity.bus, "mmc") == 0) return 15;
    if (std::strcmp(identity.bus, "nvme") == 0) return 1000;
    return 100;
}

CString FillWarningText(char letter) {
    const char drive[] = {letter, ':', '\0'};
    std::string name = drive;
    KXDRIVEFACTS facts{};
    ULONGLONG free = 0;
    if (KxGetDriveFactsA(drive, &facts)) {
        name += std::string(" (") + facts.mountPoint + ")";
        // Otherwise free stays 0, which selects the "unknown" wordings below.
        if (facts.sizeKnown) free = facts.available;
    }
    KXDRIVEIDENTITY identity{};
    KxGetDriveIdentityA(drive, &identity);
    const double speed = ExpectedWriteSpeed(identity);
    const std::string speedWords = Format("%g MB/s, as such a drive often writes,", speed);
    // Writing plus reading back: 30 GB at 15 MB/s is 2000 s, times 1.67 makes 3340 s.
    const std::string time = free ? DurationWords(free / 1e6 / speed * (1 + kReadTimeOfWriteTime)) : "an unknown time";
    CString format;
    format.LoadString(IDS_CONFIRM_FILL);
    CString text;
    // The arguments must match the resource string's placeholders in order and type.
    text.Format(format, name.c_str(), free ? SizeWords(free).c_str() : "an unknown amount", speedWords.c_str(), time.c_str());
    return text;
}
