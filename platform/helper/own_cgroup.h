// Out of the caller's reach through cgroups. A cgroup delegated to the user (as
// systemd delegates user@UID.service and all below it) lets the user end every
// process in it (cgroup.kill), freeze them (cgroup.freeze) or starve them into
// the OOM killer (memory.max), root's too, and pkexec leaves the helper there.
#pragma once

namespace kelvory::helper {

// Leaves, in every cgroup hierarchy (v2 and each v1 one), a cgroup that anyone
// but root could control (its directory, a file in it, or one above it not
// root's) for the nearest cgroup above it that only root controls and that
// may hold a process (the hierarchy's root always may). A cgroup only root
// controls is kept, with whatever limits root set. False when the helper is
// in a cgroup the caller may control and cannot leave it, or cannot tell.
bool LeaveCgroupsTheCallerControls();

}  // namespace kelvory::helper
