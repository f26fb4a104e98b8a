#include "platform/user32/sent_queue.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace kelvory::platform {

namespace {

// A message waiting for the UI thread; it lives on the sender's stack.
struct Request {
    const std::function<void()>& work;
    bool done = false;  // under the queue's mutex
};

class SentQueue {
public:
    void Send(const std::function<void()>& work) {
        Request request{work};
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(&request);
            wake = !wakePosted_;
            wakePosted_ = true;
        }
        if (wake) postWake_();
        std::unique_lock lock(mutex_);
        handled_.wait(lock, [&] { return request.done; });
    }

    // A new wake-up is asked for by the first message after this point, so one
    // that arrives while a handler's own loop runs is handled by that loop.
    void Drain() {
        std::unique_lock lock(mutex_);
        wakePosted_ = false;
        while (!requests_.empty()) {
            Request* request = requests_.front();
            requests_.pop_front();
            lock.unlock();
            request->work();
            lock.lock();
            request->done = true;
            handled_.notify_all();
        }
    }

    void SetWakeRequester(void (*postWake)()) { postWake_ = postWake; }

private:
    std::mutex mutex_;
    std::condition_variable handled_;
    std::deque<Request*> requests_;
    bool wakePosted_ = false;  // a wake-up event is on its way to the UI thread's loop
    void (*postWake_)() = [] {};
};

SentQueue& Queue() {
    static SentQueue queue;
    return queue;
}

}  // namespace

void SendToUiThread(const std::function<void()>& work) { Queue().Send(work); }

void DrainSentMessages() { Queue().Drain(); }

void SetSentMessageWakeRequester(void (*postWake)()) { Queue().SetWakeRequester(postWake); }

}  // namespace kelvory::platform
