/*
 * Sets up everything one sweep needs, starts the worker, and gathers the list's changes and the
 * end notice into a single log guarded by a mutex. Start has to precede WaitForDone, which waits
 * on the thread created there. The destructor waits for the worker before it takes away the
 * backend, the observer and the list.
 */
#include "tests/support/sweep_harness.h"

#include "platform/kernel32/file_backend.h"
#include "platform/user32/messages.h"
#include "tests/support/box_answerer.h"
#include "tests/support/list_lines.h"

namespace kelvory::testing {

SweepRun::SweepRun(const std::string& faults, char letter) : drive_('T') {
    if (!faults.empty()) {
        faults_ = std::make_shared<platform::FaultInjectingBackend>(platform::MakePosixFileBackend(), faults);
        platform::SetFileBackend(faults_);
    }
    listControl_.resize(400, 200);
    listControl_.show();
    list_.Attach(&listControl_);
    // The observer records which thread it is running on at the moment of the change, so events_
    // is shared between threads and needs the lock.
    listControl_.SetObserverForTesting([this](UINT message, const QString& text, int countAfter, WPARAM wParam) {
        std::lock_guard lock(eventsMutex_);
        events_.push_back(ListEvent{message, text.toStdString(), countAfter, wParam, platform::OnUiThread()});
    });
    notify_.onMessage = [this](UINT message) {
        if (message != WM_TEST_DONE) return;
        std::lock_guard lock(eventsMutex_);
        // RecordingWindow stores a message before it calls onMessage, so back() is the notice
        // being handled.
        events_.push_back(ListEvent{WM_TEST_DONE, "", 0, notify_.received.back().wParam, true});
    };
    params_ = TestParams{&notify_, letter, &list_};
}

SweepRun::~SweepRun() {
    if (faults_) faults_->Release();  // never leave a worker blocked
    if (thread_) {
        // Polls with a zero timeout so that UI events keep running while the worker finishes.
        ProcessEventsUntil([&] { return WaitForSingleObject(thread_->m_hThread, 0) == WAIT_OBJECT_0; }, 600000);
        delete thread_;
    }
    platform::SetFileBackend(nullptr);
    listControl_.SetObserverForTesting(nullptr);
    list_.Detach();
}

void SweepRun::Start() {
    thread_ = AfxBeginThread(TestThreadProc, &params_, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    // Set while the thread is still suspended: once it runs, it could end and delete itself before
    // WaitForDone or the destructor uses its handle.
    thread_->m_bAutoDelete = FALSE;
    thread_->ResumeThread();
}

bool SweepRun::WaitForDone(int timeoutMs) {
    // The notice comes from a thread that is still running, so its handle gets a further wait of
    // up to 60 seconds.
    return ProcessEventsUntil([&] { return DoneNotices() > 0; }, timeoutMs) &&
           WaitForSingleObject(thread_->m_hThread, 60000) == WAIT_OBJECT_0;
}

std::vector<std::string> SweepRun::Lines() { return LinesOf(list_); }

std::vector<ListEvent> SweepRun::events() const {
    std::lock_guard lock(eventsMutex_);
    return events_;
}

int SweepRun::DoneNotices() const {
    int notices = 0;
    for (const MSG& msg : notify_.received) notices += msg.message == WM_TEST_DONE ? 1 : 0;
    return notices;
}

}  // namespace kelvory::testing
