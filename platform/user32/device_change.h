// WM_DEVICECHANGE: windows hear of drives that come and go, as Windows tells
// them, from a watch on the mount table (kxservices/mount_watch.h).
#pragma once

namespace kelvory::platform {

// Starts telling windows of changes; the first top-level window, or the first
// registration, starts it. Later calls do nothing.
void StartDeviceChangeNotices();

}  // namespace kelvory::platform
