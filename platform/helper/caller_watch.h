// The process that started the helper, held by a pidfd from the helper's first
// moment: the helper serves it alone, and its end is the end of the helper's
// file, whoever else may hold the socket.
#pragma once

#include <sys/types.h>

namespace kelvory::helper {

// A pidfd of `caller`, the helper's parent at exec, checked to be that very
// process (it is still the parent once the pidfd is open, so the number has
// not passed to another): a descriptor, which polls readable when the caller
// ends; or -errno.
int WatchCaller(pid_t caller);

// Whether the process that made `socket`'s pair is the watched caller, and so
// the one this helper serves: the peer's credentials name the caller's pid
// and, where the kernel gives the peer's own pidfd (SO_PEERPIDFD, Linux 6.5),
// that pidfd names the living process `watch` holds, not a later one that was
// given the same number. *uid and *gid get the peer's.
bool SocketIsTheCallers(int socket, pid_t caller, int watch, uid_t* uid, gid_t* gid);

}  // namespace kelvory::helper
