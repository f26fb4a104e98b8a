/*
 * Sets up what both benchmarks share: a drive to write to, a shown list box, and helpers for
 * statistics, clocks and waiting. The Bench constructor redirects the state folder, starts the
 * application, picks a target drive and only then builds the window; its early return leaves the
 * window and list unmade, so Ready() must be checked before they are used. A timed run ends either
 * by a message reaching NotifyWindow or by polling in RunLoopUntil. The destructor undoes the
 * setup in an order that matters, because reports may still be using the list and the folder.
 */
#include "bench/bench_support.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/drives/drive_table.h"
#include "report/drive_report.h"

namespace bench {

namespace {

CWinApp g_benchApplication;

// The drive whose mount holds `directory` (the longest mount point it is under).
Target DriveHolding(const fs::path& directory) {
    // Letter 0 stays when nothing matches, and the constructor takes that as no drive.
    Target best;
    for (const auto& drive : kelvory::platform::ListDrives()) {
        const std::string mount = drive.mountPoint;
        const std::string path = directory.string();
        // The added slash keeps /var from claiming /variable. For /var/tmp with mounts / and /var,
        // both match and the longer /var wins.
        const bool under = mount == "/" || path == mount || path.rfind(mount + "/", 0) == 0;
        if (under && mount.size() >= best.root.string().size()) best = Target{drive.letter, mount, ""};
    }
    return best;
}

}  // namespace

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    // Takes the nearest position, with no interpolation: for 30 values and q 0.25, 0.25 * 29 + 0.5
    // = 7.75, so index 7.
    return values.empty() ? 0 : values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// User plus system time of all the process's threads, so a worker's and a report's work count too;
// child processes do not.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long PeakMemoryKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives this in KiB. It is a high-water mark, so it never falls between measurements.
    return usage.ru_maxrss;
}

void RunLoopUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    poll.start(1);
    if (!done()) loop.exec();
}

LRESULT NotifyWindow::ClassProc(UINT message, WPARAM, LPARAM) {
    if (message == WM_TEST_DONE) {
        // Set before quitting, since quit() does nothing to a loop that has not started; callers
        // test `done` before they enter the loop.
        done = true;
        loop.quit();
    }
    return 0;
}

Bench::Bench(int argc, char** argv, int* rounds) {
    fs::path base = "/var/tmp";
    bool baseGiven = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            *rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            base = argv[i];
            baseGiven = true;
        }
    }
    // The bench's reports go to a folder of its own, removed at the end.
    char stateDir[] = "/tmp/kelvory-bench-state-XXXXXX";
    // mkdtemp fills in the X's in place. The variable is set before the application starts up
    // below; if this fails, stateDir_ stays empty and the destructor removes nothing.
    if (mkdtemp(stateDir)) {
        stateDir_ = stateDir;
        setenv("XDG_STATE_HOME", stateDir, 1);
    }
    AfxWinInit();
    g_benchApplication.InitApplicationState();

    // A loop-mounted ext4 shows our own cost best (its floor is small); a given
    // directory, or one without root, means that directory's own mount, through
    // its letter, when its root can take a file.
    if (geteuid() == 0 && !baseGiven) loop_ = std::make_unique<kelvory::testing::LoopDevice>(kelvory::testing::LoopFilesystem{});
    if (loop_ && loop_->ok()) {
        target_ = Target{loop_->Letter(), loop_->mountPoint(), "a loop-mounted ext4"};
    } else {
        target_ = DriveHolding(fs::absolute(base));
        target_.what = "the mount of " + base.string();
    }
    // The check is on the mount's root, not on the directory given.
    if (target_.letter == 0 || access(target_.root.c_str(), W_OK) != 0) {
        std::fprintf(stderr, "no drive letter whose root this user can write holds %s%s\n", base.c_str(),
                     loop_ ? (" (loop device: " + loop_->reason() + ")").c_str() : "");
        return;
    }
    ready_ = true;
    window_ = std::make_unique<QDialog>();
    listControl_ = std::make_unique<kelvory::platform::ListBoxControl>(window_.get(), 1001, nullptr);
    listControl_->setGeometry(10, 10, 400, 200);
    window_->resize(420, 220);
    window_->show();
    list_.Attach(listControl_.get());
}

Bench::~Bench() {
    // Reports were handed the list control and write to the state folder, so they must end before
    // either goes.
    CTestReport::WaitForAll(INFINITE);
    if (listControl_) list_.Detach();
    // The control goes before the window it was created in, which as its Qt parent would otherwise
    // delete it a second time.
    listControl_.reset();
    window_.reset();
    std::error_code ignored;
    if (!stateDir_.empty()) fs::remove_all(stateDir_, ignored);
}

}  // namespace bench
