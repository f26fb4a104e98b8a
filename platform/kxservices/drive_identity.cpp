/*
 * Turns a block device number into text that names the disk behind it, read from attribute files
 * under the given sysfs root. ReadDriveIdentity gets the disk nodes beneath the device, and
 * IdentityOfDisk fills a zeroed record for a node from the disk's own directories first. ReadUsb
 * then climbs the same path and adds what the USB device says, so the order of the two decides
 * whose vendor, model and serial are shown.
 */
#include "platform/kxservices/drive_identity.h"


#include <filesystem>
#include <iterator>
#include <vector>

#include "platform/common/text_result.h"
#include "platform/drives/device_facts.h"

namespace kelvory::platform {

namespace fs = std::filesystem;

namespace {

std::string Attribute(const fs::path& file) { return ReadSysfsAttribute(file.string()); }

// Sets `field` from the first of `files` that says something.
template <size_t N>
void Take(char (&field)[N], std::initializer_list<fs::path> files) {
    // The order of `files` is their precedence. When all read empty, `field` is left as it was, so
    // an earlier value survives.
    for (const fs::path& file : files) {
        if (const std::string value = Attribute(file); !value.empty()) {
            SetTextField(field, value);
            return;
        }
    }
}

// The USB device on the disk's path (the directory with idVendor) and the
// interface below it whose driver carries the disk, if the disk is on USB.
void ReadUsb(const fs::path& diskNode, DriveIdentity* id) {
    fs::path interface;
    // Climbs by the text of the path, so `diskNode` must be the real device directory, not a link
    // to it. `interface` trails one step behind: when `dir` reaches 1-2, it holds the child just
    // left, such as 1-2:1.0. The nearest idVendor ends the climb, so a hub higher up is not taken
    // for the device.
    for (fs::path dir = diskNode; dir.has_relative_path() && dir != dir.root_path(); dir = dir.parent_path()) {
        std::error_code error;
        if (!fs::exists(dir / "idVendor", error)) {
            interface = dir;
            continue;
        }
        SetTextField(id->usbPort, dir.filename().string());
        SetTextField(id->usbId, Attribute(dir / "idVendor") + ":" + Attribute(dir / "idProduct"));
        if (const std::string speed = Attribute(dir / "speed"); !speed.empty()) SetTextField(id->usbSpeed, speed + " Mb/s");
        // Only fills gaps: what the disk itself reported stays.
        if (!id->serial[0]) Take(id->serial, {dir / "serial"});
        if (!id->vendor[0]) Take(id->vendor, {dir / "manufacturer"});
        if (!id->model[0]) Take(id->model, {dir / "product"});
        // The link's last component is the driver's name: a target ending in drivers/uas gives
        // "uas".
        const fs::path driver = fs::read_symlink(interface / "driver", error);
        if (!error) SetTextField(id->usbDriver, driver.filename().string());
        return;
    }
}

// "6:0:0:0": the name sysfs gives a SCSI device.
bool IsScsiAddress(const std::string& name) {
    int parts = 1;
    bool digit = false;
    for (const char c : name) {
        if (c == ':') {
            // `digit` says whether the current part has a digit yet, so "6::0:0" fails here and
            // "6:0:0:" fails at the end.
            if (!digit) return false;
            ++parts;
            digit = false;
        } else if (c >= '0' && c <= '9') {
            digit = true;
        } else {
            return false;
        }
    }
    return parts == 4 && digit;
}

// The identity of the disk under `nodes.node`, as sysfs says it.
DriveIdentity IdentityOfDisk(const BlockNodes& nodes) {
    DriveIdentity id{};
    const fs::path& node = nodes.node;
    const fs::path& disk = nodes.disk;
    std::error_code error;
    const fs::path hardware = disk / "device";  // the SCSI, NVMe, MMC or virtio device behind the disk
    SetTextField(id.disk, disk.filename().string());
    if (disk != node) SetTextField(id.partition, node.filename().string());
    // Resolves the link to the device's own directory, whose name is an address only for SCSI; an
    // nvme0 is passed over.
    if (const fs::path scsi = fs::canonical(hardware, error); !error && IsScsiAddress(scsi.filename().string())) {
        SetTextField(id.scsiAddress, scsi.filename().string());
    }
    SetTextField(id.bus, BusOfNode(disk.string()));
    Take(id.vendor, {hardware / "vendor", hardware / "manfid"});
    Take(id.model, {hardware / "model", hardware / "name"});
    Take(id.revision, {hardware / "rev", hardware / "firmware_rev", hardware / "fwrev"});
    Take(id.serial, {disk / "serial", hardware / "serial", hardware / "wwid"});
    Take(id.logicalSector, {disk / "queue" / "logical_block_size"});
    Take(id.physicalSector, {disk / "queue" / "physical_block_size"});
    // An unreadable attribute leaves the field empty rather than claiming "no".
    if (const std::string rotational = Attribute(disk / "queue" / "rotational"); !rotational.empty()) {
        SetTextField(id.rotational, rotational == "1" ? "yes" : "no");
    }
    Take(id.cacheType, {disk / "cache_type"});
    // With no scsi_disk directory the error overload yields an empty range; otherwise a value
    // found here replaces the one above.
    for (const auto& entry : fs::directory_iterator(hardware / "scsi_disk", error)) {
        Take(id.cacheType, {entry.path() / "cache_type"});
    }
    Take(id.backingFile, {disk / "loop" / "backing_file"});
    // Has to come after the vendor, model and serial reads, since it tests whether they are still
    // empty.
    ReadUsb(disk, &id);
    return id;
}

// The names of a disk beneath the drive, from its identity.
KXDRIVEIDENTITY::KXDISKBENEATH DiskBeneath(const DriveIdentity& disk) {
    KXDRIVEIDENTITY::KXDISKBENEATH beneath{};
    SetTextField(beneath.disk, disk.disk);
    SetTextField(beneath.partition, disk.partition);
    SetTextField(beneath.scsiAddress, disk.scsiAddress);
    SetTextField(beneath.usbPort, disk.usbPort);
    SetTextField(beneath.vendor, disk.vendor);
    SetTextField(beneath.model, disk.model);
    SetTextField(beneath.serial, disk.serial);
    return beneath;
}

}  // namespace

DriveIdentity ReadDriveIdentity(const std::string& sysRoot, dev_t device) {
    const std::vector<BlockNodes> beneath = FindBlockNodes(sysRoot, device);
    if (beneath.empty()) return DriveIdentity{};
    DriveIdentity id = IdentityOfDisk(beneath.front());
    std::string layers;
    for (const std::string& layer : LayersOf(sysRoot, device)) layers += (layers.empty() ? "" : ", ") + layer;
    SetTextField(id.layers, layers);
    for (const BlockNodes& nodes : beneath) {
        // Disks beyond the array's size are dropped, so `diskCount` counts the entries stored. The
        // first disk is both in the top fields and in `disks[0]`.
        if (id.diskCount == std::size(id.disks)) break;
        id.disks[id.diskCount++] = DiskBeneath(IdentityOfDisk(nodes));
    }
    return id;
}

}  // namespace kelvory::platform
