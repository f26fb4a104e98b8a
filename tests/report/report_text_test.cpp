// What the report picks from the kernel's log, and what it names its file;
// and, inside tests/engine/guest_kernel_test.sh's guest, which names a real
// kernel's layered drive has.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "report/drive_names.h"
#include "report/identity_fields.h"
#include "report/report_header.h"
#include "report/report_text.h"
#include "tests/report/sweep_logs.h"

namespace {

// Builds the identity the tests below start from: the four names the kernel's log may use for a
// drive, with everything else zeroed. An empty string stands for a name that is not known, and the
// zeroed diskCount and layers mean no disks beneath and no layers until a test adds them. The
// strings are copied with strcpy, so each has to fit its field.
KXDRIVEIDENTITY Identity(const char* disk, const char* partition, const char* scsi, const char* usbPort) {
    KXDRIVEIDENTITY id{};  // what is not known is empty, as the layer leaves it
    std::strcpy(id.disk, disk);
    std::strcpy(id.partition, partition);
    std::strcpy(id.scsiAddress, scsi);
    std::strcpy(id.usbPort, usbPort);
    return id;
}

TEST(DriveNames, PickTheLinesAboutTheDriveOnly) {
    const CDriveNames stick(Identity("sdb", "sdb1", "6:0:0:0", "2-1"));
    // Each line not taken comes close to a name without being it. "sdba" goes on past "sdb",
    // "sdb2" is another partition of the same disk, "16:0:0:0" ends in the stick's SCSI address,
    // and "2-10", "2-1.4" and "12-1" each contain the port "2-1". A plain substring search would
    // take them all, so a name must match as a whole word.
    const struct {
        const char* line;
        bool named;
    } cases[] = {
        {"I/O error, dev sdb, sector 1234 op 0x1:(WRITE) flags 0x800 phys_seg 1 prio class 2", true},
        {"EXT4-fs (sdb1): I/O error while writing superblock", true},
        {"sd 6:0:0:0: [sdb] tag#0 UNKNOWN(0x2003) Result: hostbyte=0x07 driverbyte=DRIVER_OK", true},
        {"sd 6:0:0:0: Attached SCSI removable disk", true},
        {"usb 2-1: reset high-speed USB device number 3 using xhci_hcd", true},
        {"scsi host6: uas_eh_device_reset_handler start", false},
        {"I/O error, dev sdba, sector 1", false},
        {"EXT4-fs (sdb2): mounted filesystem", false},
        {"sd 16:0:0:0: [sdc] Attached SCSI disk", false},
        {"usb 2-10: new high-speed USB device number 9", false},
        {"usb 2-1.4: new full-speed USB device number 5", false},
        {"usb 12-1: device descriptor read/64, error -71", false},
    };
    for (const auto& c : cases) EXPECT_EQ(stick.Named(c.line), c.named) << c.line;
    // The order is partition, disk, SCSI address, then the USB port, which alone gets a word
    // before it.
    EXPECT_EQ(stick.Listed(), "sdb1, sdb, 6:0:0:0, usb 2-1");

    // With only the disk known, the three empty names must neither match every line, which the
    // loop30 check would catch, nor leave stray commas in the list.
    const CDriveNames loop(Identity("loop3", "", "", ""));
    EXPECT_TRUE(loop.Named("blk_update_request: I/O error, dev loop3, sector 0"));
    EXPECT_FALSE(loop.Named("blk_update_request: I/O error, dev loop30, sector 0"));
    EXPECT_EQ(loop.Listed(), "loop3");
}

// Adds a disk beneath `id`, with its partition, SCSI address and names.
void AddDiskBeneath(KXDRIVEIDENTITY* id, const char* disk, const char* partition, const char* scsi,
                    const char* model) {
    // The old count is the index of the new entry, so entries stay packed from 0 and diskCount
    // always equals the number filled in. The serial and USB port stay empty; a caller that needs
    // them sets them in disks[] afterwards.
    KXDRIVEIDENTITY::KXDISKBENEATH& beneath = id->disks[id->diskCount++];
    std::strcpy(beneath.disk, disk);
    std::strcpy(beneath.partition, partition);
    std::strcpy(beneath.scsiAddress, scsi);
    std::strcpy(beneath.vendor, "ATA");
    std::strcpy(beneath.model, model);
}

// A mirror of sda1 and sdb1, as the layer gives it: the first disk's fields,
// and both disks beneath.
KXDRIVEIDENTITY Mirror() {
    // The first disk appears twice, in the top-level fields and as disks[0], so whatever lists
    // names from both has to drop the repeats.
    KXDRIVEIDENTITY id = Identity("sda", "sda1", "0:0:0:0", "");
    std::strcpy(id.vendor, "ATA");
    std::strcpy(id.model, "WDC WD10EZEX-08W");
    AddDiskBeneath(&id, "sda", "sda1", "0:0:0:0", "WDC WD10EZEX-08W");
    AddDiskBeneath(&id, "sdb", "sdb1", "1:0:0:0", "ST1000DM003-1SB1");
    // Only the second disk gets a serial, so the header test sees a disk with one and a disk
    // without one.
    std::strcpy(id.disks[1].serial, "Z9A1B2C3");
    return id;
}

TEST(DriveNames, OfADriveMadeOfSeveralDisksTakeTheLinesOfEach) {
    KXDRIVEIDENTITY layered = Mirror();
    std::strcpy(layered.layers, "dm-0, md0");  // dm-crypt over the mirror
    const CDriveNames mirror(layered);
    // Lines of either disk count, and so do lines that name only a layer, such as the ext4 error
    // on dm-0. Other devices stay out: "md01" begins with "md0" but is not it, and sda2 is not the
    // partition the mirror uses.
    const struct {
        const char* line;
        bool named;
    } cases[] = {
        {"critical medium error, dev sda, sector 33792 op 0x0:(READ) flags 0x0 phys_seg 1 prio class 2", true},
        {"sd 0:0:0:0: [sda] tag#3 Sense Key : Medium Error [current]", true},
        {"I/O error, dev sdb, sector 2048 op 0x1:(WRITE) flags 0x800 phys_seg 1 prio class 2", true},
        {"sd 1:0:0:0: [sdb] Synchronizing SCSI cache", true},
        {"md/raid1:md0: Disk failure on sdb1, disabling device.", true},
        {"sd 2:0:0:0: [sdc] Attached SCSI disk", false},
        {"I/O error, dev sdc, sector 1", false},
        {"EXT4-fs (sda2): mounted filesystem", false},
        {"EXT4-fs error (device dm-0): ext4_find_entry:1683: inode #2: comm ls: reading directory lblock 0", true},
        {"md/raid1:md0: sdb1: rescheduling sector 0", true},
        {"EXT4-fs error (device dm-10): bad block", false},
        {"md: md01 stopped.", false},
    };
    for (const auto& c : cases) EXPECT_EQ(mirror.Named(c.line), c.named) << c.line;
    // Layers come first, then each disk's partition and disk, then the SCSI addresses together. No
    // USB port is known here, so none is listed.
    EXPECT_EQ(mirror.Listed(), "dm-0, md0, sda1, sda, sdb1, sdb, 0:0:0:0, 1:0:0:0");

    // The entry beneath repeats all four names of the top-level fields, and each must still be
    // listed once.
    KXDRIVEIDENTITY one = Identity("sdb", "sdb1", "6:0:0:0", "2-1");
    AddDiskBeneath(&one, "sdb", "sdb1", "6:0:0:0", "Ultra");
    std::strcpy(one.disks[0].usbPort, "2-1");
    EXPECT_EQ(CDriveNames(one).Listed(), "sdb1, sdb, 6:0:0:0, usb 2-1") << "one disk: each name once";
}

TEST(ReportText, HeaderNamesEveryDiskOfADriveMadeOfSeveral) {
    CReportHeader header;
    header.letter = 'E';
    header.identity = Mirror();
    const std::string text = HeaderText(header);
    EXPECT_NE(text.find("Whole disk:       /dev/sda\n"), std::string::npos) << text;
    // Vendor and model stand in brackets after each device, and the serial follows only where it
    // is known, so sda's brackets end after its model.
    EXPECT_NE(text.find("Disks:            /dev/sda (ATA WDC WD10EZEX-08W), /dev/sdb (ATA ST1000DM003-1SB1, serial "
                        "Z9A1B2C3)\n"),
              std::string::npos)
        << text;
    std::strcpy(header.identity.layers, "md0");
    EXPECT_NE(HeaderText(header).find("Layers:           md0\n"), std::string::npos);
    // One disk: the rows around it say it all, and no layer is said where there is none.
    header.identity = KXDRIVEIDENTITY{};
    // The reset just above also clears the "md0" set earlier; left in place, it would bring back
    // the Layers row that the last check wants gone. The single disk is filled in both places, so
    // the missing Disks row comes from the count of one and not from an empty entry.
    header.identity.diskCount = 1;
    std::strcpy(header.identity.disk, "sdb");
    std::strcpy(header.identity.disks[0].disk, "sdb");
    const std::string single = HeaderText(header);
    EXPECT_EQ(single.find("Disks:"), std::string::npos) << single;
    EXPECT_EQ(single.find("Layers:"), std::string::npos) << single;
}

TEST(ReportText, FileNameSortsByTimeAndSaysWhichDrive) {
    KXDRIVEIDENTITY id = Identity("sdb", "sdb1", "6:0:0:0", "2-1");
    std::strcpy(id.vendor, "SanDisk");
    // The spaces, slash and dot check the cleaning of names: " / " shrinks to one underscore and
    // "3.2" becomes "3_2". In the time, colons become hyphens and the UTC offset is dropped. The
    // partition, SCSI address and port are not part of the file name.
    std::strcpy(id.model, "Ultra Fit / 3.2");
    std::strcpy(id.serial, "4C530001");
    EXPECT_EQ(ReportFileName("2026-12-15T14:03:27+01:00", id), "2026-12-15T14-03-27_sdb_SanDisk_Ultra_Fit_3_2_4C530001.log");
    // With nothing known of the drive, the name is the time alone, with no underscores left over
    // from the empty fields.
    const KXDRIVEIDENTITY bare = Identity("", "", "", "");
    EXPECT_EQ(ReportFileName("2026-12-15T14:03:27-05:00", bare), "2026-12-15T14-03-27.log");
}

TEST(ReportText, AKernelLogThatCannotBeReadSaysWhyAndWhatWouldHelp) {
    // The first two rows are logs that could be read, where the words are just the source's name.
    // The third has no source, access denied and the restriction flag set, which brings the long
    // explanation and its two remedies.
    const struct {
        KXKERNELLOGSOURCE source;
        const char* says;
    } cases[] = {
        {{KXKL_KMSG, 0, FALSE}, "/dev/kmsg"},
        {{KXKL_JOURNAL, 0, FALSE}, "the systemd journal"},
        {{KXKL_NONE, ERROR_ACCESS_DENIED, TRUE},
         "/dev/kmsg cannot be read (only root may read the kernel log on this system: kernel.dmesg_restrict is 1), "
         "and no systemd journal of the system is readable by you. To let Kelvory read the kernel's messages, add "
         "yourself to the adm group (sudo usermod -aG adm $USER, then log in again), or let every user read the "
         "kernel log (sudo sysctl kernel.dmesg_restrict=0)."},
    };
    for (const auto& c : cases) EXPECT_EQ(KernelLogWords(c.source), c.says);
    // An error other than the restricted case is given as eight hex digits, so
    // ERROR_FILE_NOT_FOUND, which is 2, reads 00000002h. Searching backwards from position 0 can
    // only match at the start, which makes this a prefix check; the words after it are left open.
    const std::string other = KernelLogWords({KXKL_NONE, ERROR_FILE_NOT_FOUND, FALSE});
    EXPECT_EQ(other.rfind("/dev/kmsg cannot be read (error 00000002h), and no systemd journal", 0), 0u) << other;
}

TEST(ReportText, SummaryGivesTheVerdictOfTheLog) {
    // In the second row a warning follows the verdict line, so the verdict cannot simply be read
    // off the log's last line. The third has no verdict line at all.
    const struct {
        std::vector<std::string> lines;
        const char* verdict;
    } cases[] = {
        {{"*** STARTING TEST ***", "Test completed in 1.000 seconds", "*** TEST COMPLETE - NO FAILURES DETECTED ***"},
         "no failures detected"},
        {{"Write failed with 0000045Dh", "*** TEST COMPLETE - !!!FAILURES!!! DETECTED ***",
          "WARNING: the test file F:\\139A84B.TMP could not be deleted (error 00000015h)."},
         "FAILURES DETECTED"},
        {{"TEST IN PROCESS ON DRIVE E: - PLEASE WAIT...", "Could not create a test file in /media/x (drive E:)."},
         "not tested: the test could not start"},
    };
    for (const auto& c : cases) {
        CReportSummary summary;
        summary.run = ReadRunResult(c.lines);
        const std::string text = ClosingText(summary);
        EXPECT_NE(text.find(std::string("Verdict:          ") + c.verdict + "\n"), std::string::npos) << text;
        // The newlines on both sides require each log line to be in the closing text whole and on
        // a line of its own.
        for (const std::string& line : c.lines) EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line;
    }
}

// What the summary says was moved is the run's count (the JSON's too), at the
// speed the layer timed those transfers at; a transfer that failed moved none
// of its pass and is named.
TEST(ReportText, SummarySaysWhatTheRunMovedAndWhichTransferFailed) {
    using test_logs::Ending;
    // Pass 0 moves 128 sectors, 65,536 bytes, and pass 1 moves 129, 66,048 bytes, together
    // 131,584. Over 65,792 microseconds that is 2 bytes per microsecond, or 2.0 MB/s; one read of
    // 65,536 bytes in 32,768 gives the same. With nothing moved and no time measured, no speed is
    // given.
    const struct {
        int passes;
        Ending ending;
        unsigned long long writeMicroseconds, readMicroseconds;  // of the transfers that succeeded
        const char *written, *read;
    } cases[] = {
        {2, Ending::kNoFailures, 65792, 65792, "131,584 bytes in 2 writes, 2.0 MB/s", "131,584 bytes in 2 reads, 2.0 MB/s"},
        {1, Ending::kMiscompares, 65792, 65792, "131,584 bytes in 2 writes, 2.0 MB/s",
         "131,584 bytes in 2 reads, 2.0 MB/s"},
        {0, Ending::kWriteFails, 0, 0, "0 bytes in 0 writes; the write of pass 0 failed", "0 bytes in 0 reads"},
        {1, Ending::kReadFails, 65792, 32768, "131,584 bytes in 2 writes, 2.0 MB/s",
         "65,536 bytes in 1 read, 2.0 MB/s; the read of pass 1 failed"},
    };
    for (const auto& c : cases) {
        CReportSummary summary;
        summary.run = ReadRunResult(test_logs::RunLog(c.passes, c.ending));
        // Counts and bytes come from the parsed log, while the times are set by hand, so each
        // row's times must suit the passes its log holds.
        summary.transfers.writes.microseconds = c.writeMicroseconds;
        summary.transfers.reads.microseconds = c.readMicroseconds;
        const std::string text = ClosingText(summary);
        EXPECT_NE(text.find(std::string("\nWritten:          ") + c.written + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("\nRead:             ") + c.read + "\n"), std::string::npos) << text;
    }
}

// The drive mounted at $KELVORY_GUEST_MOUNT, a device-mapper stack over the
// guest's disks: the disks the layer finds beneath it and the names the report
// looks for in the kernel's log, for the script to judge. Skipped when the
// variable is not set.
TEST(GuestKernel, NamesOfTheDriveMountedThere) {
    const char* mountPoint = std::getenv("KELVORY_GUEST_MOUNT");
    if (!mountPoint) GTEST_SKIP() << "run by guest_kernel_test.sh only";
    // A result of 0 means no letter was assigned, and the error is read at once for the message.
    const char letter = KxGetDriveOfPathA(mountPoint);
    ASSERT_NE(letter, 0) << mountPoint << " got no letter: " << GetLastError();
    const KXDRIVEIDENTITY id = IdentityOfDrive(letter);
    const CDriveNames names(id);
    std::cout << "KELVORY-DISK: " << id.disk << "\nKELVORY-DISKS: " << DisksNamed(id)
              << "\nKELVORY-NAMES: " << names.Listed() << "\nKELVORY-LAYERS: " << id.layers << "\n";
    // Layers are joined by ", " with the topmost first. With a single layer, find returns npos and
    // substr keeps the whole string; with none, top is empty and the check below is skipped.
    const std::string layers = id.layers;
    const std::string top = layers.substr(0, layers.find(", "));
    if (!top.empty() && names.Named("EXT4-fs error (device " + top + "): ext4_find_entry: reading directory")) {
        std::cout << "KELVORY-NAMED-LAYER: " << top << "\n";
    }
    // A disk whose line is not recognised prints nothing and does not fail the test, so the script
    // has to look for the KELVORY-NAMED line of each disk it expects.
    for (DWORD i = 0; i < DiskCountOf(id); ++i) {
        const std::string line = std::string("I/O error, dev ") + id.disks[i].disk + ", sector 0";
        if (names.Named(line)) std::cout << "KELVORY-NAMED: " << line << "\n";
    }
    std::cout << std::flush;
}

}  // namespace
