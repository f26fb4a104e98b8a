// What kelvory-helper takes from its caller at exec, undone: a caller may arm
// timers, lower limits, block or ignore signals, share its terminal and session,
// or raise its own OOM score, all of which would end the helper without its
// deleting its file. After TakeOwnProcessState the helper ends only when it
// decides to, or by a signal whose handler deletes the file first.
#pragma once

#include <signal.h>

namespace kelvory::helper {

// A session of its own (forking once if the caller made it a group leader: the
// parent then waits for the child and ends as it does), no interval timer, the
// limits that can kill it raised, no core dumps, an OOM score of its own,
// stop signals ignored, /dev/null on a closed standard output or error, "/" as
// its directory and a 077 umask. False when it cannot have that.
bool TakeOwnProcessState();

// Every catchable signal that would end the process runs `onEnd` instead, and
// all of them are blocked from now on but while WaitForInput waits, so `onEnd`
// never interrupts a request half done.
void CatchEndingSignals(void (*onEnd)(int));

// Waits until `fd` has input or is closed; signals are taken only meanwhile.
// False on an error other than EINTR.
bool WaitForInput(int fd);

}  // namespace kelvory::helper
