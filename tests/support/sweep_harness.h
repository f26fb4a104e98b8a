// Runs the real sweep on a worker thread against a real list box and a window
// that receives WM_TEST_DONE, recording every list message in the order the UI
// thread handled it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/sweep.h"
#include "platform/kernel32/fault_backend.h"
#include "platform/user32/list_box.h"
#include "tests/support/recording_window.h"
#include "tests/support/temp_drive.h"

namespace kelvory::testing {

struct ListEvent {
    UINT message;         // an LB_* message, or WM_TEST_DONE for the notice
    std::string text;     // LB_ADDSTRING's line
    LRESULT countAfter;   // the list's line count once handled
    WPARAM wParam;
};

// A results list that records what reaches it. It stands in front of every
// message, so all of them reach it on the UI thread, in the order handled.
class ObservedListBox final : public CListBox {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool Intercepts(UINT) const override { return true; }
    std::vector<ListEvent>* events = nullptr;
};

class SweepRun {
public:
    // Tests drive T:, a scratch directory; or `letter`, a real drive, when given.
    explicit SweepRun(const std::string& faults = "", char letter = 'T');
    ~SweepRun();

    // Starts the worker; with `wait`, runs the UI loop until WM_TEST_DONE.
    void Start();
    bool WaitForDone(int timeoutMs = 600000);

    std::vector<std::string> Lines();  // the list's lines now
    int DoneNotices() const;           // WM_TEST_DONE messages received
    const std::vector<ListEvent>& events() const { return events_; }
    TempDrive& drive() { return drive_; }
    platform::FaultInjectingBackend* faults() const { return faults_.get(); }
    RecordingWindow& notifyWindow() { return notify_; }
    platform::ListBoxControl& listControl() { return listControl_; }

private:
    TempDrive drive_;
    std::shared_ptr<platform::FaultInjectingBackend> faults_;
    RecordingWindow notify_;
    platform::ListBoxControl listControl_{nullptr, 1001, nullptr};
    ObservedListBox list_;
    std::vector<ListEvent> events_;
    TestParams params_{};
    CWinThread* thread_ = nullptr;
};

}  // namespace kelvory::testing
