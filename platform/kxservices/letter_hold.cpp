// KxHoldDriveLetterA: a handle that keeps a drive's letter for its mount until
// it is closed, so a station's drive that waits for its test, or goes while it
// waits, keeps its letter from the next mount.
#include <memory>

#include "platform/drives/drive_table.h"
#include "platform/kernel32/handle_table.h"
#include "platform/kernel32/last_error.h"
#include "platform/kxservices.h"

namespace kelvory::platform {

namespace {

class LetterHold final : public KernelObject {
public:
    static constexpr Kind kKind = Kind::LetterHold;

    LetterHold(char letter, unsigned table) : KernelObject(kKind), letter_(letter), table_(table) {}
    ~LetterHold() override { LetGoOfLetter(table_, letter_); }

private:
    char letter_;
    unsigned table_;
};

}  // namespace

}  // namespace kelvory::platform

HANDLE KxHoldDriveLetterA(LPCSTR drive) {
    using namespace kelvory::platform;
    char letter = 0;
    unsigned table = 0;
    if (!ParseDriveRoot(drive, &letter) || !HoldLetter(letter, &table)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(std::make_shared<LetterHold>(letter, table));
}
