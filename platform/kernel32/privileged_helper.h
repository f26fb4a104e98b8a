// kelvory-helper, started through pkexec for one test when this user may not
// make the test file in a drive's root (or open a FUSE drive's disk): it makes
// the file and hands it over, deletes it, and hands over the disk read-only.
// Every transfer stays Kelvory's own, as the user.
#pragma once

#include <memory>
#include <string>

namespace kelvory::platform {

class HelperSession {
public:
    // Starts a helper through pkexec: the session, or null with -errno in *error
    // (-EACCES when authorization was refused or pkexec is missing) and words for
    // the user in *words.
    static std::shared_ptr<HelperSession> Start(int* error, std::string* words);
    ~HelperSession();
    HelperSession(const HelperSession&) = delete;
    HelperSession& operator=(const HelperSession&) = delete;

    // A new test file in `mountPoint`'s root, owned by this user: 0 and its name
    // (139XXXX.TMP), or -errno.
    int Make(const std::string& mountPoint, std::string* name);
    // Deletes that file if it is still the one made: 0, or -errno.
    int Delete();
    // The block device of fuseblk mount `mountPoint`, read-only: a descriptor, or -errno.
    int Device(const std::string& mountPoint);

private:
    HelperSession(int socket, int pid) : socket_(socket), pid_(pid) {}
    int Ask(const std::string& request, std::string* answer, int* descriptor);
    int Ended();

    int socket_;
    int pid_;  // the launcher's (pkexec), reaped when the session ends
};

// Whether this process may ask for a helper: it is not root.
bool MayUseHelper();

// Keeps the helper that made our file at `path` until the file is deleted.
void PinHelper(const std::string& path, std::shared_ptr<HelperSession> session);
std::shared_ptr<HelperSession> PinnedHelper(const std::string& path);
void UnpinHelper(const std::string& path);

// Words for the user about the calling thread's last helper that could not be
// had ("Authorization was refused."), or "".
std::string LastHelperRefusal();
void SetLastHelperRefusal(std::string words);

// Start runs this helper directly instead of through pkexec ("": through pkexec);
// a test makes it a setuid copy, so that an unprivileged process can start it.
void SetHelperCommandForTesting(const std::string& path);

}  // namespace kelvory::platform
