// Runs the real sweep on a worker thread against a real list box and a window
// that receives WM_TEST_DONE, recording every change of the list in order. The
// list is watched through its model, so the worker's messages take the path they
// take in the program: handled on the worker's own thread.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/sweep.h"
#include "tests/support/fault_backend.h"
#include "platform/user32/list_box.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_drive.h"

namespace kelvory::testing {

struct ListEvent {
    UINT message;         // an LB_* message, or WM_TEST_DONE for the notice
    std::string text;     // LB_ADDSTRING's line
    LRESULT countAfter;   // the list's line count once handled
    WPARAM wParam;
    bool onUiThread = false;  // handled there, not on the worker's thread
};

class SweepRun {
public:
    // Tests drive T:, a scratch directory; or `letter`, a real drive, when given.
    explicit SweepRun(const std::string& faults = "", char letter = 'T');
    ~SweepRun();

    // Starts the worker.
    void Start();
    bool WaitForDone(int timeoutMs = 600000);

    std::vector<std::string> Lines();  // the list's lines now
    int DoneNotices() const;           // WM_TEST_DONE messages received
    std::vector<ListEvent> events() const;  // what has happened so far
    TempDrive& drive() { return drive_; }
    platform::FaultInjectingBackend* faults() const { return faults_.get(); }
    RecordingWindow& notifyWindow() { return notify_; }
    platform::ListBoxControl& listControl() { return listControl_; }

private:
    TempDrive drive_;
    std::shared_ptr<platform::FaultInjectingBackend> faults_;
    RecordingWindow notify_;
    platform::ListBoxControl listControl_{nullptr, 1001, nullptr};
    CListBox list_;
    mutable std::mutex eventsMutex_;  // the worker records changes, the UI thread the notice
    std::vector<ListEvent> events_;
    TestParams params_{};
    CWinThread* thread_ = nullptr;
};

}  // namespace kelvory::testing
