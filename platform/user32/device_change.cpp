// Each change of the mount table is compared with the drives as they were:
// letters that came are sent DBT_DEVICEARRIVAL, letters that went
// DBT_DEVICEREMOVECOMPLETE, a drive changed in place (read-only now, other
// options) DBT_DEVNODES_CHANGED; to every top-level window, as Windows sends
// them, from the UI thread, which the watch never waits for (it may be ending
// the program). Registered message-only windows are posted DBT_DEVNODES_CHANGED.
#include "platform/user32/device_change.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/drives/drive_table.h"
#include "platform/drives/mount_watch.h"
#include "platform/user32/messages.h"
#include "platform/user32/window.h"

namespace kelvory::platform {

namespace {

// What a drive line says of a drive: a change in any of it is a change.
using DriveSeen = std::tuple<UINT, std::string, std::string, std::string, bool, std::string>;
using DrivesSeen = std::map<char, DriveSeen>;

DrivesSeen SeeDrives() {
    DrivesSeen seen;
    for (const DriveInfo& d : ListDrives()) {
        seen[d.letter] = DriveSeen{d.driveType, d.mountPoint, d.fsType, d.label, d.readOnly, d.options};
    }
    return seen;
}

struct Registered {
    std::mutex mutex;
    std::vector<HWND> windows;
};

// Never destroyed: the mount watch's thread may read it while the process exits.
Registered& Registrations() {
    static auto* registered = new Registered;
    return *registered;
}

DWORD Mask(char letter) { return DWORD{1} << (letter - 'A'); }

void SendVolumeChange(WPARAM event, DWORD unitMask) {
    DEV_BROADCAST_VOLUME volume{sizeof volume, DBT_DEVTYP_VOLUME, 0, unitMask, 0};
    for (HWND window : TopLevelWindows()) {
        SendMessageA(window, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(&volume));
    }
}

void Tell(const DrivesSeen& before, const DrivesSeen& after) {
    DWORD arrived = 0, removed = 0;
    bool changed = false;
    for (const auto& [letter, seen] : after) {
        const auto was = before.find(letter);
        if (was == before.end()) arrived |= Mask(letter);
        else if (was->second != seen) changed = true;
    }
    for (const auto& [letter, seen] : before) {
        if (!after.count(letter)) removed |= Mask(letter);
    }
    if (!arrived && !removed && !changed) return;
    RunSoonOnUiThread([arrived, removed, changed] {
        if (removed) SendVolumeChange(DBT_DEVICEREMOVECOMPLETE, removed);
        if (arrived) SendVolumeChange(DBT_DEVICEARRIVAL, arrived);
        if (changed && !arrived && !removed) {
            for (HWND window : TopLevelWindows()) SendMessageA(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
        }
    });
    std::lock_guard lock(Registrations().mutex);
    for (HWND window : Registrations().windows) PostMessageA(window, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
}

}  // namespace

void StartDeviceChangeNotices() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto seen = std::make_shared<DrivesSeen>(SeeDrives());
        WatchMountTable([seen] {
            DrivesSeen now = SeeDrives();
            Tell(*seen, now);
            *seen = std::move(now);
        });
    });
}

}  // namespace kelvory::platform

using namespace kelvory::platform;

HDEVNOTIFY RegisterDeviceNotificationA(HANDLE recipient, LPVOID filter, DWORD flags) {
    const auto* header = static_cast<const DEV_BROADCAST_HDR*>(filter);
    auto window = static_cast<HWND>(recipient);
    if (flags != DEVICE_NOTIFY_WINDOW_HANDLE || !header || header->dbch_devicetype != DBT_DEVTYP_VOLUME ||
        !IsWindow(window)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    {
        std::lock_guard lock(Registrations().mutex);
        Registrations().windows.push_back(window);
    }
    StartDeviceChangeNotices();
    return window;
}

BOOL UnregisterDeviceNotification(HDEVNOTIFY notification) {
    std::lock_guard lock(Registrations().mutex);
    auto& windows = Registrations().windows;
    const auto found = std::find(windows.begin(), windows.end(), static_cast<HWND>(notification));
    if (found == windows.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    windows.erase(found);
    return TRUE;
}
