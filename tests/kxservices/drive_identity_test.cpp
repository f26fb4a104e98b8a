// Which disk a drive is on, from fixture sysfs trees of the disks people bring
// (a USB stick behind uas, an SD card in a reader, an NVMe drive, layers over
// one disk or several) and from a real loop device.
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

// One fake disk, described by paths that Build turns into directories and links. `expected` is
// read only by the test that loops over several fixtures; the others pass {} and assert for
// themselves.
struct Fixture {
    const char* what;
    const char* majorMinor;  // of the partition
    std::string diskPath;    // under devices/, the whole disk's directory
    std::string hardware;    // under devices/, what the disk's device link points at
    std::map<std::string, std::string> files;  // under devices/: attribute -> value
    // Only the last part names the driver, and the part before it is the interface that gets the
    // link: ".../2-1:1.0/uas" becomes a link ".../2-1:1.0/driver" to a directory called uas.
    std::string driverLink;  // under devices/: an interface whose driver is named, or ""
    DriveIdentity expected;
};

// Makes missing parent directories, so fixtures can list attributes in any order. The stream is a
// temporary that closes at the end of its statement, so the text is on file before the caller
// reads the tree.
void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text << "\n";
}

// Builds the fixture's disk, its first partition and the device behind it.
void Build(const fs::path& sys, const Fixture& f) {
    const fs::path devices = sys / "devices";
    const fs::path disk = devices / f.diskPath;
    // The kernel's naming rule for partitions: a disk name that ends in a digit gets a "p" before
    // the number. So sdb gives sdb1, while mmcblk0 gives mmcblk0p1 and nvme0n1 gives nvme0n1p1.
    const fs::path partition = disk / (disk.filename().string() + (std::isdigit(disk.filename().string().back()) ? "p1" : "1"));
    // In sysfs only a partition has this attribute; a whole disk has none. Writing it also creates
    // the disk's directory, which must exist before the "device" link is put into it below.
    Write(partition / "partition", "1");
    // In these fixtures the hardware directory is an ancestor of the disk's own, so it exists by
    // now and this call changes nothing. The "device" link therefore points back up the tree, as
    // it does in real sysfs.
    fs::create_directories(devices / f.hardware);
    fs::create_directory_symlink(devices / f.hardware, disk / "device");
    for (const auto& [file, value] : f.files) Write(devices / file, value);
    if (!f.driverLink.empty()) {
        // The interface directory is not created here. It has to exist already, as it does for the
        // uas fixture, where 2-1:1.0 lies on the path to the SCSI device.
        const fs::path driver = sys / "bus" / "usb" / "drivers" / fs::path(f.driverLink).filename();
        fs::create_directories(driver);
        fs::create_directory_symlink(driver, devices / fs::path(f.driverLink).parent_path() / "driver");
    }
    fs::create_directories(sys / "dev" / "block");
    // The entry that leads from a device number to its directory: dev/block/8:17 points to
    // .../block/sdb/sdb1. Making a link that exists throws, so a number can be used only once in a
    // tree.
    fs::create_directory_symlink(partition, sys / "dev" / "block" / f.majorMinor);
}

// The identity with these fields known, of a drive on that one disk; every
// other field empty, as the reader leaves it.
using Setter = void (*)(DriveIdentity&, const char*);
// The member is a template argument, so each instance is a plain function of the one type Setter.
// That lets Expect take fields of different array types in a single list of pairs.
template <auto Member>
void Set(DriveIdentity& id, const char* text) {
    kelvory::platform::SetTextField(id.*Member, text);
}
// Fields that are not listed stay empty from the value-initialisation, and the test compares them
// too, so a value the reader should not have found makes it fail.
DriveIdentity Expect(std::initializer_list<std::pair<Setter, const char*>> fields) {
    using kelvory::platform::SetTextField;
    DriveIdentity id{};
    for (const auto& [set, value] : fields) set(id, value);
    // The names of the single disk repeat the drive's own, so they are copied rather than listed
    // twice. This must come after the loop above, or the copies would be empty. Bus, sector sizes
    // and the other fields stay at the top level only.
    id.diskCount = 1;
    KXDRIVEIDENTITY::KXDISKBENEATH& disk = id.disks[0];
    SetTextField(disk.disk, id.disk);
    SetTextField(disk.partition, id.partition);
    SetTextField(disk.scsiAddress, id.scsiAddress);
    SetTextField(disk.usbPort, id.usbPort);
    SetTextField(disk.vendor, id.vendor);
    SetTextField(disk.model, id.model);
    SetTextField(disk.serial, id.serial);
    return id;
}

// Each fixture is built in a tree of its own, read by device number and compared field by field
// with what Expect made.
TEST(DriveIdentity, FromTheDisksPeopleBring) {
    const std::string usb = "pci0000:00/0000:00:14.0/usb2/2-1";
    const std::string scsi = usb + "/2-1:1.0/host6/target6:0:0/6:0:0:0";
    const std::string mmc = "pci0000:00/0000:00:1c.0/0000:02:00.0/mmc_host/mmc0/mmc0:aaaa";
    const std::string nvme = "pci0000:00/0000:00:1d.0/0000:3d:00.0/nvme/nvme0";
    using I = DriveIdentity;
    // The same field comes from different attributes by kind of disk: the revision is rev for
    // SCSI, fwrev for the SD card and firmware_rev for NVMe. Values are also reshaped: "Ultra"
    // loses its padding, idVendor 0781 and idProduct 5583 join as "0781:5583", speed 5000 becomes
    // "5000 Mb/s" and rotational 0 becomes "no". An attribute that is left out, such as the card's
    // rotational, must give an empty field.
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
        // A new scratch directory for each round, so no disk can supply a field that belongs to
        // another fixture.
        kelvory::testing::TempDrive scratch('Y');
        const fs::path sys = scratch.directory() / "sys";
        Build(sys, f);
        unsigned major = 0, minor = 0;
        std::sscanf(f.majorMinor, "%u:%u", &major, &minor);
        const DriveIdentity got = kelvory::platform::ReadDriveIdentity(sys.string(), makedev(major, minor));
        const DriveIdentity& want = f.expected;
        // Compares through the table of identity fields, by the text each entry makes of an
        // identity. An entry may lack a label or a key, hence the chain of fallbacks for the
        // message.
        for (const CIdentityField& field : kIdentityFields) {
            EXPECT_EQ(field.text(got), field.text(want)) << (field.label ? field.label : field.key ? field.key : "partition");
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
    // A layer's "slaves" directory links to what it is built on. Here the chain is dm-1 over dm-0
    // over sdb1, and only dm-1 gets a number, 254:1, so the reader must start at the top and walk
    // down.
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
    ASSERT_EQ(got.diskCount, 1u) << "one disk beneath a chain of layers";
    EXPECT_STREQ(got.disks[0].disk, "sdb");
    EXPECT_STREQ(got.disks[0].partition, "sdb1");
    EXPECT_STREQ(got.disks[0].vendor, "SanDisk");
    // In sysfs this attribute holds a device's own major:minor. The identity above was read
    // without it; the lookup of the lowest device is asked only once it is there.
    std::ofstream(partition / "dev") << "8:17\n";
    EXPECT_EQ(kelvory::platform::LowestDeviceOf(sys.string(), makedev(254, 1)), makedev(8, 17)) << "udev's, under the layers";
    const kelvory::platform::DeviceFacts facts = kelvory::platform::ReadDeviceFacts(sys.string(), makedev(254, 1));
    EXPECT_TRUE(facts.removable);
    EXPECT_EQ(facts.bus, "usb");

    // A mirror of the partition and the LV over it: the one partition beneath both.
    fs::create_directories(sys / "devices/virtual/block/md0/slaves");
    // Two ways lead to the same partition: md0 to sdb1 directly, and md0 to dm-0 to sdb1. The
    // count must still be 1, so a disk reached twice is listed once.
    fs::create_directory_symlink(partition, sys / "devices/virtual/block/md0/slaves/sdb1");
    fs::create_directory_symlink(lvm, sys / "devices/virtual/block/md0/slaves/dm-0");
    fs::create_directory_symlink(sys / "devices/virtual/block/md0", sys / "dev/block/9:0");
    const DriveIdentity shared = kelvory::platform::ReadDriveIdentity(sys.string(), makedev(9, 0));
    EXPECT_STREQ(shared.disk, "sdb");
    EXPECT_EQ(shared.diskCount, 1u);
}

// Two SATA disks, each with one partition: sdb, a WD on SCSI host 0, and sdc,
// a Seagate on host 1 that says it is removable.
fs::path BuildTwoDisks(const fs::path& sys) {
    // The host digit is used all along the path: "1" gives ata1/host1/target1:0:0/1:0:0:0, so the
    // two disks differ in SCSI address. They also differ in the removable flag, which shows how a
    // set of disks is judged.
    const struct {
        const char* host;
        const char* name;
        const char* majorMinor;
        const char* model;
        const char* removable;
    } disks[] = {{"0", "sdb", "8:17", "WDC WD10EZEX-08W", "0"}, {"1", "sdc", "8:33", "ST1000DM003-1SB1", "1"}};
    for (const auto& d : disks) {
        const std::string scsi = std::string("pci0000:00/0000:00:17.0/ata") + d.host + "/host" + d.host + "/target" +
                                 d.host + ":0:0/" + d.host + ":0:0:0";
        const std::string disk = scsi + "/block/" + d.name;
        // The dev attribute goes into the partition directory that Build names itself. Appending
        // "1" agrees with Build because both disk names end in a letter.
        Build(sys, Fixture{d.name, d.majorMinor, disk, scsi,
                           {{scsi + "/vendor", "ATA"}, {scsi + "/model", d.model}, {disk + "/removable", d.removable},
                            {disk + "/" + d.name + "1/dev", d.majorMinor}},
                           "", {}});
    }
    // The directory above both disks; the caller appends the rest of each path, so it has to
    // follow the layout made here.
    return sys / "devices/pci0000:00/0000:00:17.0";
}

// A device-mapper or md device at devices/virtual/block/<name>, numbered
// `majorMinor`, made of `slaves`.
fs::path BuildLayer(const fs::path& sys, const char* name, const char* majorMinor,
                    std::initializer_list<fs::path> slaves) {
    const fs::path layer = sys / "devices/virtual/block" / name;
    fs::create_directories(layer / "slaves");
    // Each link takes the last part of the slave's path as its name, so the slaves of one layer
    // need different names.
    for (const fs::path& slave : slaves) fs::create_directory_symlink(slave, layer / "slaves" / slave.filename());
    // The dev/block directory is not made here: Build creates it, so a disk must be built in the
    // tree before the first layer.
    fs::create_directory_symlink(layer, sys / "dev/block" / majorMinor);
    return layer;
}

// A drive made of several disks (a mirror, a linear LV over two disks, md RAID,
// dm-crypt over md) is each of them: the first's fields, and every disk's names.
TEST(DriveIdentity, OfSeveralDisksNamesEachOfThem) {
    kelvory::testing::TempDrive scratch('Y');
    const fs::path sys = scratch.directory() / "sys";
    const fs::path controller = BuildTwoDisks(sys);
    const fs::path sdb1 = controller / "ata0/host0/target0:0:0/0:0:0:0/block/sdb/sdb1";
    const fs::path sdc1 = controller / "ata1/host1/target1:0:0/1:0:0:0/block/sdc/sdc1";
    // dm-0 gets its slaves as sdc1, sdb1 and md0 as sdb1, sdc1, yet sdb is expected first for
    // both. The order of the disks must not follow the order in which the links were made.
    BuildLayer(sys, "dm-0", "254:0", {sdc1, sdb1});
    const fs::path md = BuildLayer(sys, "md0", "9:0", {sdb1, sdc1});
    BuildLayer(sys, "dm-1", "254:1", {md});
    const struct {
        const char* what;
        dev_t device;
        const char* layers;
    } cases[] = {
        {"a mirror or a linear LV over two disks", makedev(254, 0), "dm-0"},
        {"md RAID over two disks", makedev(9, 0), "md0"},
        {"dm-crypt over md over two disks", makedev(254, 1), "dm-1, md0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DriveIdentity got = kelvory::platform::ReadDriveIdentity(sys.string(), c.device);
        EXPECT_STREQ(got.layers, c.layers) << "the layers, top first";
        EXPECT_STREQ(got.disk, "sdb") << "the first disk's fields, as for one";
        EXPECT_STREQ(got.partition, "sdb1");
        EXPECT_STREQ(got.model, "WDC WD10EZEX-08W");
        EXPECT_STREQ(got.scsiAddress, "0:0:0:0");
        ASSERT_EQ(got.diskCount, 2u);
        const struct {
            const char* disk;
            const char* partition;
            const char* scsiAddress;
            const char* model;
        } want[] = {{"sdb", "sdb1", "0:0:0:0", "WDC WD10EZEX-08W"}, {"sdc", "sdc1", "1:0:0:0", "ST1000DM003-1SB1"}};
        for (int i = 0; i < 2; ++i) {
            EXPECT_STREQ(got.disks[i].disk, want[i].disk);
            EXPECT_STREQ(got.disks[i].partition, want[i].partition);
            EXPECT_STREQ(got.disks[i].scsiAddress, want[i].scsiAddress);
            EXPECT_STREQ(got.disks[i].vendor, "ATA");
            EXPECT_STREQ(got.disks[i].model, want[i].model);
            EXPECT_STREQ(got.disks[i].serial, "");
        }
        // Key and label can each be null, and a std::string must not be built from a null pointer,
        // so each is tested before it is compared. The keyed entry lists bare names, the labelled
        // one adds each disk's path, vendor and model.
        for (const CIdentityField& field : kIdentityFields) {
            if (field.key && std::string(field.key) == "disks") {
                EXPECT_EQ(field.text(got), "sdb, sdc");
            }
            if (field.label && std::string(field.label) == "Disks") {
                EXPECT_EQ(IdentityWords(got, field), "/dev/sdb (ATA WDC WD10EZEX-08W), /dev/sdc (ATA ST1000DM003-1SB1)");
            }
        }
        EXPECT_EQ(kelvory::platform::LowestDeviceOf(sys.string(), c.device), makedev(8, 17)) << "udev's: the first's";
        // sdb says 0 and sdc says 1, and the pair counts as not removable; the bus is reported
        // because both disks agree on it.
        const kelvory::platform::DeviceFacts facts = kelvory::platform::ReadDeviceFacts(sys.string(), c.device);
        EXPECT_EQ(facts.bus, "ata") << "the bus of both";
        EXPECT_FALSE(facts.removable) << "only one of them is";
    }
    EXPECT_TRUE(kelvory::platform::ReadDeviceFacts(sys.string(), makedev(8, 33)).removable) << "sdc1 alone";
    const DriveIdentity alone = kelvory::platform::ReadDriveIdentity(sys.string(), makedev(8, 33));
    EXPECT_STREQ(alone.disk, "sdc");
    EXPECT_EQ(alone.diskCount, 1u);
    EXPECT_STREQ(alone.layers, "") << "a partition is no layer";
}

// Goes through the public call with a drive letter instead of a fixture tree, and skips with the
// helper's reason where no loop device can be had.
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
    // udev names a block device's entry "b" plus major:minor, so a loop device numbered 7:0 has
    // its entry in b7:0.
    const fs::path entry = "/run/udev/data/b" + std::to_string(major(status.st_rdev)) + ":" +
                           std::to_string(minor(status.st_rdev));
    // A control socket or an existing entry means that the database is in use; writing here would
    // overwrite real data, and the clean-up would delete it.
    if (fs::exists("/run/udev/control") || fs::exists(entry)) GTEST_SKIP() << "a real udev keeps this machine's database";
    // Has to be noted before the directories are made, since it decides the clean-up: the whole of
    // /run/udev goes if this test created it, otherwise just the one entry.
    const bool madeUdevDir = !fs::exists("/run/udev");
    fs::create_directories(entry.parent_path());
    // The doubled backslash puts a literal \x20 in the file, udev's escape for a space.
    // "Kelvory\x20Labs" must come back as "Kelvory Labs", and the three escaped spaces after
    // "Disk" must be dropped.
    std::ofstream(entry) << "E:ID_VENDOR_ENC=Kelvory\\x20Labs\n"
                            "E:ID_MODEL_ENC=Test\\x20Disk\\x20\\x20\\x20\n"
                            "E:ID_SERIAL_SHORT=KV0001\nE:ID_REVISION=2.10\nE:ID_BUS=usb\n"
                            "E:ID_VENDOR_ID=1234\nE:ID_MODEL_ID=abcd\nE:ID_USB_DRIVER=uas\n";
    const char drive[] = {device.Letter(), ':', '\0'};
    KXDRIVEIDENTITY id{};
    // The result is kept and checked only after the clean-up. A failed ASSERT returns from the
    // test at once and would leave the made-up entry behind for later readers.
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
    ASSERT_EQ(id.diskCount, 1u);
    EXPECT_STREQ(id.disks[0].vendor, "Kelvory Labs") << "the disks' names are udev's too";
    EXPECT_STREQ(id.disks[0].model, "Test Disk");
    EXPECT_STREQ(id.disks[0].serial, "KV0001");
}

}  // namespace
