// Icons and cursors: HICON and HCURSOR name long-lived records, as shared icons do on Windows.
#pragma once

#include <QCursor>
#include <QIcon>

#include "platform/win32.h"

namespace kelvory::platform {

QIcon QIconOf(HICON icon);

}  // namespace kelvory::platform
