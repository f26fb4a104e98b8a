// Which disk a drive is on, from fixture sysfs trees of the disks people bring
// (a USB stick behind uas, an SD card in a reader, an NVMe drive) and from a
// real loop device.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/common/text_result.h"
#include "platform/kxservices.h"
#include "platform/drives/device_facts.h"
#include "platform/kxservices/drive_identity.h"
#include "platform/drives/drive_table.h"
#include "report/identity_fields.h"
#include "tests/support/loop_device.h"
#include "tests/support/temp_drive.h"

namespace {

namespace fs = std::filesystem;
using kelvory::platform::DriveIdentity;

struct Fixture {
    const char* what;
    const char* majorMinor;  // of the partition
    std::string diskPath;    // under devices/, the whole disk's directory
    std::string hardware;    // under devices/, what the disk's device link points at
    std::map<std::string, std::string> files;  // under devices/: attribute -> value
    std::string driverLink;  // under devices/: an interface whose driver is named, or ""
    DriveIdentity expected;
};

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

// Builds the fixture's disk, its first partition and the device behind it.
void Build(const fs::path& sys, const Fixture& f) {
    const fs::path devices = sys / "devices";
    const fs::path disk = devices / f.diskPath;
    const fs::path partition = disk / (disk.filename().string() + (std::isdigit(disk.filename().string().back()) ? "p1" : "1"));
    Write(partition / "partition", "1");
    fs::create_directories(devices / f.hardware);
    fs::create_directory_symlink(devices / f.hardware, disk / "device");
    for (const auto& [file, value] : f.files) Write(devices / file, value);
    if (!f.driverLink.empty()) {
        const fs::path driver = sys / "bus" / "usb" / "drivers" / fs::path(f.driverLink).filename();
        fs::create_directories(driver);
        fs::create_directory_symlink(driver, devices / fs::path(f.driverLink).parent_path() / "driver");
    }
    fs::create_directories(sys / "dev" / "block");
    fs::create_directory_symlink(partition, sys / "dev" / "block" / f.majorMinor);
}

// The identity with these fields known; every other field empty, as the reader leaves it.
using Setter = void (*)(DriveIdentity&, const char*);
template <auto Member>
void Set(DriveIdentity& id, const char* text) {
    kelvory::platform::SetTextField(id.*Member, text);
}
DriveIdentity Expect(std::initializer_list<std::pair<Setter, const char*>> fields) {
    DriveIdentity id{};
    for (const auto& [set, value] : fields) set(id, value);
    return id;
}

TEST(DriveIdentity, FromTheDisksPeopleBring) {
    const std::string usb = "pci0000:00/0000:00:14.0/usb2/2-1";
    const std::string scsi = usb + "/2-1:1.0/host6/target6:0:0/6:0:0:0";
    const std::string mmc = "pci0000:00/0000:00:1c.0/0000:02:00.0/mmc_host/mmc0/mmc0:aaaa";
    const std::string nvme = "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0";
    using I = DriveIdentity;
    const Fixture fixtures[] = {
        {"a USB stick behind uas", "8:17", scsi + "/block/sdb", scsi,
         {{scsi + "/vendor", "SanDisk "}, {scsi + "/model", "Ultra           "}, {scsi + "/rev", "1.00"},
          {scsi + "/scsi_disk/6:0:0:0/cache_type", "write back"}, {usb + "/idVendor", "0781"},
          {usb + "/idProduct", "5583"}, {usb + "/speed", "5000"}, {usb + "/serial", "4C530001"},
          {scsi + "/block/sdb/queue/logical_block_size", "512"},
          {scsi + "/block/sdb/queue/physical_block_size", "4096"}, {scsi + "/block/sdb/queue/rotational", "0"}},
         usb + "/2-1:1.0/uas",
         Expect({{Set<&I::disk>, "sdb"}, {Set<&I::partition>, "sdb1"}, {Set<&I::vendor>, "SanDisk"}, {Set<&I::model>, "Ultra"}, {Set<&I::serial>, "4C530001"},
                 {Set<&I::revision>, "1.00"}, {Set<&I::bus>, "usb"}, {Set<&I::usbId>, "0781:5583"}, {Set<&I::usbSpeed>, "5000 Mb/s"},
                 {Set<&I::usbDriver>, "uas"}, {Set<&I::logicalSector>, "512"}, {Set<&I::physicalSector>, "4096"},
                 {Set<&I::rotational>, "no"}, {Set<&I::cacheType>, "write back"}, {Set<&I::scsiAddress>, "6:0:0:0"},
                 {Set<&I::usbPort>, "2-1"}})},
        {"an SD card in a reader", "179:1", mmc + "/block/mmcblk0", mmc,
         {{mmc + "/name", "SC32G"}, {mmc + "/manfid", "0x000003"}, {mmc + "/serial", "0x1234abcd"},
          {mmc + "/fwrev", "0x0"}, {mmc + "/block/mmcblk0/queue/logical_block_size", "512"}},
         "",
         Expect({{Set<&I::disk>, "mmcblk0"}, {Set<&I::partition>, "mmcblk0p1"}, {Set<&I::vendor>, "0x000003"}, {Set<&I::model>, "SC32G"}, {Set<&I::serial>, "0x1234abcd"},
                 {Set<&I::revision>, "0x0"}, {Set<&I::bus>, "mmc"}, {Set<&I::logicalSector>, "512"}})},
        {"an NVMe drive", "259:1", nvme + "/nvme0n1", nvme,
         {{nvme + "/model", "Samsung SSD 980 1TB"}, {nvme + "/serial", "S64ANS0T123456"},
          {nvme + "/firmware_rev", "1B4QFXO7"}, {nvme + "/nvme0n1/queue/rotational", "0"}},
         "",
         Expect({{Set<&I::disk>, "nvme0n1"}, {Set<&I::partition>, "nvme0n1p1"}, {Set<&I::model>, "Samsung SSD 980 1TB"}, {Set<&I::serial>, "S64ANS0T123456"},
                 {Set<&I::revision>, "1B4QFXO7"}, {Set<&I::bus>, "nvme"}, {Set<&I::rotational>, "no"}})},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.what);
        kelvory::testing::TempDrive scratch('Y');
        const fs::path sys = scratch.directory() / "sys";
        Build(sys, f);
        unsigned major = 0, minor = 0;
        std::sscanf(f.majorMinor, "%u:%u", &major, &minor);
        const DriveIdentity got = kelvory::platform::ReadDriveIdentity(sys.string(), makedev(major, minor));
        const DriveIdentity& want = f.expected;
        for (const CIdentityField& field : kIdentityFields) {
            EXPECT_STREQ(field.text(got), field.text(want)) << (field.label ? field.label : "partition");
        }
    }
}

// A drive behind a layer (a LUKS stick as the desktop unlocks it: dm-crypt over
// the stick's partition, maybe LVM between) is the stick: its disk, partition,
// bus and removability are the stick's, not the mapper device's.
TEST(DriveIdentity, ThroughLayersIsTheDiskUnderThem) {
    const std::string scsi = "pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0";
    const Fixture stick{"a USB stick", "8:17", scsi + "/block/sdb", scsi,
                        {{scsi + "/vendor", "SanDisk"}, {scsi + "/block/sdb/removable", "1"}}, "", {}};
    kelvory::testing::TempDrive scratch('Y');
    const fs::path sys = scratch.directory() / "sys";
    Build(sys, stick);
    const fs::path partition = sys / "devices" / stick.diskPath / "sdb1";
    const fs::path lvm = sys / "devices/virtual/block/dm-0";
    const fs::path crypt = sys / "devices/virtual/block/dm-1";
    fs::create_directories(lvm / "slaves");
    fs::create_directories(crypt / "slaves");
    fs::create_directory_symlink(partition, lvm / "slaves" / "sdb1");
    fs::create_directory_symlink(lvm, crypt / "slaves" / "dm-0");
    fs::create_directory_symlink(crypt, sys / "dev/block/254:1");
    const DriveIdentity got = kelvory::platform::ReadDriveIdentity(sys.string(), makedev(254, 1));
    EXPECT_STREQ(got.disk, "sdb");
    EXPECT_STREQ(got.partition, "sdb1");
    EXPECT_STREQ(got.vendor, "SanDisk");
    EXPECT_STREQ(got.bus, "usb");
    EXPECT_STREQ(got.scsiAddress, "6:0:0:0");
    std::ofstream(partition / "dev") << "8:17\n";
    EXPECT_EQ(kelvory::platform::LowestDeviceOf(sys.string(), makedev(254, 1)), makedev(8, 17)) << "udev's, under the layers";
    const kelvory::platform::DeviceFacts facts = kelvory::platform::ReadDeviceFacts(sys.string(), makedev(254, 1));
    EXPECT_TRUE(facts.removable);
    EXPECT_EQ(facts.bus, "usb");

    fs::create_directories(sys / "devices/virtual/block/md0/slaves");  // a mirror of two disks: neither is the drive
    fs::create_directory_symlink(partition, sys / "devices/virtual/block/md0/slaves/sdb1");
    fs::create_directory_symlink(lvm, sys / "devices/virtual/block/md0/slaves/dm-0");
    fs::create_directory_symlink(sys / "devices/virtual/block/md0", sys / "dev/block/9:0");
    EXPECT_STREQ(kelvory::platform::ReadDriveIdentity(sys.string(), makedev(9, 0)).disk, "md0");
}

TEST(DriveIdentity, OfARealLoopDevice) {
    kelvory::platform::SetDriveSourcesForTesting(kelvory::platform::DriveSources{});
    kelvory::testing::LoopDevice device;
    if (!device.ok()) GTEST_SKIP() << device.reason();
    const char drive[] = {device.Letter(), ':', '\0'};
    KXDRIVEIDENTITY id{};
    ASSERT_TRUE(KxGetDriveIdentityA(drive, &id)) << GetLastError();
    EXPECT_EQ(std::string("/dev/") + id.disk, device.device());
    EXPECT_STREQ(id.bus, "loop");
    EXPECT_STREQ(id.logicalSector, "512");
    EXPECT_EQ(fs::path(id.backingFile).filename(), "disk.img");
    EXPECT_STREQ(id.usbId, "") << "not known: left empty";
}

// Where udev keeps a database (a desktop), its names win: they are what udisks and
// GNOME Disks show, from the drive's own descriptors. Here no udev runs, so the
// test writes the loop device's entry the way udev would.
TEST(DriveIdentity, WhatUdevSaysWinsOverSysfs) {
    kelvory::platform::SetDriveSourcesForTesting(kelvory::platform::DriveSources{});
    kelvory::testing::LoopDevice device;
    if (!device.ok()) GTEST_SKIP() << device.reason();
    struct stat status {};
    ASSERT_EQ(stat(device.device().c_str(), &status), 0);
    const fs::path entry = "/run/udev/data/b" + std::to_string(major(status.st_rdev)) + ":" +
                           std::to_string(minor(status.st_rdev));
    if (fs::exists("/run/udev/control") || fs::exists(entry)) GTEST_SKIP() << "a real udev keeps this machine's database";
    const bool madeUdevDir = !fs::exists("/run/udev");
    fs::create_directories(entry.parent_path());
    std::ofstream(entry) << "E:ID_VENDOR_ENC=Kelvory\\x20Labs\n"
                            "E:ID_MODEL_ENC=Test\\x20Disk\\x20\\x20\\x20\n"
                            "E:ID_SERIAL_SHORT=KV0001\nE:ID_REVISION=2.10\nE:ID_BUS=usb\n"
                            "E:ID_VENDOR_ID=1234\nE:ID_MODEL_ID=abcd\nE:ID_USB_DRIVER=uas\n";
    const char drive[] = {device.Letter(), ':', '\0'};
    KXDRIVEIDENTITY id{};
    const BOOL got = KxGetDriveIdentityA(drive, &id);
    fs::remove(entry);
    if (madeUdevDir) fs::remove_all("/run/udev");
    ASSERT_TRUE(got) << GetLastError();
    EXPECT_STREQ(id.vendor, "Kelvory Labs");
    EXPECT_STREQ(id.model, "Test Disk");
    EXPECT_STREQ(id.serial, "KV0001");
    EXPECT_STREQ(id.revision, "2.10");
    EXPECT_STREQ(id.usbId, "1234:abcd");
    EXPECT_STREQ(id.usbDriver, "uas");
    EXPECT_EQ(fs::path(id.backingFile).filename(), "disk.img") << "what udev does not say still comes from sysfs";
}

}  // namespace
