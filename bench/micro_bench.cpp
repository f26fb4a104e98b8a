// The micro-measurements beside the sweep benchmark: a cross-thread
// SendMessageA, a 4,489-line refill of a shown list from a worker, the
// page-cache check a transfer makes, making a whole run's chart, and the CPU
// the dialog uses idle and while a test waits on a hung write.
//
// Usage: kelvory_micro_bench [--rounds N] [DIRECTORY]   (as kelvory_bench; N is
// not used; without DIRECTORY a loop-mounted ext4 as root, else the mount of /var/tmp)
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "bench/bench_support.h"
#include "engine/fill_pattern.h"
#include "engine/sweep_buffers.h"
#include "engine/sweep_log.h"
#include "platform/kernel32/direct_io.h"
#include "platform/kernel32/file_backend.h"
#include "report/chart.h"
#include "report/drive_report.h"
#include "tests/support/fault_backend.h"

namespace {

using namespace bench;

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

// Microseconds of one page-cache check (three a pass: after the write, around the read).
double CacheCheckMicros(const fs::path& root, unsigned char* buffer) {
    const std::string path = (root / "kelvory-cachecheck.TMP").string();
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_DIRECT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    if (write(fd, buffer, CTestBuffers::kSize) != static_cast<ssize_t>(CTestBuffers::kSize)) {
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
    data.verdict = VerdictWords(CRunResult::kNoFailures);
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
    report->Finish(ReadRunResult(CTestReport::LinesOf(list)));
    kelvory::platform::SetFileBackend(nullptr);
    return percent;
}

}  // namespace

// GB/s of one core stamping a fill's 8 MiB write and checking its read-back,
// medians of 20: the check must keep up with any drive.
void FillPatternSpeed(double* stampGbps, double* checkGbps) {
    constexpr DWORD kBytes = 8u << 20;
    std::vector<BYTE> data(kBytes);
    const CFillPattern pattern(0x5eed);
    std::vector<double> stamps, checks;
    DWORD good = 0;
    for (int round = 0; round < 20; ++round) {
        const auto start = Clock::now();
        pattern.Stamp(data.data(), round * 1ull * kBytes, kBytes);
        const auto stamped = Clock::now();
        for (DWORD at = 0; at < kBytes; at += CFillPattern::kSectorSize) {
            good += pattern.Holds(data.data() + at, round * 1ull * kBytes + at);
        }
        const auto checked = Clock::now();
        stamps.push_back(kBytes / std::chrono::duration<double, std::nano>(stamped - start).count());
        checks.push_back(kBytes / std::chrono::duration<double, std::nano>(checked - stamped).count());
    }
    if (good != 20 * (kBytes / CFillPattern::kSectorSize)) std::printf("fill pattern: a sector did not check!\n");
    *stampGbps = Median(stamps);
    *checkGbps = Median(checks);
}

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    int rounds = 0;
    Bench bench(argc, argv, &rounds);
    if (!bench.Ready()) return 1;
    const Target& target = bench.target();
    std::printf("measured on %c: (%s, %s)\n", target.letter, target.root.c_str(), target.what.c_str());

    const double sendMicros = SendRoundTripMicros(&bench.listControl());
    bool complete = false;
    std::vector<double> refills;
    for (int i = 0; i < 5; ++i) refills.push_back(RefillMillis(bench.listControl(), &complete));
    auto* buffer = static_cast<unsigned char*>(std::aligned_alloc(4096, CTestBuffers::kSize));
    for (DWORD i = 0; i < CTestBuffers::kSize; ++i) buffer[i] = CTestBuffers::PatternAt(i);
    const double cacheCheck = CacheCheckMicros(target.root, buffer);
    std::free(buffer);
    size_t chartBytes = 0;
    const double chartMillis = ChartMillis(&chartBytes);
    const double idleCpu = IdleCpuPercent();
    const double stallCpu = StallCpuPercent(bench.listControl(), bench.list(), target.letter);

    std::printf("cross-thread SendMessageA round trip: %.1f us median\n", sendMicros);
    std::printf("4,489-line refill from a worker: %.1f ms median, every line there: %s\n", Median(refills),
                complete ? "yes" : "NO");
    std::printf("page-cache check: %.2f us a call, %.2f ms a sweep (3 a pass: after the write, around the read)\n",
                cacheCheck, cacheCheck * 3 * sweep_log::kPasses / 1000);
    std::printf("chart of a whole run: %.2f ms to make (median), %zu bytes\n", chartMillis, chartBytes);
    double stampGbps = 0, checkGbps = 0;
    FillPatternSpeed(&stampGbps, &checkGbps);
    std::printf("fill pattern on one core: stamping %.2f GB/s, checking %.2f GB/s (medians)\n", stampGbps, checkGbps);
    std::printf("idle dialog: %.1f %% CPU; during a stall: %.1f %% CPU; peak memory %ld KiB\n", idleCpu, stallCpu,
                PeakMemoryKiB());
    return 0;
}
