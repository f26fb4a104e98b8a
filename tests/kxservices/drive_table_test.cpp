// Drive letters from a fixture mount table and a fixture sysfs tree.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "engine/drive_facts_text.h"
#include "platform/kxservices.h"
#include "platform/drives/drive_space.h"
#include "platform/drives/drive_table.h"
#include "platform/drives/mount_rules.h"
#include "tests/support/dead_fuse_mount.h"
#include "tests/support/temp_drive.h"

namespace {

// What the drive list's tooltip says of "X:", or "" with the error of KxGetDriveFactsA.
std::string Described(const char* drive) {
    KXDRIVEFACTS facts;
    // After an empty answer the last error is still the one the call set, so tests can check it
    // next.
    return KxGetDriveFactsA(drive, &facts) ? DescribeDriveFacts(facts) : "";
}

namespace fs = std::filesystem;
using kelvory::platform::DriveSources;

// A block device in the fixture sysfs: /sys/devices/<path>/<disk>[/<partition>].
struct FixtureDevice {
    // Names the link under dev/block and is matched with the third field of a mount table line.
    const char* majorMinor;
    const char* devicePath;  // under devices/, ending in the disk's directory
    const char* partition;   // "" for a whole disk
    // Written to the disk's directory and not the partition's, so the reader has to go up from the
    // partition to find it.
    const char* removable;
};

// The bus shows in the path: "ata1" or "usb1" above the host. 8:17 and 8:33 are both on USB and
// differ in the removable flag, which makes the first DRIVE_REMOVABLE and the second DRIVE_FIXED.
constexpr FixtureDevice kDevices[] = {
    {"8:1", "pci0000:00/0000:00:1f.2/ata1/host0/target0:0:0/0:0:0:0/block/sda", "sda1", "0"},
    {"11:0", "pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0/block/sr0", "", "1"},
    {"8:17", "pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/host6/target6:0:0/6:0:0:0/block/sdb", "sdb1", "1"},
    {"8:33", "pci0000:00/0000:00:14.0/usb2/2-2/2-2:1.0/host7/target7:0:0/7:0:0:0/block/sdc", "sdc1", "0"},
    {"8:49", "pci0000:00/0000:00:1f.2/ata3/host2/target2:0:0/2:0:0:0/block/sdd", "sdd1", "0"},
};

// Lines have the form of /proc/self/mountinfo: mount id, parent id, device number, root within the
// filesystem, mount point and options, then after the dash the type, source and superblock
// options. The file holds "\040" for a space, so /mnt/my\040disk has to be decoded. Letters follow
// the order of the lines, so moving one changes what many tests expect.
const char* const kMachine =
    "21 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "22 21 0:5 / /proc rw,nosuid - proc proc rw\n"
    "23 21 0:6 / /sys rw - sysfs sysfs rw\n"
    "24 21 0:7 / /run rw - tmpfs tmpfs rw\n"
    "30 21 11:0 / /media/cdrom ro,relatime - iso9660 /dev/sr0 ro\n"
    "31 21 8:17 / /media/stick rw,relatime - vfat /dev/sdb1 rw\n"
    "32 21 8:33 / /media/usbdisk rw,relatime - ext4 /dev/sdc1 rw\n"
    "33 21 0:40 / /tmp rw - tmpfs tmpfs rw\n"
    "34 21 0:41 / /mnt/nfs rw - nfs4 server:/export rw\n"
    "35 21 8:1 / /mnt/bind rw - ext4 /dev/sda1 rw\n"
    "36 21 8:49 / /mnt/my\\040disk rw - ext4 /dev/sdd1 rw\n"
    "37 21 0:50 / /mnt/remote rw - fuse.sshfs user@host:/ rw\n"
    "38 21 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
    "39 21 0:51 / /run/media/user/CARD rw - vfat /dev/mmcblk0p1 rw\n";

// The fixture's mount points are not there to ask; every drive answers so.
kelvory::platform::DriveSpace WritableOfUnknownSize(const std::string&) {
    // Size and free space stay unknown, so descriptions made with this reader end after the bus
    // unless something else is to be told.
    kelvory::platform::DriveSpace space;
    space.writable = true;
    return space;
}

// Points the drive table at a scratch directory with its own sysfs tree, mount table and /dev, so
// that the letters do not depend on the machine. The sources and the space reader are global;
// TearDown sets both back while the scratch directory still exists, since members are destroyed
// after it.
class DriveTable : public ::testing::Test {
protected:
    void SetUp() override {
        for (const FixtureDevice& d : kDevices) AddDevice(d);
        WriteMountTable(kMachine);
        kelvory::platform::SetDriveSourcesForTesting(DriveSources{mountinfo_.string(), sys_.string(), dev_.string()});
        kelvory::platform::SetDriveSpaceReaderForTesting(WritableOfUnknownSize);
    }
    void TearDown() override {
        kelvory::platform::SetDriveSourcesForTesting(DriveSources{});
        kelvory::platform::SetDriveSpaceReaderForTesting(nullptr);
    }

    void AddDevice(const FixtureDevice& d) {
        const fs::path disk = sys_ / "devices" / d.devicePath;
        fs::create_directories(disk);
        std::ofstream(disk / "removable") << d.removable << "\n";
        fs::path node = disk;
        // A whole disk such as sr0 has no partition name, so its link leads straight to the disk's
        // directory.
        if (*d.partition) {
            node = disk / d.partition;
            fs::create_directories(node);
            std::ofstream(node / "partition") << "1\n";
        }
        fs::create_directories(sys_ / "dev" / "block");
        // The link is relative, as in the real sysfs, so the reader has to resolve it from
        // dev/block.
        fs::create_directory_symlink(fs::relative(node, sys_ / "dev" / "block"), sys_ / "dev" / "block" / d.majorMinor);
    }

    // Replaces the whole table. Callers then make the drive table take notice, by reporting a
    // change, setting the sources anew or clearing the letters.
    void WriteMountTable(const std::string& text) { std::ofstream(mountinfo_) << text; }

    // Must stay declared first: the paths below are initialized from its directory, and members
    // are initialized in the order of declaration.
    kelvory::testing::TempDrive scratch_{'Y'};
    fs::path sys_ = scratch_.directory() / "sys";
    fs::path mountinfo_ = scratch_.directory() / "mountinfo";
    fs::path dev_ = scratch_.directory() / "dev";
};

struct Expected {
    char letter;
    UINT type;
    const char* mountPoint;
    const char* bus;
};

TEST_F(DriveTable, LettersAndTypesFollowTheMountTable) {
    const Expected expected[] = {
        {'C', DRIVE_FIXED, "/", "ata"},
        {'D', DRIVE_CDROM, "/media/cdrom", "ata"},
        {'E', DRIVE_REMOVABLE, "/media/stick", "usb"},
        {'F', DRIVE_FIXED, "/media/usbdisk", "usb"},
        {'G', DRIVE_RAMDISK, "/tmp", ""},
        {'H', DRIVE_REMOTE, "/mnt/nfs", ""},
        {'I', DRIVE_FIXED, "/mnt/my disk", "ata"},
        {'J', DRIVE_REMOTE, "/mnt/remote", ""},
        {'K', DRIVE_FIXED, "/run/media/user/CARD", ""},
    };
    kelvory::platform::ClearDriveLetterMappingsForTesting();  // Y: is our scratch space only
    const auto drives = kelvory::platform::ListDrives();
    // Of the fourteen lines five get no letter, which leaves nine, from C to K.
    ASSERT_EQ(drives.size(), std::size(expected)) << "proc, sys, run, the bind mount and squashfs get no letter";
    for (size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].letter, expected[i].letter) << "drive " << i;
        EXPECT_EQ(drives[i].mountPoint, expected[i].mountPoint) << expected[i].letter;
        EXPECT_EQ(drives[i].driveType, expected[i].type) << expected[i].letter;
        EXPECT_EQ(drives[i].bus, expected[i].bus) << expected[i].letter;
        const char root[] = {expected[i].letter, ':', '\\', 0};
        EXPECT_EQ(GetDriveTypeA(root), expected[i].type) << root;
    }
    EXPECT_EQ(GetDriveTypeA("L:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
    EXPECT_EQ(GetDriveTypeA("C:\\Windows"), static_cast<UINT>(DRIVE_NO_ROOT_DIR)) << "not a root";
}

TEST_F(DriveTable, PathsMapUnderTheMountPointEvenWithSpaces) {
    int error = 0;
    EXPECT_EQ(kelvory::platform::MapWin32Path("I:\\1394ABCD.TMP", &error), "/mnt/my disk/1394ABCD.TMP");
    // The mount point of C: is "/", and the result must not begin with two slashes.
    EXPECT_EQ(kelvory::platform::MapWin32Path("c:\\a\\b", &error), "/a/b") << "letters are case-blind";
    EXPECT_FALSE(kelvory::platform::MapWin32Path("L:\\x", &error));
    // The error comes back as a negative errno.
    EXPECT_EQ(error, -ENOTDIR) << "ERROR_PATH_NOT_FOUND";
}

// A drive named on the command line: its letter, in any case, with or without
// its root's backslash, is that drive; any other text is a path.
TEST_F(DriveTable, ALetterNamesItsOwnDriveAndAnythingElseIsAPath) {
    struct Case {
        const char* named;
        char letter;
    };
    const Case cases[] = {{"E:", 'E'}, {"e:", 'E'}, {"i:\\", 'I'}, {"I:/", 'I'}, {"E:x", 0}, {"", 0}, {"1:", 0}};
    for (const Case& c : cases) EXPECT_EQ(KxGetDriveOfPathA(c.named), c.letter) << c.named;
}

TEST_F(DriveTable, TheDescriptionTellsWhatALetterStandsFor) {
    SetLastError(0xdeadbeef);
    EXPECT_EQ(Described("E:"), "/media/stick (/dev/sdb1, vfat, usb)") << "error " << GetLastError();
    SetLastError(0xdeadbeef);
    EXPECT_EQ(Described("L:"), "");
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// What each fixture mount answers when asked for its space; /mnt/nfs never answers.
std::mutex g_deadMutex;
// Holds whoever asks for /mnt/nfs until the test that needs a silent drive has finished its
// checks.
std::condition_variable g_deadReleased;
// Guarded by g_deadMutex. The flag ends the wait, not the notification, so a spurious wakeup goes
// on waiting and a call that comes after the release returns at once.
bool g_deadReleasedFlag = false;

kelvory::platform::DriveSpace FixtureSpace(const std::string& mountPoint) {
    kelvory::platform::DriveSpace space;
    if (mountPoint == "/mnt/nfs") {
        std::unique_lock lock(g_deadMutex);
        g_deadReleased.wait(lock, [] { return g_deadReleasedFlag; });
        return space;
    }
    // Sizes are shown in decimal units with one digit: 15,931,539,456 bytes read as 15.9 GB and
    // 3,200,000,000 as 3.2 GB.
    space.known = true;
    space.size = 15'931'539'456ull;
    space.available = 3'200'000'000ull;
    // The root is not writable without being read-only, and the CD is the reverse, so the two
    // remarks in the descriptions are told apart.
    space.writable = mountPoint != "/";
    space.readOnly = mountPoint == "/media/cdrom";
    return space;
}

// The drive-space clock: stands still until a test moves it.
std::atomic<std::chrono::steady_clock::duration> g_fakeTime{};
// The stored value is an offset from the clock's epoch; it is atomic, so it may be read on another
// thread while the test moves it.
std::chrono::steady_clock::time_point FakeNow() { return std::chrono::steady_clock::time_point{} + g_fakeTime.load(); }

// Drives that answer are described however slowly their threads run; a drive
// still silent when the time limit has passed is not responding.
TEST_F(DriveTable, TheDescriptionGivesLabelSpaceAndWhetherTheTestCanRun) {
    g_fakeTime = std::chrono::steady_clock::duration::zero();
    kelvory::platform::SetDriveSpaceClockForTesting(FakeNow);
    fs::create_directories(dev_ / "disk" / "by-label");
    // udev escapes the bytes of a label, so the link's name holds the text \xc3\xbc for the two
    // UTF-8 bytes of "ü" and \x20 for the space. No sdb1 is made in this /dev, so the link has to
    // be matched by where it points and not by opening it.
    fs::create_symlink("../../sdb1", dev_ / "disk" / "by-label" / "J\\xc3\\xbcrgens\\x20Stick");
    kelvory::platform::SetDriveSourcesForTesting(DriveSources{mountinfo_.string(), sys_.string(), dev_.string()});
    kelvory::platform::SetDriveSpaceReaderForTesting(FixtureSpace);
    struct Case {
        const char* drive;
        const char* description;
    };
    const Case cases[] = {
        {"E:", "/media/stick (/dev/sdb1, vfat, usb), label \"J\xc3\xbcrgens Stick\", 15.9 GB, 3.2 GB free"},
        {"C:", "/ (/dev/sda1, ext4, ata), 15.9 GB, 3.2 GB free, not writable by you"},
        {"D:", "/media/cdrom (/dev/sr0, iso9660, ata), 15.9 GB, 3.2 GB free, read-only"},
        {"H:", "/mnt/nfs (server:/export, nfs4), not responding"},
    };
    kelvory::platform::StartDriveSpaceProbe("/mnt/nfs");  // asked now, at the stopped clock's time
    // The first three drives are asked while the clock stands at zero, so a slow machine cannot
    // make them look silent. For H: the clock jumps to the time limit, counted from the probe
    // started above, and no real time has to pass. The comparison of descriptions is one of
    // pointers: it picks the fourth entry itself, not an equal text.
    for (const Case& c : cases) {
        // Before the silent one is asked, its time runs out.
        if (c.description == cases[3].description) g_fakeTime = std::chrono::duration_cast<std::chrono::steady_clock::duration>(kelvory::platform::kDriveSpaceTimeLimit);
        EXPECT_EQ(Described(c.drive), c.description) << c.drive;
    }
    kelvory::platform::SetDriveSpaceClockForTesting(nullptr);
    {
        // Set under the mutex, so that a waiter cannot check the flag, miss the change and then
        // sleep through the notification.
        std::lock_guard lock(g_deadMutex);
        g_deadReleasedFlag = true;
    }
    // Lets the probe still held in FixtureSpace return.
    g_deadReleased.notify_all();
}

TEST_F(DriveTable, AGoneMountsLetterIsNotReadyAndNewMountsTakeLettersNeverGivenFirst) {
    ASSERT_EQ(GetDriveTypeA("D:\\"), static_cast<UINT>(DRIVE_CDROM));
    std::string withoutCdrom = kMachine;
    withoutCdrom.erase(withoutCdrom.find("30 21"), withoutCdrom.find("31 21") - withoutCdrom.find("30 21"));
    WriteMountTable(withoutCdrom + "40 21 8:65 / /media/new rw - ext4 /dev/sde1 rw\n");
    kelvory::platform::MountTableChangedForTesting();

    EXPECT_EQ(Described("E:"), "/media/stick (/dev/sdb1, vfat, usb)") << "E: moved when D: went away";
    EXPECT_EQ(Described("L:"), "/media/new (/dev/sde1, ext4)") << "a letter never given comes before D:";

    // D: stays the CD's, and is not ready, until it is given again.
    SetLastError(0xdeadbeef);
    EXPECT_EQ(Described("D:"), "");
    EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
    EXPECT_EQ(GetDriveTypeA("D:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
    int error = 0;
    EXPECT_FALSE(kelvory::platform::MapWin32Path("D:\\1394ABCD.TMP", &error));
    EXPECT_EQ(error, -ENOMEDIUM) << "ERROR_NOT_READY";

    // The CD comes back as a new mount: the next letter never given.
    WriteMountTable(withoutCdrom + "40 21 8:65 / /media/new rw - ext4 /dev/sde1 rw\n" +
                    "41 21 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n");
    kelvory::platform::MountTableChangedForTesting();
    EXPECT_EQ(Described("M:"), "/media/cdrom (/dev/sr0, iso9660, ata), read-only");
    EXPECT_EQ(Described("D:"), "");
}

// Mounts /mnt/m<n> of the disks numbered, after the root and in that order,
// each mount its own id; and says the table changed, as the kernel would.
class DriveLetters : public DriveTable {
protected:
    void SetUp() override {
        DriveTable::SetUp();
        kelvory::platform::ClearDriveLetterMappingsForTesting();  // Y: is every letter's
    }

    void Mount(const std::vector<int>& disks) {
        std::string table = "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
        for (int n : disks) {
            const std::string id = std::to_string(100 + n);
            table += id + " 21 0:" + id + " / /mnt/m" + std::to_string(n) + " rw - ext4 /dev/x" + std::to_string(n) +
                     " rw\n";
        }
        WriteMountTable(table);
        kelvory::platform::MountTableChangedForTesting();
    }

    // The letter /mnt/m<n> has, or 0.
    static char LetterOf(int n) {
        for (const auto& drive : kelvory::platform::ListDrives()) {
            if (drive.mountPoint == "/mnt/m" + std::to_string(n)) return drive.letter;
        }
        return 0;
    }

    static std::vector<int> Disks(int from, int to) {
        std::vector<int> disks;
        for (int n = from; n < to; ++n) disks.push_back(n);
        return disks;
    }

    static std::vector<int> Without(std::vector<int> disks, std::initializer_list<int> gone) {
        for (int n : gone) disks.erase(std::find(disks.begin(), disks.end(), n));
        return disks;
    }
};

// Letters as long as drives come: a gone mount's letter is given again, the one
// free longest first; a mount that finds none free waits for the first one
// freed; and no mount still there ever changes its letter.
TEST_F(DriveLetters, AGoneMountsLetterIsGivenAgainTheOneFreeLongestFirst) {
    const std::vector<int> all = Disks(0, 23);  // D: to Z:
    struct Step {
        const char* what;
        std::vector<int> mounted;
        std::vector<std::pair<int, char>> letters;  // disk, letter (0: none yet)
    };
    const Step steps[] = {
        {"23 mounts take D: to Z: in order", all, {{0, 'D'}, {1, 'E'}, {3, 'G'}, {22, 'Z'}}},
        {"G: is let go first", Without(all, {3}), {}},
        {"E: after it", Without(all, {1, 3}), {}},
        {"a new mount takes the letter free longest", Without(Disks(0, 24), {1, 3}), {{23, 'G'}}},
        {"the next one the other", Without(Disks(0, 25), {1, 3}), {{24, 'E'}}},
        {"with none free a mount waits, unlettered", Without(Disks(0, 26), {1, 3}), {{25, 0}}},
        {"it takes the first letter freed", Without(Disks(0, 26), {1, 3, 24}), {{25, 'E'}}},
        {"two that go at once are freed in table order", Without(Disks(0, 26), {0, 1, 2, 3, 24}), {}},
        {"so are two that come at once given", Without(Disks(0, 28), {0, 1, 2, 3, 24}), {{26, 'D'}, {27, 'F'}}},
    };
    std::map<int, char> known;  // every disk's letter so far
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        Mount(step.mounted);
        for (const auto& [disk, letter] : step.letters) {
            EXPECT_EQ(LetterOf(disk), letter) << "/mnt/m" << disk;
            known[disk] = letter;
        }
        for (int disk : step.mounted) {
            if (known.count(disk) && known[disk] != 0) continue;
            known[disk] = LetterOf(disk);  // from the first step on, every one has its letter
        }
        for (int disk : step.mounted) EXPECT_EQ(LetterOf(disk), known[disk]) << "/mnt/m" << disk << " moved";
        EXPECT_EQ(kelvory::platform::ListDrives().size(), std::min<size_t>(step.mounted.size(), 23) + 1);
    }
}

// A thread that opened or made a file on a drive keeps its letter in use until
// it ends, the drive gone or not: no later mount's file is reached through it.
// A thread that only asked where a path is keeps nothing.
TEST_F(DriveLetters, ALetterIsInUseWhileAThreadThatMadeAFileThereRuns) {
    const std::vector<int> all = Disks(0, 23);
    Mount(all);
    ASSERT_EQ(LetterOf(1), 'E');
    ASSERT_EQ(LetterOf(2), 'F');
    ASSERT_EQ(LetterOf(3), 'G');

    // Each thread maps its path, then waits until it is told to end.
    struct Held {
        std::promise<void> mapped, end;
        std::thread thread;
    };
    const auto hold = [](Held* held, std::string path, bool forFile) {
        held->thread = std::thread([held, path, forFile, ended = held->end.get_future()]() mutable {
            int error = 0;
            if (forFile) {
                EXPECT_TRUE(kelvory::platform::MapWin32PathOnDrive(path.c_str(), &error)) << path;
            } else {
                EXPECT_TRUE(kelvory::platform::MapWin32Path(path.c_str(), &error)) << path;
            }
            held->mapped.set_value();
            ended.wait();
        });
        held->mapped.get_future().wait();
    };
    Held test, asker, first, second;
    hold(&test, "E:\\1394ABCD.TMP", true);
    hold(&asker, "F:\\1394ABCD.TMP", false);
    hold(&first, "G:\\1394ABCD.TMP", true);
    hold(&second, "g:\\1394ABCD.TMP", true);

    Mount(Without(Disks(0, 27), {1, 2, 3}));  // E:, F: and G: go; four come
    EXPECT_EQ(LetterOf(23), 'F') << "only F: is free";
    for (int disk : {24, 25, 26}) EXPECT_EQ(LetterOf(disk), 0) << "/mnt/m" << disk << " took a letter in use";
    int error = 0;
    EXPECT_FALSE(kelvory::platform::MapWin32Path("E:\\1394ABCD.TMP", &error));
    EXPECT_EQ(error, -ENOMEDIUM) << "the test's letter is not ready, and stands for no other drive";
    EXPECT_EQ(GetDriveTypeA("E:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));

    const auto end = [](Held* held) {
        held->end.set_value();
        held->thread.join();
    };
    end(&asker);
    end(&first);
    EXPECT_EQ(LetterOf(24), 0) << "G: is still in use by the second thread";
    end(&test);
    EXPECT_EQ(LetterOf(24), 'E') << "the first to wait takes the letter freed, at the next look";
    EXPECT_EQ(LetterOf(25), 0);
    end(&second);
    EXPECT_EQ(LetterOf(25), 'G');
    EXPECT_EQ(LetterOf(26), 0) << "every letter is in use again";
}

// A station holds a queued drive's letter from its coming: gone before its
// test, the drive's letter goes to no other mount until the hold is closed.
TEST_F(DriveLetters, AHeldLetterGoesToNoOtherMountUntilItIsLetGo) {
    Mount(Disks(0, 23));
    ASSERT_EQ(LetterOf(1), 'E');
    HANDLE hold = KxHoldDriveLetterA("e:");
    ASSERT_NE(hold, nullptr);
    SetLastError(0);
    EXPECT_EQ(KxHoldDriveLetterA("C:\\x"), nullptr) << "a root only";
    Mount(Without(Disks(0, 24), {1}));  // E: goes; one comes
    EXPECT_EQ(LetterOf(23), 0) << "E: is held: every letter is in use";
    EXPECT_EQ(GetDriveTypeA("E:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR));
    EXPECT_TRUE(CloseHandle(hold));
    EXPECT_EQ(LetterOf(23), 'E') << "let go: the waiting mount takes it";
    EXPECT_EQ(KxHoldDriveLetterA("A:"), nullptr) << "a letter of no mount is not held";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(DriveTable, TheMountTableIsReadAgainOnlyWhenItChanged) {
    ASSERT_EQ(GetDriveTypeA("E:\\"), static_cast<UINT>(DRIVE_REMOVABLE));
    // Taken after a first call, so the initial reading is already counted.
    const int reads = kelvory::platform::MountTableReadsForTesting();
    int error = 0;
    for (int i = 0; i < 100; ++i) kelvory::platform::MapWin32Path("E:\\x", &error);
    EXPECT_EQ(kelvory::platform::MountTableReadsForTesting(), reads) << "read again without a change";
    kelvory::platform::MountTableChangedForTesting();
    // The report of a change does not have to read anything itself; after this next use the count
    // must have grown by exactly one.
    GetDriveTypeA("E:\\");
    EXPECT_EQ(kelvory::platform::MountTableReadsForTesting(), reads + 1);
}

TEST_F(DriveTable, PartsOfAFilesystemMountedOnTheirOwnGetNoLetter) {
    // The fourth field is the root within the filesystem. "/" is the whole of it, while
    // /containers/abc/hostname and /exports/data are parts bound elsewhere. /@home is not "/"
    // either, but it is the btrfs subvolume named in subvol=, so it counts as a drive.
    WriteMountTable(
        "21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "50 21 254:3 /containers/abc/hostname /etc/hostname rw - ext4 /dev/vdb rw\n"
        "51 21 254:3 /exports/data /srv/data rw - ext4 /dev/vdb rw\n"
        "52 21 0:60 /@home /home rw - btrfs /dev/sdd1 rw,subvol=/@home\n");
    kelvory::platform::MountTableChangedForTesting();
    // Drops the letters handed out before, so the list is built from this table alone.
    kelvory::platform::ClearDriveLetterMappingsForTesting();
    const auto drives = kelvory::platform::ListDrives();
    ASSERT_EQ(drives.size(), 2u) << "a single file or a bound directory is no drive; a btrfs subvolume is";
    EXPECT_EQ(drives[1].mountPoint, "/home");
}

TEST_F(DriveTable, AnUnreadableTableGivesUnknownDrives) {
    // The mount table named here does not exist. That must give DRIVE_UNKNOWN, which differs from
    // the DRIVE_NO_ROOT_DIR of a letter without a mount.
    kelvory::platform::SetDriveSourcesForTesting(DriveSources{(scratch_.directory() / "missing").string(), sys_.string()});
    EXPECT_EQ(GetDriveTypeA("C:\\"), static_cast<UINT>(DRIVE_UNKNOWN));
}

// The helper refuses, and the layer never asks it for, a FUSE filesystem a user
// mounted: what the mount table's options say of who runs the daemon.
TEST(MountRules, AFuseFilesystemIsAUsersOwnWhenAUserMountedIt) {
    struct Case {
        const char* fsType;
        const char* options;
        bool usersOwn;
    };
    const Case cases[] = {
        {"fuse.sshfs", "rw,nosuid,nodev,relatime,user_id=1000,group_id=1000", true},
        {"fuse", "rw,relatime,user_id=65534,group_id=65534,allow_other", true},
        {"fuseblk", "rw,relatime,user_id=0,group_id=0,allow_other,blksize=4096", false},  // ntfs-3g from udisks2
        {"fuseblk", "rw,user_id=00,group_id=0", false},
        {"fuse", "rw,user_id=,group_id=0", true},  // no number: not known to be root's
        {"fuse.portal", "rw,nosuid,nodev", false},  // no daemon's owner given
        {"ext4", "rw,relatime,user_id=1000", false},  // not FUSE at all
        {"fusectl", "rw,user_id=1000", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kelvory::platform::IsFuseMountedByUser(c.fsType, c.options), c.usersOwn)
            << c.fsType << " " << c.options;
    }
}

// A path is on the drive of the mount that holds it: under a mount with no
// letter (/proc, a system path) it is on no drive, never on C: around it.
TEST(DriveTableOnThisMachine, APathIsOnTheDriveOfTheMountThatHoldsIt) {
    kelvory::platform::SetDriveSourcesForTesting(DriveSources{});
    EXPECT_EQ(KxGetDriveOfPathA("/"), 'C');
    SetLastError(0xdeadbeef);
    EXPECT_EQ(KxGetDriveOfPathA("/proc/self"), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(DriveTableOnThisMachine, RootIsAlwaysC) {
    const std::string text = Described("C:");
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with the mount point "/".
    EXPECT_EQ(text.rfind("/ (", 0), 0u) << text << " error " << GetLastError();
    const UINT type = GetDriveTypeA("C:\\");
    EXPECT_TRUE(type == DRIVE_FIXED || type == DRIVE_REMOVABLE || type == DRIVE_REMOTE) << type;
}

}  // namespace

namespace {

using kelvory::testing::DeadFuseMount;

TEST(DriveTableOnThisMachine, ADeadMountHoldsNeitherTheTableNorAnyOtherDrive) {
    DeadFuseMount dead;
    if (!dead.ok()) GTEST_SKIP() << "needs root and /dev/fuse";
    // timeout exits with 124 when it had to stop the command, and the shift takes the exit code
    // out of the wait status. Any other code means that stat came back, and the test would prove
    // nothing.
    ASSERT_EQ(std::system(("timeout 2 stat -- " + dead.directory() + " >/dev/null 2>&1").c_str()) >> 8, 124)
        << "the mount answered: not dead";

    kelvory::platform::SetDriveSourcesForTesting(DriveSources{});
    // Shared with the thread, which may still hang in the dead mount when the test has failed and
    // returned; the promise and the copied path then still belong to it.
    auto done = std::make_shared<std::promise<char>>();
    std::future<char> letter = done->get_future();
    // Detached, because joining a thread that the mount holds would hang the whole run in place of
    // failing this test.
    std::thread([done, mountPoint = dead.directory()] {
        char found = 0;
        for (const auto& drive : kelvory::platform::ListDrives()) {
            if (drive.mountPoint == mountPoint) found = drive.letter;
            // Asks for the facts and type of all drives, the dead one included, since a single
            // silent mount must not hold up the others.
            Described(std::string{drive.letter, ':'}.c_str());
            GetDriveTypeA(std::string{drive.letter, ':', '\\'}.c_str());
        }
        done->set_value(found);
    }).detach();
    // Not a time limit on speed: a drive table that touches the mount never returns.
    ASSERT_EQ(letter.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "held by the dead mount";
    // 0 is what the thread reports when no drive had this mount point.
    EXPECT_NE(letter.get(), 0) << "a FUSE mount is a drive like any other";
}

}  // namespace

namespace {

// A filesystem that a FUSE daemon runs over a disk is tested only with that
// disk's device at hand; a test file is refused before it is made without it.
TEST_F(DriveTable, ADaemonsDiskThatCannotBeHadIsRefusedBeforeTheTestFileIsMade) {
    const fs::path mount = scratch_.directory() / "ntfs";
    fs::create_directory(mount);
    const fs::path notADevice = scratch_.directory() / "not-a-device";
    std::ofstream(notADevice) << "";
    // Leads to a device that does exist, so the refusal in this case is for the link itself and
    // not for a missing target.
    fs::create_symlink("/dev/null", scratch_.directory() / "link-to-a-device");
    struct Case {
        const char* what;
        std::string source;
        const char* code;
    };
    // Each cause has an error code of its own, which has to reach the user in the message.
    const Case cases[] = {
        {"no device at the name", "/dev/kelvory-no-such-device", "00000002h"},
        {"a regular file at the name", notADevice.string(), "00000037h"},
        {"a link at the name", (scratch_.directory() / "link-to-a-device").string(), "00000781h"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The daemon's mount is the second line, so it becomes D: after the root's C:. The sources
        // are set anew in each round, and D: then stands for this round's source.
        WriteMountTable("21 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                        "40 21 8:97 / " + mount.string() + " rw - fuseblk " + c.source + " rw,user_id=0\n");
        kelvory::platform::SetDriveSourcesForTesting(DriveSources{mountinfo_.string(), sys_.string(), dev_.string()});
        ASSERT_EQ(GetDriveTypeA("D:\\"), static_cast<UINT>(DRIVE_FIXED));
        char name[MAX_PATH];
        SetLastError(0xdeadbeef);
        // The refusal must come before the file is created, as the empty directory confirms below;
        // a check made afterwards would leave a file behind.
        EXPECT_EQ(GetTempFileNameA("D:\\", "1394", 0, name), 0u);
        EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
        EXPECT_TRUE(fs::is_empty(mount)) << "a test file was made";

        DWORD deviceError = 0;
        // Returns the kind of limit and, through the second argument, the error met at the device;
        // the text below is built from both and from the drive's facts.
        const DWORD limit = KxGetUnbufferedLimitA("D:\\", &deviceError);
        EXPECT_EQ(limit, static_cast<DWORD>(KXUL_DEVICE_REFUSED));
        KXDRIVEFACTS facts;
        ASSERT_TRUE(KxGetDriveFactsA("D:", &facts));
        EXPECT_EQ(DescribeUnbufferedLimit(facts, limit, deviceError),
                  "Its filesystem runs in a FUSE daemon (such as ntfs-3g or exfat-fuse) that reads the drive through "
                  "the kernel's cache, and Kelvory cannot open the drive's device " + c.source +
                  " to empty that cache (error " + c.code + "). Run Kelvory as root, or mount the drive with the "
                  "kernel's own driver (ntfs3 for NTFS, exfat for exFAT).");
    }
}

TEST_F(DriveTable, ALocalDaemonsFilesystemSaysReadsMayComeFromItsCache) {
    // The fixture's own table uses C to K, so the added line becomes L:.
    WriteMountTable(std::string(kMachine) + "40 21 0:60 / /mnt/merged rw - fuse.mergerfs disks rw\n");
    kelvory::platform::MountTableChangedForTesting();
    EXPECT_EQ(Described("J:"), "/mnt/remote (user@host:/, fuse.sshfs)") << "a network drive is not tested at all";
    EXPECT_EQ(Described("L:"), "/mnt/merged (disks, fuse.mergerfs), through a filesystem daemon: reads may come from its cache");
}

TEST_F(DriveTable, APathOnAGoneDriveIsDescribedWhereItWas) {
    KXPATHLOCATION location;
    // Asked while the stick is mounted, so that E: has been given to it before the line
    // disappears.
    ASSERT_TRUE(KxGetPathLocationA("E:\\1394ABCD.TMP", &location));
    EXPECT_EQ(DescribeLocation(location), "/media/stick/1394ABCD.TMP");
    std::string withoutStick = kMachine;
    // Removes exactly the stick's line, up to the start of the next one.
    withoutStick.erase(withoutStick.find("31 21"), withoutStick.find("32 21") - withoutStick.find("31 21"));
    WriteMountTable(withoutStick);
    kelvory::platform::MountTableChangedForTesting();
    ASSERT_TRUE(KxGetPathLocationA("E:\\1394ABCD.TMP", &location));
    // The mount is gone from the table, so the mount point and the device must come from what was
    // remembered for the letter.
    EXPECT_EQ(DescribeLocation(location), "/media/stick/1394ABCD.TMP, on /dev/sdb1, no longer mounted");
    SetLastError(0xdeadbeef);
    // L: was never given to a mount, so nothing is remembered for it and the call fails.
    EXPECT_FALSE(KxGetPathLocationA("L:\\1394ABCD.TMP", &location));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
