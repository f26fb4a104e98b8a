#include "platform/kxservices/udev_identity.h"

#include <systemd/sd-device.h>

#include <cctype>
#include <cstdlib>
#include <iterator>
#include <mutex>

#include "platform/common/text_result.h"
#include "platform/drives/escaped_text.h"

namespace kelvory::platform {

namespace {

// udev's *_ENC values keep the drive's own text with "\x20"-style escapes.
std::string Decoded(const char* encoded) {
    const std::string text = DecodeHexEscapes(encoded);
    const size_t first = text.find_first_not_of(' ');
    const size_t last = text.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

class UdevDevice {
public:
    explicit UdevDevice(dev_t device) {
        if (sd_device_new_from_devnum(&device_, 'b', device) < 0) device_ = nullptr;
    }
    // The block device sysfs names `name` (sdb).
    explicit UdevDevice(const char* name) {
        if (sd_device_new_from_subsystem_sysname(&device_, "block", name) < 0) device_ = nullptr;
    }
    ~UdevDevice() { sd_device_unref(device_); }
    UdevDevice(const UdevDevice&) = delete;
    UdevDevice& operator=(const UdevDevice&) = delete;

    // The property's value, or "" when udev has none.
    std::string Property(const char* key) const {
        const char* value = nullptr;
        if (!device_ || sd_device_get_property_value(device_, key, &value) < 0 || !value) return {};
        return value;
    }

    // The drive's own text that udev keeps escaped under `encodedKey`, else
    // the plain `plainKey`'s.
    std::string Text(const char* encodedKey, const char* plainKey) const {
        const std::string value = Property(encodedKey);
        return value.empty() ? Property(plainKey) : Decoded(value.c_str());
    }

private:
    sd_device* device_ = nullptr;
};

template <size_t N>
void TakeIfSaid(char (&field)[N], const std::string& value) {
    if (!value.empty()) SetTextField(field, value);
}

// The names of a disk beneath the drive, as udev has them.
void TakeUdevNames(KXDRIVEIDENTITY::KXDISKBENEATH* disk) {
    const UdevDevice udev(disk->disk);
    TakeIfSaid(disk->vendor, udev.Text("ID_VENDOR_ENC", "ID_VENDOR"));
    TakeIfSaid(disk->model, udev.Text("ID_MODEL_ENC", "ID_MODEL"));
    TakeIfSaid(disk->serial, udev.Property("ID_SERIAL_SHORT"));
}

}  // namespace

void TakeUdevIdentity(dev_t device, DriveIdentity* id) {
    // sd-device's objects share state of libsystemd's that is not safe across
    // threads, and drives tested side by side are described at once: one at a time.
    static std::mutex udevMutex;
    const std::lock_guard lock(udevMutex);
    const UdevDevice udev(device);
    TakeIfSaid(id->vendor, udev.Text("ID_VENDOR_ENC", "ID_VENDOR"));
    TakeIfSaid(id->model, udev.Text("ID_MODEL_ENC", "ID_MODEL"));
    TakeIfSaid(id->serial, udev.Property("ID_SERIAL_SHORT"));
    TakeIfSaid(id->revision, udev.Property("ID_REVISION"));
    TakeIfSaid(id->usbDriver, udev.Property("ID_USB_DRIVER"));
    const std::string vendorId = udev.Property("ID_VENDOR_ID");
    const std::string modelId = udev.Property("ID_MODEL_ID");
    if (udev.Property("ID_BUS") == "usb" && !vendorId.empty() && !modelId.empty()) SetTextField(id->usbId, vendorId + ":" + modelId);
    for (DWORD i = 0; i < id->diskCount && i < std::size(id->disks); ++i) TakeUdevNames(&id->disks[i]);
}

}  // namespace kelvory::platform
