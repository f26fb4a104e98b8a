// What the report picks from the kernel's log, and what it names its file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "report/drive_names.h"
#include "report/report_text.h"
#include "tests/report/sweep_logs.h"

namespace {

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
    EXPECT_EQ(stick.Listed(), "sdb1, sdb, 6:0:0:0, usb 2-1");

    const CDriveNames loop(Identity("loop3", "", "", ""));
    EXPECT_TRUE(loop.Named("blk_update_request: I/O error, dev loop3, sector 0"));
    EXPECT_FALSE(loop.Named("blk_update_request: I/O error, dev loop30, sector 0"));
    EXPECT_EQ(loop.Listed(), "loop3");
}

TEST(ReportText, FileNameSortsByTimeAndSaysWhichDrive) {
    KXDRIVEIDENTITY id = Identity("sdb", "sdb1", "6:0:0:0", "2-1");
    std::strcpy(id.vendor, "SanDisk");
    std::strcpy(id.model, "Ultra Fit / 3.2");
    std::strcpy(id.serial, "4C530001");
    EXPECT_EQ(ReportFileName("2026-12-15T14:03:27+01:00", id), "2026-12-15T14-03-27_sdb_SanDisk_Ultra_Fit_3_2_4C530001.log");
    const KXDRIVEIDENTITY bare = Identity("", "", "", "");
    EXPECT_EQ(ReportFileName("2026-12-15T14:03:27-05:00", bare), "2026-12-15T14-03-27.log");
}

TEST(ReportText, AKernelLogThatCannotBeReadSaysWhyAndWhatWouldHelp) {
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
    const std::string other = KernelLogWords({KXKL_NONE, ERROR_FILE_NOT_FOUND, FALSE});
    EXPECT_EQ(other.rfind("/dev/kmsg cannot be read (error 00000002h), and no systemd journal", 0), 0u) << other;
}

TEST(ReportText, SummaryGivesTheVerdictOfTheLog) {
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
        for (const std::string& line : c.lines) EXPECT_NE(text.find("\n" + line + "\n"), std::string::npos) << line;
    }
}

// What the summary says was moved is the run's count (the JSON's too), at the
// speed the layer timed those transfers at; a transfer that failed moved none
// of its pass and is named.
TEST(ReportText, SummarySaysWhatTheRunMovedAndWhichTransferFailed) {
    using test_logs::Ending;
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
        summary.transfers.writes.microseconds = c.writeMicroseconds;
        summary.transfers.reads.microseconds = c.readMicroseconds;
        const std::string text = ClosingText(summary);
        EXPECT_NE(text.find(std::string("\nWritten:          ") + c.written + "\n"), std::string::npos) << text;
        EXPECT_NE(text.find(std::string("\nRead:             ") + c.read + "\n"), std::string::npos) << text;
    }
}

}  // namespace
