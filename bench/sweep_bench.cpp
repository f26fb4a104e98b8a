// The sweep benchmark, on the path users take: the program's own worker procedure
// through a real drive letter that the real drive table gives a real mount (a
// loop-mounted ext4 when run as root, else the given directory's own mount), with
// a real list box on the offscreen platform, against the raw-syscall floor (the
// same 897 create/write/close/open/read/close/compare steps with the same flags,
// nothing else) in the same place, interleaved, and the same sweep as the terminal
// front end runs it (no view, no UI thread). Both front ends run it with the test's
// report watching and writing beside it, as they do; the dialog's sweep also runs
// without, to show the report's cost. Also: CPU time of each, the cost of the
// page-cache check, a cross-thread SendMessageA, a 4,489-line refill from a
// worker, idle CPU, and CPU while a test waits on a hung write.
//
// The terminal row times the whole program as a user runs it, `kelvory --test
// DIR --yes`, start to exit, against the floor as a whole process of its own
// (this program with --floor-process DIR), taking turns.
//
// Usage: kelvory_bench [--rounds N] [DIRECTORY]   (10 rounds, the sweep and the floor taking
// turns at going first; without DIRECTORY a loop-mounted ext4 as root, else the mount of /var/tmp)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/sweep.h"
#include "engine/sweep_log.h"
#include "platform/afx/afxwin.h"
#include "platform/kernel32/direct_io.h"
#include "platform/kxservices/drive_table.h"
#include "tests/support/fault_backend.h"
#include "platform/kernel32/file_backend.h"
#include "report/drive_report.h"
#include "platform/user32/list_box.h"
#include "platform/user32/messages.h"
#include "tests/support/loop_device.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

CWinApp g_benchApplication;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the UI loop until `done()`; a 1 ms timer looks, since the last event may
// come before it is true. Not used around the sweep, where the wake-ups would count.
void RunLoopUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(1);
    if (!done()) loop.exec();
}

// A window that ends the UI loop when WM_TEST_DONE arrives.
class NotifyWindow final : public QWidget, public HWND__ {
public:
    NotifyWindow() : QWidget(nullptr), HWND__(this, 0, nullptr) {}
    LRESULT ClassProc(UINT message, WPARAM, LPARAM) override {
        if (message == WM_TEST_DONE) {
            done = true;
            loop.quit();
        }
        return 0;
    }
    bool done = false;
    QEventLoop loop;
};

// The program's sweep, as the terminal front end runs it: a list with no view,
// every message handled on the worker, the main thread looking at the progress
// line every 20 ms, the report beside it.
double TimeTerminalSweep(char letter) {
    HWND window = CreateWindowExA(0, "LISTBOX", nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    CListBox list;
    list.Attach(window);
    TestParams params{window, letter, &list};
    const auto start = Clock::now();
    CTestReport* report = CTestReport::Begin(letter, window, nullptr, nullptr);
    CWinThread* thread = AfxBeginThread(TestThreadProc, &params, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    thread->m_bAutoDelete = FALSE;
    thread->ResumeThread();
    char line[128];
    while (WaitForSingleObject(thread->m_hThread, 20) == WAIT_TIMEOUT) {
        if (list.GetCount() == 2) SendMessageA(window, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(line));
    }
    const double seconds = SecondsSince(start);
    delete thread;
    const int count = list.GetCount();
    report->Finish(CTestReport::LinesOf(list));
    list.Detach();
    DestroyWindow(window);
    if (count != sweep_log::kWholeLogLines) {
        std::fprintf(stderr, "the terminal sweep did not pass (%d lines)\n", count);
        std::exit(1);
    }
    return seconds;
}

// The program's sweep, as the dialog runs it: a worker thread and a shown list
// box, with the test's report beside it or without.
double TimeSweep(kelvory::platform::ListBoxControl& listControl, CListBox& list, char letter, bool withReport) {
    NotifyWindow notify;
    TestParams params{&notify, letter, &list};
    const auto start = Clock::now();
    CTestReport* report = withReport ? CTestReport::Begin(letter, &listControl, nullptr, nullptr) : nullptr;
    CWinThread* thread = AfxBeginThread(TestThreadProc, &params, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    thread->m_bAutoDelete = FALSE;
    thread->ResumeThread();
    if (!notify.done) notify.loop.exec();  // no polling timer while the sweep runs
    WaitForSingleObject(thread->m_hThread, INFINITE);
    const double seconds = SecondsSince(start);
    delete thread;
    if (report) report->Finish(CTestReport::LinesOf(list));
    char last[128] = {};
    const LRESULT count = SendMessageA(&listControl, LB_GETCOUNT, 0, 0);
    SendMessageA(&listControl, LB_GETTEXT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(last));
    if (count != sweep_log::kWholeLogLines || std::strcmp(last, sweep_log::kPassed) != 0) {
        std::fprintf(stderr, "the sweep did not pass (%ld lines, last: %s)\n", static_cast<long>(count), last);
        std::exit(1);
    }
    return seconds;
}

// The floor: the same file traffic straight on the system calls.
double TimeFloor(const fs::path& directory, unsigned char* written, unsigned char* read) {
    const std::string path = (directory / "kelvory-floor.TMP").string();
    const auto start = Clock::now();
    for (size_t sectors = sweep_log::kFirstSectors; sectors <= sweep_log::kLastSectors; ++sectors) {
        const size_t bytes = sectors * 512;
        int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_DIRECT | O_DSYNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 || write(fd, written, bytes) != static_cast<ssize_t>(bytes) || close(fd) != 0) {
            std::perror("floor write");
            std::exit(1);
        }
        fd = open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0 || ::read(fd, read, bytes) != static_cast<ssize_t>(bytes) || close(fd) != 0 ||
            std::memcmp(written, read, bytes) != 0) {
            std::perror("floor read");
            std::exit(1);
        }
    }
    const double seconds = SecondsSince(start);
    unlink(path.c_str());
    return seconds;
}

// Seconds from the start of `argv` to its exit, its output thrown away; exits
// the bench if it fails.
double TimeProcess(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t child = 0;
    int status = 0;
    const bool ran = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                     waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    const double seconds = SecondsSince(start);
    posix_spawn_file_actions_destroy(&actions);
    if (!ran) {
        std::fprintf(stderr, "%s did not pass (status %d)\n", args[0].c_str(), status);
        std::exit(1);
    }
    return seconds;
}

// Median microseconds of one SendMessageA from a worker to a window on the UI thread.
double SendRoundTripMicros(HWND window) {
    std::vector<double> micros;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int i = 0; i < 20000; ++i) {
            const auto start = Clock::now();
            SendMessageA(window, WM_NULL, 0, 0);
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        }
        done = true;
    });
    RunLoopUntil([&] { return done.load(); });
    worker.join();
    return Median(micros);
}

// Milliseconds for a worker to refill a shown list with 4,489 lines, and whether all arrived.
double RefillMillis(kelvory::platform::ListBoxControl& listControl, bool* complete) {
    std::atomic<bool> done{false};
    double millis = 0;
    std::thread worker([&] {
        const auto start = Clock::now();
        SendMessageA(&listControl, LB_RESETCONTENT, 0, 0);
        char line[64];
        for (int i = 0; i < sweep_log::kWholeLogLines; ++i) {
            std::snprintf(line, sizeof line, "File read matches file written %d", i);
            SendMessageA(&listControl, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
        }
        const LRESULT count = SendMessageA(&listControl, LB_GETCOUNT, 0, 0);
        SendMessageA(&listControl, LB_SETTOPINDEX, static_cast<WPARAM>(count - 1), 0);
        millis = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        done = true;
    });
    RunLoopUntil([&] { return done.load(); });
    worker.join();
    *complete = listControl.count() == sweep_log::kWholeLogLines;
    return millis;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Where the sweep runs: a letter of the real drive table and its root.
struct Target {
    char letter = 0;
    fs::path root;
    std::string what;
};

// The drive whose mount holds `directory` (the longest mount point it is under).
Target DriveHolding(const fs::path& directory) {
    Target best;
    for (const auto& drive : kelvory::platform::ListDrives()) {
        const std::string mount = drive.mountPoint;
        const std::string path = directory.string();
        const bool under = mount == "/" || path == mount || path.rfind(mount + "/", 0) == 0;
        if (under && mount.size() >= best.root.string().size()) best = Target{drive.letter, mount, ""};
    }
    return best;
}

// Microseconds of one page-cache check (three a pass: after the write, around the read).
double CacheCheckMicros(const fs::path& root, unsigned char* buffer) {
    const std::string path = (root / "kelvory-cachecheck.TMP").string();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_DIRECT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (write(fd, buffer, 524288) != 524288) {
        close(fd);
        unlink(path.c_str());
        return -1;
    }
    constexpr int kCalls = 20000;
    const auto start = Clock::now();
    long pages = 0;
    for (int i = 0; i < kCalls; ++i) pages += kelvory::platform::CountCachedPages(fd);
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kCalls;
    close(fd);
    unlink(path.c_str());
    return pages == 0 ? micros : -1;
}

// Making the chart of a whole run (897 passes, a stall, a kernel line), as the
// report's thread does after the test: milliseconds, median; and its size.
double ChartMillis(size_t* bytes) {
    CChartData data;
    data.letter = 'E';
    data.verdict = "NO FAILURES";
    for (int pass = 0; pass < sweep_log::kPasses; ++pass) {
        data.passes.writes.push_back({pass * 0.004, 1.0 + pass % 7, false});
        data.passes.reads.push_back({pass * 0.004 + 0.002, 0.3 + pass % 5 * 0.01, false});
    }
    data.stalls.push_back(CStall{412, "write", 276480, 1.6, 3.0});
    data.kernelLines.push_back({2.0, "sd 6:0:0:0: [sdb] tag#0 FAILED Result: hostbyte=DID_ERROR"});
    std::vector<double> millis;
    for (int i = 0; i < 21; ++i) {
        const auto start = Clock::now();
        *bytes = ChartSvg(data).size();
        millis.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    return Median(millis);
}

// CPU used by the whole process while the shown dialog sits idle for a second.
double IdleCpuPercent() {
    const double before = CpuSeconds();
    const auto start = Clock::now();
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * (CpuSeconds() - before) / SecondsSince(start);
}

// CPU used by the whole process for a second while a test waits on a write that
// does not return, its report watching the stall and counting it in the tooltip.
double StallCpuPercent(kelvory::platform::ListBoxControl& listControl, CListBox& list, char letter) {
    auto faults = std::make_shared<kelvory::platform::FaultInjectingBackend>(kelvory::platform::MakePosixFileBackend(),
                                                                             "wblock=2");
    kelvory::platform::SetFileBackend(faults);
    NotifyWindow notify;
    TestParams params{&notify, letter, &list};
    CTestReport* report = CTestReport::Begin(letter, &listControl, nullptr, nullptr);
    CWinThread* thread = AfxBeginThread(TestThreadProc, &params, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    thread->m_bAutoDelete = FALSE;
    thread->ResumeThread();
    faults->WaitUntilBlocked(std::chrono::minutes(1));
    RunLoopUntil([&] { return listControl.toolTip().contains("has not answered"); });
    const double percent = IdleCpuPercent();
    faults->Release();
    if (!notify.done) notify.loop.exec();
    WaitForSingleObject(thread->m_hThread, INFINITE);
    delete thread;
    report->Finish(CTestReport::LinesOf(list));
    kelvory::platform::SetFileBackend(nullptr);
    return percent;
}

}  // namespace

// The floor as a process of its own: this program, started to do nothing else.
int RunFloorProcess(const fs::path& directory) {
    auto* written = static_cast<unsigned char*>(std::aligned_alloc(4096, 524288));
    auto* read = static_cast<unsigned char*>(std::aligned_alloc(4096, 524288));
    for (size_t i = 0; i < 524288; ++i) written[i] = static_cast<unsigned char>((i / 512 + 1) % 256);
    TimeFloor(directory, written, read);
    return 0;
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--floor-process") == 0) return RunFloorProcess(argv[2]);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int rounds = 10;
    fs::path base = "/var/tmp";
    bool baseGiven = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            base = argv[i];
            baseGiven = true;
        }
    }
    // The bench's reports go to a folder of its own, removed at the end.
    char stateDir[] = "/tmp/kelvory-bench-state-XXXXXX";
    if (mkdtemp(stateDir)) setenv("XDG_STATE_HOME", stateDir, 1);
    QApplication application(argc, argv);
    AfxWinInit();
    g_benchApplication.InitApplicationState();

    // A loop-mounted ext4 shows our own cost best (its floor is small); a given
    // directory, or one without root, means that directory's own mount, through
    // its letter, when its root can take a file.
    std::unique_ptr<kelvory::testing::LoopDevice> loop;
    if (geteuid() == 0 && !baseGiven) loop = std::make_unique<kelvory::testing::LoopDevice>(kelvory::testing::LoopFilesystem{});
    Target target;
    if (loop && loop->ok()) {
        target = Target{loop->Letter(), loop->mountPoint(), "a loop-mounted ext4"};
    } else {
        target = DriveHolding(fs::absolute(base));
        target.what = "the mount of " + base.string();
    }
    if (target.letter == 0 || access(target.root.c_str(), W_OK) != 0) {
        std::fprintf(stderr, "no drive letter whose root this user can write holds %s%s\n", base.c_str(),
                     loop ? (" (loop device: " + loop->reason() + ")").c_str() : "");
        return 1;
    }
    std::printf("sweep through %c: (%s, %s)\n", target.letter, target.root.c_str(), target.what.c_str());

    QDialog window;
    kelvory::platform::ListBoxControl listControl(&window, 1001, nullptr);
    listControl.setGeometry(10, 10, 400, 200);
    window.resize(420, 220);
    window.show();
    CListBox list;
    list.Attach(&listControl);

    const double sendMicros = SendRoundTripMicros(&listControl);
    bool complete = false;
    std::vector<double> refills;
    for (int i = 0; i < 5; ++i) refills.push_back(RefillMillis(listControl, &complete));

    auto* written = static_cast<unsigned char*>(std::aligned_alloc(4096, 524288));
    auto* read = static_cast<unsigned char*>(std::aligned_alloc(4096, 524288));
    for (size_t i = 0; i < 524288; ++i) written[i] = static_cast<unsigned char>((i / 512 + 1) % 256);
    const double cacheCheck = CacheCheckMicros(target.root, written);
    size_t chartBytes = 0;
    const double chartMillis = ChartMillis(&chartBytes);

    std::vector<double> sweeps, bareSweeps, floors, terminals, sweepCpu, floorCpu, overheads;
    std::vector<double> programs, floorProcesses;
    const std::string self = fs::canonical("/proc/self/exe").string();
    const auto runProgram = [&] { programs.push_back(TimeProcess({KELVORY_PROGRAM, "--test", target.root.string(), "--yes"})); };
    const auto runFloorProcess = [&] { floorProcesses.push_back(TimeProcess({self, "--floor-process", target.root.string()})); };
    for (int round = 0; round < rounds; ++round) {
        // Whichever runs first in a round pays for the disk work the other left
        // behind (its file's freed blocks, the loop file's write-back), so the
        // two take turns at going first.
        const auto runSweep = [&] {
            const double cpu = CpuSeconds();
            sweeps.push_back(TimeSweep(listControl, list, target.letter, true));
            sweepCpu.push_back(CpuSeconds() - cpu);
        };
        const auto runBareSweep = [&] { bareSweeps.push_back(TimeSweep(listControl, list, target.letter, false)); };
        const auto runFloor = [&] {
            const double cpu = CpuSeconds();
            floors.push_back(TimeFloor(target.root, written, read));
            floorCpu.push_back(CpuSeconds() - cpu);
        };
        const auto runTerminal = [&] { terminals.push_back(TimeTerminalSweep(target.letter)); };
        if (round % 2 == 0) {
            runSweep();
            runFloor();
            runBareSweep();
            runTerminal();
            runProgram();
            runFloorProcess();
        } else {
            runFloorProcess();
            runProgram();
            runTerminal();
            runBareSweep();
            runFloor();
            runSweep();
        }
        overheads.push_back(1000 * (sweeps.back() - floors.back()));
        std::printf("round %d (%s first): sweep %.3f s, floor %.3f s, sweep without report %.3f s, terminal %.3f s, "
                    "kelvory --test %.3f s, floor process %.3f s\n",
                    round + 1, round % 2 == 0 ? "sweep" : "floor process", sweeps.back(), floors.back(), bareSweeps.back(),
                    terminals.back(), programs.back(), floorProcesses.back());
        std::fflush(stdout);
    }
    const double idleCpu = IdleCpuPercent();
    const double stallCpu = StallCpuPercent(listControl, list, target.letter);
    CTestReport::WaitForAll(INFINITE);
    std::error_code ignored;
    fs::remove_all(stateDir, ignored);
    std::free(written);
    std::free(read);
    list.Detach();

    const double sweep = Median(sweeps);
    const double floor = Median(floors);
    std::printf("cross-thread SendMessageA round trip: %.1f us median\n", sendMicros);
    std::printf("4,489-line refill from a worker: %.1f ms median, every line there: %s\n", Median(refills),
                complete ? "yes" : "NO");
    std::printf("page-cache check: %.2f us a call, %.2f ms a sweep (3 a pass: after the write, around the read)\n", cacheCheck,
                cacheCheck * 3 * sweep_log::kPasses / 1000);
    std::printf("chart of a whole run: %.2f ms to make (median), %zu bytes\n", chartMillis, chartBytes);
    std::printf("CPU time a round: sweep %.3f s, floor %.3f s (median), sweep/floor CPU %.2f\n", Median(sweepCpu),
                Median(floorCpu), Median(sweepCpu) / Median(floorCpu));
    std::printf("idle dialog: %.1f %% CPU; during a stall: %.1f %% CPU; peak memory %ld KiB\n", idleCpu, stallCpu,
                PeakMemoryKiB());
    std::printf("program overhead (sweep - floor): %.1f ms median\n", Median(overheads));
    std::printf("sweep median: %.3f s\nfloor median: %.3f s\n", sweep, floor);
    std::printf("sweep/floor ratio: %.2f (without the report: %.2f)\n", sweep / floor, Median(bareSweeps) / floor);
    std::printf("terminal median: %.3f s, terminal/floor ratio: %.2f\n", Median(terminals), Median(terminals) / floor);
    std::printf("kelvory --test DIR --yes as a whole process: %.3f s median, floor process %.3f s, ratio %.2f\n",
                Median(programs), Median(floorProcesses), Median(programs) / Median(floorProcesses));
    return 0;
}
