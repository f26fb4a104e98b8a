// A session that ends (SIGTERM, SIGHUP) or a Ctrl+C (SIGINT) during a test, while
// the worker is stuck inside a hung write: the test file is deleted and the
// process ends as the signal says. Each case runs in a child process.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "tests/support/fault_backend.h"
#include "platform/kernel32/own_files.h"
#include "tests/support/aligned_buffer.h"
#include "tests/support/temp_drive.h"

namespace {

using kelvory::testing::TempDrive;

// In the child: makes the test file, blocks a write to it, says the file's name
// on `report`, and waits for the signal.
[[noreturn]] void HangInAWrite(const TempDrive& drive, int report) {
    char name[MAX_PATH] = {};
    if (!GetTempFileNameA(drive.Win32Path().c_str(), "1394", 0, name)) _exit(2);
    auto faults = std::make_shared<kelvory::platform::FaultInjectingBackend>(
        kelvory::platform::MakePosixFileBackend(), "wblock=0");
    kelvory::platform::SetFileBackend(faults);
    std::thread([name] {
        kelvory::testing::AlignedBuffer buffer(65536, 1);
        HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_FLAG_WRITE_THROUGH | FILE_FLAG_NO_BUFFERING, nullptr);
        DWORD written = 0;
        WriteFile(file, buffer.data(), 65536, &written, nullptr);  // held here
    }).detach();
    if (!faults->WaitUntilBlocked(std::chrono::seconds(60))) _exit(3);
    const std::string text = std::string(name) + "\n";
    if (write(report, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(4);
    for (;;) pause();
}

// Runs `body` in a child process and waits until it says its file's name: the
// child's pid, or -1 (the child ended, or said nothing).
pid_t StartChild(void (*body)(const TempDrive&, int), const TempDrive& drive) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return -1;
    const pid_t child = fork();
    if (child == 0) {
        close(pipeEnds[0]);
        body(drive, pipeEnds[1]);
    }
    close(pipeEnds[1]);
    char name[MAX_PATH] = {};
    const ssize_t got = child > 0 ? read(pipeEnds[0], name, sizeof name - 1) : -1;
    close(pipeEnds[0]);
    if (child > 0 && got <= 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

TEST(EndingSignals, DeleteTheTestFileAndEndTheProcessAsTheSignalWould) {
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        TempDrive drive;
        const pid_t child = StartChild(HangInAWrite, drive);
        ASSERT_GT(child, 0) << "the child never reached its hung write";
        EXPECT_EQ(drive.Files().size(), 1u) << "no test file while the write hangs";

        kill(child, signalNumber);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the process did not end by the signal, status " << status;
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), signalNumber);
        }
        EXPECT_TRUE(drive.Files().empty()) << "the test file was left behind";
    }
}

// In the child: makes the test file, then has a worker make it again and again
// with CREATE_ALWAYS, as the passes of a test do, and says the file's name on
// `report`. A signal's handler deletes the file while the worker goes on: the
// worker must not make it anew before the process ends.
[[noreturn]] void RecreateInALoop(const TempDrive& drive, int report) {
    kelvory::platform::WaitForMakingsWithoutLimitForTesting();  // a loaded machine may be slow to finish one
    char name[MAX_PATH] = {};
    if (!GetTempFileNameA(drive.Win32Path().c_str(), "1394", 0, name)) _exit(2);
    std::thread([name] {
        for (;;) {
            HANDLE file = CreateFileA(name, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        }
    }).detach();
    const std::string text = std::string(name) + "\n";
    if (write(report, text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(4);
    for (;;) pause();
}

TEST(EndingSignals, AFileMadeAgainWhileTheSignalIsHandledIsDeletedToo) {
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        TempDrive drive;
        const pid_t child = StartChild(RecreateInALoop, drive);
        ASSERT_GT(child, 0) << "the child never made its file";
        kill(child, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
        ASSERT_TRUE(drive.Files().empty()) << "the test file was made again after the signal deleted it";
    }
}

// Ctrl+C with a console control routine: the routine is asked, on a thread of
// its own; while it takes Ctrl+C the process goes on, its file kept; once it
// does not, the process ends as Ctrl+C ends it, its file deleted first.
int g_routineReport = -1;
std::atomic<int> g_routineCalls{0};

BOOL TakeTheFirstCtrlC(DWORD ctrlType) {
    const char said = ctrlType == CTRL_C_EVENT ? 'c' : '?';
    if (write(g_routineReport, &said, 1) != 1) _exit(5);
    return ++g_routineCalls == 1;
}

TEST(EndingSignals, CtrlCGoesToTheConsoleRoutineFirst) {
    TempDrive drive;
    int named[2], asked[2];
    ASSERT_EQ(pipe(named), 0);
    ASSERT_EQ(pipe(asked), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(named[0]);
        close(asked[0]);
        g_routineReport = asked[1];
        if (!SetConsoleCtrlHandler(TakeTheFirstCtrlC, TRUE)) _exit(6);
        HangInAWrite(drive, named[1]);
    }
    close(named[1]);
    close(asked[1]);
    char name[MAX_PATH] = {};
    ASSERT_GT(read(named[0], name, sizeof name - 1), 0) << "the child never reached its hung write";
    close(named[0]);

    kill(child, SIGINT);
    char said = 0;
    ASSERT_EQ(read(asked[0], &said, 1), 1) << "the routine was not asked";
    EXPECT_EQ(said, 'c');
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "a Ctrl+C the routine took ended the process";
    EXPECT_EQ(drive.Files().size(), 1u);

    kill(child, SIGINT);
    ASSERT_EQ(read(asked[0], &said, 1), 1);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(asked[0]);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    EXPECT_TRUE(drive.Files().empty()) << "the test file was left behind";
}

}  // namespace
