// Messages sent to the UI thread from other threads, handled in the order sent,
// in whatever loop the UI thread runs (a dialog's, a message box's, PeekMessageA).
//
// (A list box's line messages never come here: the sender's own thread handles
// them, see DispatchOnSendersThread in window.h. What comes here is rare: a view
// message now and then, an alert box.)
//
// The sender queues its message, makes sure one wake-up event is on its way to
// the UI thread's event loop, and sleeps until the message has been handled.
#pragma once

#include <functional>

namespace kelvory::platform {

// On a thread other than the UI thread: has `work` run on the UI thread and
// returns once it has.
void SendToUiThread(const std::function<void()>& work);

// On the UI thread: handles the messages waiting now, in order. A handler may
// run a loop of its own (a message box), which handles later messages meanwhile.
void DrainSentMessages();

// How the queue asks the UI thread's event loop for a DrainSentMessages().
void SetSentMessageWakeRequester(void (*postWake)());

}  // namespace kelvory::platform
