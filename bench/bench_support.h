// What both benchmarks stand on: a real drive letter to run on (a loop-mounted
// ext4 as root, else a directory's own mount), a shown list box on the
// offscreen platform, the program's worker run to its end, and the clocks.
#pragma once

#include <QDialog>
#include <QEventLoop>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/sweep.h"
#include "platform/afx/afxwin.h"
#include "platform/user32/list_box.h"
#include "tests/support/loop_device.h"

namespace bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values);
// The value a fraction `q` (0 to 1) of the way through `values` in order.
double Quantile(std::vector<double> values, double q);
double SecondsSince(Clock::time_point start);
double CpuSeconds();
long PeakMemoryKiB();

// Runs the UI loop until `done()`; a 1 ms timer looks, since the last event may
// come before it is true. Not used around a sweep, where the wake-ups would count.
void RunLoopUntil(const std::function<bool()>& done);

// A window that ends its loop when WM_TEST_DONE arrives.
class NotifyWindow final : public QWidget, public HWND__ {
public:
    NotifyWindow() : QWidget(nullptr), HWND__(this, 0, nullptr) {}
    LRESULT ClassProc(UINT message, WPARAM, LPARAM) override;
    bool done = false;
    QEventLoop loop;
};

// Where a benchmark runs: a letter of the real drive table and its root.
struct Target {
    char letter = 0;
    fs::path root;
    std::string what;
};

// The application, a shown list box and the drive, as the dialog has them.
class Bench {
public:
    // Usage: PROGRAM [--rounds N] [DIRECTORY]; `rounds` gets N (default 10).
    Bench(int argc, char** argv, int* rounds);
    ~Bench();
    // FALSE (said on stderr) when no drive this user can write holds the place.
    bool Ready() const { return ready_; }
    const Target& target() const { return target_; }
    kelvory::platform::ListBoxControl& listControl() { return *listControl_; }
    CListBox& list() { return list_; }

private:
    std::string stateDir_;
    std::unique_ptr<kelvory::testing::LoopDevice> loop_;
    Target target_;
    bool ready_ = false;
    std::unique_ptr<QDialog> window_;
    std::unique_ptr<kelvory::platform::ListBoxControl> listControl_;
    CListBox list_;
};

}  // namespace bench
