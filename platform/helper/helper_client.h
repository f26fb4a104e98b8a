// kelvory-helper, started through pkexec for one test when this user may not
// make the test file in a drive's root (or open a FUSE drive's disk): it makes
// the file and hands it over, deletes it, and for a FUSE drive over a disk
// writes out and empties the disk's cache on request. Every transfer stays
// Kelvory's own, as the user. The helper answers in Win32 codes, which pass on
// unchanged; the words for the user of the calling thread's last failure are
// kept beside them (KxGetHelperRefusal).
//
// Starting the helper and telling pkexec's failures apart: helper_launch.cpp;
// the requests and their answers: helper_client.cpp; the thread's last
// refusal: helper_refusal.cpp.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/kxservices.h"

namespace kelvory::platform {

class HelperSession {
public:
    // Starts a helper through pkexec, in a session of its own: the session, or
    // null with the Win32 code in *code and the words set.
    static std::shared_ptr<HelperSession> Start(DWORD* code);
    ~HelperSession();
    HelperSession(const HelperSession&) = delete;
    HelperSession& operator=(const HelperSession&) = delete;

    // A new test file in `mountPoint`'s root, owned by this user: ERROR_SUCCESS and
    // its name (139XXXX.TMP), or a Win32 code with the words set.
    DWORD Make(const std::string& mountPoint, std::string* name);
    // Deletes that file if it is still the one made.
    DWORD Delete();
    // For that file on a FUSE drive over a disk: waits until the daemon's writes
    // are on the disk, or writes out and empties the disk's cache.
    DWORD FlushDisk();
    DWORD EvictDisk();

private:
    HelperSession(int socket, int pid, int errors) : socket_(socket), pid_(pid), errors_(errors) {}
    // Sends a request and waits for its answer.
    DWORD Ask(const std::string& request, DWORD requestKind, std::string* answer);
    // Why the helper went away before it answered; the session is over.
    DWORD Ended();

    std::mutex mutex_;  // one request at a time
    int socket_;
    int pid_;     // the launcher's (pkexec), reaped when the session ends
    int errors_;  // what the launcher writes on its standard error
};

// Whether this process may ask for a helper: it is not root.
bool MayUseHelper();

// Why the calling thread's last helper could not be had or failed (reason 0: none).
KXHELPERREFUSAL LastHelperRefusal();
void ForgetHelperRefusal();

// Start runs this helper directly instead of through pkexec ("": through pkexec);
// a test makes it a setuid copy, so that an unprivileged process can start it.
void SetHelperCommandForTesting(const std::string& path);

}  // namespace kelvory::platform
