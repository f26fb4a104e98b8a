// The sweep benchmark, on the path users take: the program's own worker
// procedure through a real drive letter that the real drive table gives a real
// mount (a loop-mounted ext4 when run as root, else the given directory's own
// mount), with a real list box on the offscreen platform, against the
// raw-syscall floor (the same create/write/close/open/read/close/compare
// steps, pass by pass, with the same flags, nothing else) in the same place,
// interleaved. The dialog's sweep runs with the test's report watching and
// writing beside it, as it does, and without, to show the report's cost; with
// the CPU time of each.
//
// The terminal row is the program itself as a user runs it, `kelvory --test DIR
// --yes`, start to exit, against the floor as a whole process of its own (this
// program with --floor-process DIR), in pairs that take turns at going first:
// three pairs a round, since one pair's ratio strays by several per cent on a
// shared disk. The micro-measurements are in micro_bench.cpp.
//
// Usage: kelvory_bench [--rounds N] [DIRECTORY]   (10 rounds, the sweep and the floor taking
// turns at going first; without DIRECTORY a loop-mounted ext4 as root, else the mount of /var/tmp)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/bench_support.h"
#include "engine/sweep_buffers.h"
#include "engine/sweep_log.h"
#include "report/drive_report.h"

namespace {

using namespace bench;

constexpr int kProcessPairsPerRound = 3;

// A buffer of the sweep's largest transfer, page-aligned; with the sweep's
// pattern when `patterned`.
unsigned char* TransferBuffer(bool patterned) {
    auto* buffer = static_cast<unsigned char*>(std::aligned_alloc(4096, CTestBuffers::kSize));
    if (patterned) {
        for (DWORD i = 0; i < CTestBuffers::kSize; ++i) buffer[i] = CTestBuffers::PatternAt(i);
    }
    return buffer;
}

// Exits the bench unless the run's log is a whole clean run's.
void CheckPassed(const CRunResult& run) {
    if (run.lines.size() == static_cast<size_t>(sweep_log::kWholeLogLines) && run.verdict == CRunResult::kNoFailures) {
        return;
    }
    std::fprintf(stderr, "the sweep did not pass (%ld lines, last: %s)\n", static_cast<long>(run.lines.size()),
                 run.lines.empty() ? "" : run.lines.back().c_str());
    std::exit(1);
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
    const CRunResult run = ReadRunResult(CTestReport::LinesOf(list));
    if (report) report->Finish(run);
    CheckPassed(run);
    return seconds;
}

// The floor: the same file traffic straight on the system calls.
double TimeFloor(const fs::path& directory, unsigned char* written, unsigned char* read) {
    const std::string path = (directory / "kelvory-floor.TMP").string();
    const auto start = Clock::now();
    for (int pass = 0; pass < sweep_log::kPasses; ++pass) {
        const size_t bytes = sweep_log::BytesOfPass(pass);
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

// The floor as a process of its own: this program, started to do nothing else.
int RunFloorProcess(const fs::path& directory) {
    unsigned char* written = TransferBuffer(true);
    unsigned char* read = TransferBuffer(false);
    TimeFloor(directory, written, read);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--floor-process") == 0) return RunFloorProcess(argv[2]);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    int rounds = 10;
    Bench bench(argc, argv, &rounds);
    if (!bench.Ready()) return 1;
    const Target& target = bench.target();
    std::printf("sweep through %c: (%s, %s)\n", target.letter, target.root.c_str(), target.what.c_str());

    unsigned char* written = TransferBuffer(true);
    unsigned char* read = TransferBuffer(false);

    std::vector<double> sweeps, bareSweeps, floors, sweepCpu, floorCpu, overheads;
    std::vector<double> programs, floorProcesses, processRatios;
    std::string roundPairs;  // this round's pairs, as the round line shows them
    const std::string self = fs::canonical("/proc/self/exe").string();
    const auto runProgram = [&] { programs.push_back(TimeProcess({KELVORY_PROGRAM, "--test", target.root.string(), "--yes"})); };
    const auto runFloorProcess = [&] { floorProcesses.push_back(TimeProcess({self, "--floor-process", target.root.string()})); };
    // The program and the floor process side by side: they share the machine's load.
    const auto runProcessPairs = [&](int round) {
        roundPairs.clear();
        for (int pair = 0; pair < kProcessPairsPerRound; ++pair) {
            if ((round + pair) % 2 == 0) {
                runProgram();
                runFloorProcess();
            } else {
                runFloorProcess();
                runProgram();
            }
            processRatios.push_back(programs.back() / floorProcesses.back());
            char shown[64];
            std::snprintf(shown, sizeof shown, "%s%.3f/%.3f", pair ? ", " : "", programs.back(), floorProcesses.back());
            roundPairs += shown;
        }
    };
    const auto runSweep = [&] {
        const double cpu = CpuSeconds();
        sweeps.push_back(TimeSweep(bench.listControl(), bench.list(), target.letter, true));
        sweepCpu.push_back(CpuSeconds() - cpu);
    };
    const auto runBareSweep = [&] { bareSweeps.push_back(TimeSweep(bench.listControl(), bench.list(), target.letter, false)); };
    const auto runFloor = [&] {
        const double cpu = CpuSeconds();
        floors.push_back(TimeFloor(target.root, written, read));
        floorCpu.push_back(CpuSeconds() - cpu);
    };
    for (int round = 0; round < rounds; ++round) {
        // Whichever runs first in a round pays for the disk work the other left
        // behind (its file's freed blocks, the loop file's write-back), so the
        // two take turns at going first.
        if (round % 2 == 0) {
            runSweep();
            runFloor();
            runBareSweep();
            runProcessPairs(round);
        } else {
            runProcessPairs(round);
            runBareSweep();
            runFloor();
            runSweep();
        }
        overheads.push_back(1000 * (sweeps.back() - floors.back()));
        std::printf("round %d (%s first): sweep %.3f s, floor %.3f s, sweep without report %.3f s, "
                    "kelvory --test / floor process %s s\n",
                    round + 1, round % 2 == 0 ? "sweep" : "processes", sweeps.back(), floors.back(),
                    bareSweeps.back(), roundPairs.c_str());
        std::fflush(stdout);
    }
    std::free(written);
    std::free(read);

    const double sweep = Median(sweeps);
    const double floor = Median(floors);
    std::printf("CPU time a round: sweep %.3f s, floor %.3f s (median), sweep/floor CPU %.2f\n", Median(sweepCpu),
                Median(floorCpu), Median(sweepCpu) / Median(floorCpu));
    std::printf("peak memory %ld KiB\n", PeakMemoryKiB());
    std::printf("program overhead (sweep - floor): %.1f ms median\n", Median(overheads));
    std::printf("sweep median: %.3f s\nfloor median: %.3f s\n", sweep, floor);
    std::printf("sweep/floor ratio: %.2f (without the report: %.2f)\n", sweep / floor, Median(bareSweeps) / floor);
    std::printf("kelvory --test DIR --yes as a whole process: %.3f s median, floor process %.3f s, ratio %.3f\n",
                Median(programs), Median(floorProcesses), Median(programs) / Median(floorProcesses));
    std::printf("kelvory --test DIR --yes / floor process, pair by pair: %.3f median (quartiles %.3f to %.3f, %zu pairs)\n",
                Median(processRatios), Quantile(processRatios, 0.25), Quantile(processRatios, 0.75),
                processRatios.size());
    return 0;
}
