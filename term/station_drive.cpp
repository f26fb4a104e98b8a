/*
 * Answers what a drive letter stands for at this moment and whether its drive can be tested, and
 * releases the hold on a letter.
 */
#include "term/station_drive.h"

#include "engine/drive_facts_text.h"

namespace station_detail {

void LetGoOfLetter(CStationDrive* drive) {
    if (drive->letterHold) CloseHandle(drive->letterHold);
    // Cleared so that a second call does nothing: a drive that went before its test is let go in
    // Came and again in NotTested.
    drive->letterHold = nullptr;
}

BOOL WhereIs(char letter, std::string* mountPoint, std::string* device) {
    const char root[] = {letter, ':', '\\', '\0'};
    KXPATHLOCATION location;
    if (!KxGetPathLocationA(root, &location) || !location.mounted) return FALSE;
    *mountPoint = location.path;
    *device = location.device;
    return TRUE;
}

BOOL StillStandsFor(char letter, const std::string& mountPoint, const std::string& device) {
    std::string nowMountPoint, nowDevice;
    return WhereIs(letter, &nowMountPoint, &nowDevice) && nowMountPoint == mountPoint && nowDevice == device;
}

const char* WhyNotTestableNow(char letter) {
    const char name[] = {letter, ':', '\0'};
    KXDRIVEFACTS facts;
    if (!KxGetDriveFactsA(name, &facts)) return nullptr;  // gone again: the next look says so
    // Comes before WhyNotTestable so that a silent drive of a testable type is not turned away.
    if (!facts.responding && KxIsTestableDriveType(facts.driveType)) return nullptr;
    return WhyNotTestable(facts);
}

}  // namespace station_detail
