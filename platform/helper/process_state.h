// What kelvory-helper takes from its caller at exec, undone: a caller may arm
// timers, lower limits, block or ignore signals, share its terminal and session,
// hand down descriptors (its own end of the socket among them), keep it in a
// cgroup the caller controls, or raise its own OOM score, all of which would end
// the helper, freeze it, or keep it alive, without its deleting its file. After
// TakeOwnProcessState the helper ends only when it decides to, when its caller
// ends, or by a signal whose handler deletes the file first.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace kelvory::helper {

// The helper's descriptor limit: the few it holds and the most one packet can carry.
constexpr int kDescriptorLimit = 1024;

// Root in every id; /dev/null as standard output and error and every
// descriptor closed but the socket (standard input), which takes no
// descriptors from now on (TakeNoDescriptors); the ordinary scheduling; a pidfd of `caller` in *watch (WatchCaller); out of
// every cgroup the caller may control; a session of its own (forking once if
// the caller made it a group leader: the parent then waits for the child and
// ends as it does), no interval timer, every signal's default action but the
// stop signals' (ignored), the limits that can kill it raised,
// room for the descriptors a packet can carry, no core dumps, an OOM score of its own, stop signals ignored, "/" as its
// directory and a 077 umask. False when it cannot have that.
bool TakeOwnProcessState(pid_t caller, int* watch);

// Every signal's default action but the stop signals', which are ignored: a
// caller's ignored SIGCHLD would have our children reaped unseen, so a failed
// disk write-out would read as done.
void TakeDefaultSignalActions();

// Every catchable signal that would end the process runs `onEnd` instead, and
// all of them are blocked from now on but while the helper waits on its socket
// (WaitForRequest, WaitToAnswer), so `onEnd` never interrupts a request half done.
void CatchEndingSignals(void (*onEnd)(int));

}  // namespace kelvory::helper
