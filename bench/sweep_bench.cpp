// The sweep benchmark: the program's own worker procedure with a real list box on
// the offscreen platform, against the raw-syscall floor (the same 897
// create/write/close/open/read/close/compare steps with the same flags, nothing
// else), on the same directory, interleaved. Also the two costs of the message
// layer the sweep leans on: a cross-thread SendMessageA and a 4,489-line refill.
//
// Usage: kelvory_bench [--rounds N] [DIRECTORY]   (default /var/tmp, 5 rounds)
#include <fcntl.h>
#include <sys/resource.h>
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
#include <string>
#include <thread>
#include <vector>

#include "engine/sweep.h"
#include "platform/afx/afxwin.h"
#include "platform/kernel32/drive_table.h"
#include "platform/user32/list_box.h"
#include "platform/user32/messages.h"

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

// A window that only notes WM_TEST_DONE.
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

// The program's sweep, as the dialog runs it: a worker thread and a shown list box.
double TimeSweep(kelvory::platform::ListBoxControl& listControl, CListBox& list) {
    NotifyWindow notify;
    TestParams params{&notify, 'K', &list};
    const auto start = Clock::now();
    CWinThread* thread = AfxBeginThread(TestThreadProc, &params, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    thread->m_bAutoDelete = FALSE;
    thread->ResumeThread();
    if (!notify.done) notify.loop.exec();  // no polling timer while the sweep runs
    WaitForSingleObject(thread->m_hThread, INFINITE);
    const double seconds = SecondsSince(start);
    delete thread;
    char last[128] = {};
    const LRESULT count = SendMessageA(&listControl, LB_GETCOUNT, 0, 0);
    SendMessageA(&listControl, LB_GETTEXT, static_cast<WPARAM>(count - 1), reinterpret_cast<LPARAM>(last));
    if (count != 4489 || std::strcmp(last, "*** TEST COMPLETE - NO FAILURES DETECTED ***") != 0) {
        std::fprintf(stderr, "the sweep did not pass (%ld lines, last: %s)\n", static_cast<long>(count), last);
        std::exit(1);
    }
    return seconds;
}

// The floor: the same file traffic straight on the system calls.
double TimeFloor(const fs::path& directory, unsigned char* written, unsigned char* read) {
    const std::string path = (directory / "floor.TMP").string();
    const auto start = Clock::now();
    for (size_t sectors = 128; sectors <= 1024; ++sectors) {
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
        for (int i = 0; i < 4489; ++i) {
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
    *complete = listControl.count() == 4489;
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

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int rounds = 5;
    fs::path base = "/var/tmp";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            base = argv[i];
        }
    }
    QApplication application(argc, argv);
    AfxWinInit();
    g_benchApplication.InitApplicationState();

    std::string pattern = (base / "kelvory-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("cannot make a directory to test in");
        return 1;
    }
    const fs::path directory = pattern;
    kelvory::platform::MapDriveLetterForTesting('K', directory.string(), DRIVE_FIXED);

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

    std::vector<double> sweeps;
    std::vector<double> floors;
    const double cpuBefore = CpuSeconds();
    for (int round = 0; round < rounds; ++round) {
        sweeps.push_back(TimeSweep(listControl, list));
        floors.push_back(TimeFloor(directory, written, read));
        std::printf("round %d: sweep %.3f s, floor %.3f s\n", round + 1, sweeps.back(), floors.back());
        std::fflush(stdout);
    }
    const double cpu = CpuSeconds() - cpuBefore;
    std::free(written);
    std::free(read);
    list.Detach();
    std::error_code ignored;
    fs::remove_all(directory, ignored);

    const double sweep = Median(sweeps);
    const double floor = Median(floors);
    std::printf("directory: %s\n", base.c_str());
    std::printf("cross-thread SendMessageA round trip: %.1f us median\n", sendMicros);
    std::printf("4,489-line refill from a worker: %.1f ms median, every line there: %s\n", Median(refills),
                complete ? "yes" : "NO");
    std::printf("CPU time over %d sweep+floor rounds: %.2f s; peak memory %ld KiB\n", rounds, cpu, PeakMemoryKiB());
    std::printf("sweep median: %.3f s\nfloor median: %.3f s\n", sweep, floor);
    std::printf("sweep/floor ratio: %.2f\n", sweep / floor);
    return 0;
}
