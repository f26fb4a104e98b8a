// The drive table's look-up for a file call, which the path mapping
// (drive_paths.cpp) asks; kept out of drive_table.h, since a caller outside
// the drives keeps a letter only by mapping a path on it.
#pragma once

#include <optional>

#include "platform/drives/drive_table.h"

namespace kelvory::platform {

// As LookUpDrive, but a mount's letter stays in use while the calling thread
// runs, even after the mount has gone.
std::optional<DriveInfo> LookUpDriveForFileCall(char letter, DriveState* state);

}  // namespace kelvory::platform
