#!/usr/bin/env python3
"""Attacks on kelvory-helper by a program of the user's (here: nobody), which may
start the helper itself with any state it likes and send it anything. Each row
must be refused, or leave the helper unharmed, with no test file left behind.
The helper's life against its caller is life_cycle_attacks.py's, through pkexec.
Usage: helper_attacks.py WORK SETUID_HELPER KELVORY_WITH_FAULTS (as root)"""
import array
import atexit
import ctypes
import glob
import os
import pty
import resource
import select
import signal
import socket
import subprocess
import sys
import time

from callers import NOBODY, Caller

work, helper, kelvory = sys.argv[1:4]
mnt = work + "/mnt"  # a root-owned ext4 on a loop device: offered for a test
failed = []
mounts = []  # what this script mounted, unmounted at its end
loops = []


@atexit.register
def unmount_all():
    for target in reversed(mounts):
        subprocess.run(["umount", target])
        if target.startswith("/run/"):
            os.rmdir(target)
    for loop in loops:
        subprocess.run(["losetup", "-d", loop])


def expect(what, ok, detail=""):
    if not ok:
        failed.append(f"{what} {detail}".strip())


def leftovers(*dirs):
    return [f for d in dirs for f in glob.glob(glob.escape(d) + "/139*.TMP")]


def start(preexec=None, through_shell=False):
    """The setuid copy started by a caller of nobody's, which made the socket
    pair; its end handed to this script."""
    caller = Caller([helper], preexec=preexec, through_shell=through_shell)
    return caller.socket, caller


def ask(s, text, fds=None):
    """The answer, or "" once the helper has gone; descriptors that came with it into fds."""
    try:
        s.send(text.encode())
        data, ancillary, _, _ = s.recvmsg(8192, socket.CMSG_SPACE(64))
    except OSError:
        return ""
    for level, kind, payload in ancillary:
        if level == socket.SOL_SOCKET and kind == socket.SCM_RIGHTS and fds is not None:
            fds.extend(array.array("i", payload[: len(payload) - len(payload) % 4]))
    return data.decode(errors="replace")


def finish(s, caller):
    s.close()
    if caller.reap(10) is None:  # the caller waits for its helper
        os.kill(caller.helper_pid, signal.SIGKILL)
        caller.reap()
        failed.append("a helper did not end when its socket closed")


def mount(*args):
    target = args[-1]
    os.makedirs(target, exist_ok=True)
    subprocess.run(["mount", *args], check=True)
    mounts.append(target)
    return target


# --- Requests: each row a fresh helper, its requests and the answers wanted ---
os.makedirs(mnt + "/sub", exist_ok=True)
os.symlink(mnt, work + "/link")
requests = [
    ("a directory that is not a mount's root", ["MAKE " + mnt + "/sub"], ["ERR "]),
    ("a symbolic link to a mount's root", ["MAKE " + work + "/link"], ["ERR "]),
    ("a path with ..", ["MAKE " + mnt + "/sub/.."], ["ERR 00000057"]),
    ("a relative path", ["MAKE mnt"], ["ERR 00000057"]),
    ("a request it does not know", ["UNLINK /etc/passwd"], ["ERR 00000057"]),
    ("an empty packet, then a good request", ["", "MAKE " + mnt, "DELETE"], ["ERR 00000057", "OK 139", "OK"]),
    ("a disk's descriptor, as an older helper gave", ["DEVICE " + mnt], ["ERR 00000057"]),
    ("disk work, or a delete, before any file", ["FLUSH", "EVICT", "DELETE"], ["ERR ", "ERR ", "ERR "]),
    ("disk work on a drive not over a disk", ["MAKE " + mnt, "FLUSH", "EVICT"], ["OK 139", "ERR 00000005", "ERR 00000005"]),
    ("a second file", ["MAKE " + mnt, "MAKE " + mnt], ["OK 139", "ERR 00000005"]),
    ("a second try after a refused one", ["MAKE " + mnt + "/sub", "MAKE " + mnt], ["ERR ", "ERR 00000005"]),
]
for what, sent, wanted in requests:
    s, proc = start()
    fds = []
    got = [ask(s, text, fds) for text in sent]
    expect(what, all(g.startswith(w) for g, w in zip(got, wanted)), f"got {got}, want {wanted}")
    expect(what + ": no descriptor handed out", not fds)
    for fd in fds:
        os.close(fd)
    finish(s, proc)
    expect(what + ": nothing left", not leftovers(mnt), str(leftovers(mnt)))

# The file swapped for another at its name: DELETE refuses, and the other stays.
s, proc = start()
name = ask(s, "MAKE " + mnt)[3:]
os.unlink(mnt + "/" + name)
with open(mnt + "/" + name, "w") as other:
    other.write("not Kelvory's")
expect("a swapped file is not deleted", ask(s, "DELETE") == "ERR 00000005" and os.path.exists(mnt + "/" + name))
finish(s, proc)
expect("the swapped-in file outlives the helper", os.path.exists(mnt + "/" + name))
os.unlink(mnt + "/" + name)

# --- Mounts the drive list never offers ---
secret = work + "/secret"
os.mkdir(secret, 0o700)
forged = work + "/x\v-\vfuseblk\v" + work + "/secret"  # a mount table line split on \v would name a disk here
never_offered = [
    ("/dev (devtmpfs, in RAM)", "/dev"),
    ("a tmpfs under /run", mount("-t", "tmpfs", "tmpfs", "/run/kelvory-attack-" + str(os.getpid()))),
    ("a RAM disk elsewhere", mount("-t", "tmpfs", "tmpfs", work + "/ram")),
    ("a bind mount of a root-only directory", mount("--bind", secret, work + "/bound")),
    ("a mount table line forged with \\v", mount("-t", "tmpfs", "tmpfs", forged)),
]
if os.path.ismount("/sys/fs/cgroup"):
    never_offered.append(("/sys/fs/cgroup", "/sys/fs/cgroup"))
for what, target in never_offered:
    s, proc = start()
    answer = ask(s, "MAKE " + target)
    finish(s, proc)
    expect(what + " is refused", answer.startswith("ERR "), f"got {answer!r}")
    expect(what + ": nothing left", not leftovers(target, secret))

# A FUSE filesystem of the user's own, as fusermount mounts one where others may
# be let in (user_allow_other): user_id= the user's, and here a daemon that never
# answers. Root never goes into it: refused at once, with the code that says the
# drive is the user's already, before anything could wait on the daemon.
users_fuse = work + "/users-fuse"
os.mkdir(users_fuse)
os.chown(users_fuse, NOBODY, NOBODY)
daemon = os.open("/dev/fuse", os.O_RDWR)
options = f"fd={daemon},rootmode=40000,user_id={NOBODY},group_id={NOBODY},allow_other"
libc = ctypes.CDLL(None, use_errno=True)
if libc.mount(b"kelvory-attack", users_fuse.encode(), b"fuse.kelvoryattack", 0, options.encode()) == 0:
    mounts.append(users_fuse)
    s, caller = start()
    s.settimeout(30)
    answer = ask(s, "MAKE " + users_fuse)
    os.close(daemon)  # the connection ends: a helper that went in is let go
    finish(s, caller)
    expect("a FUSE mount of the user's own is refused as the user's already", answer == "ERR 00000055",
           f"got {answer!r}")
else:
    os.close(daemon)
    failed.append(f"could not mount a FUSE filesystem for the user: {os.strerror(ctypes.get_errno())}")

# The same daemon's filesystem mounted over a directory on the way to an
# offered drive: the drive stays in the mount table at its path, and a walk to
# it would look its name up in the user's filesystem. Each directory's mount is
# checked before a name is looked up in it.
covered = work + "/covered"
os.mkdir(covered)
os.chown(covered, NOBODY, NOBODY)
with open(work + "/covered.img", "wb") as disk:
    disk.truncate(32 << 20)
covered_loop = subprocess.run(["losetup", "--find", "--show", work + "/covered.img"], capture_output=True,
                              text=True, check=True).stdout.strip()
loops.append(covered_loop)
subprocess.run(["mkfs.ext4", "-q", "-F", covered_loop], check=True)
mount(covered_loop, covered + "/drive")
daemon = os.open("/dev/fuse", os.O_RDWR)
options = f"fd={daemon},rootmode=40000,user_id={NOBODY},group_id={NOBODY},allow_other"
if libc.mount(b"kelvory-attack", covered.encode(), b"fuse.kelvoryattack", 0, options.encode()) == 0:
    mounts.append(covered)
    s, caller = start()
    s.settimeout(30)
    answer = ask(s, "MAKE " + covered + "/drive")
    os.close(daemon)
    finish(s, caller)
    expect("a drive under a user's FUSE mount is refused without asking its daemon", answer == "ERR 00000055",
           f"got {answer!r}")
else:
    os.close(daemon)
    failed.append(f"could not mount a FUSE filesystem over a drive: {os.strerror(ctypes.get_errno())}")

# No answer tells whether a path the caller may not see exists.
os.mkdir(secret + "/inside")
told = []
for path in (secret + "/inside", secret + "/missing"):
    s, proc = start()
    told.append(ask(s, "MAKE " + path))
    finish(s, proc)
expect("paths in a root-only directory all get one answer", len(set(told)) == 1, str(told))

# --- What a caller hands down at exec ---
def timer():
    signal.setitimer(signal.ITIMER_REAL, 0.2)  # SIGALRM while the file lives

def blocked_and_ignored_then_timer():
    signal.pthread_sigmask(signal.SIG_BLOCK, set(signal.Signals) - {signal.SIGKILL, signal.SIGSTOP})
    for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
        signal.signal(sig, signal.SIG_IGN)
    signal.setitimer(signal.ITIMER_REAL, 0.2, 0.2)
    signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGALRM})

def cpu_limit():
    resource.setrlimit(resource.RLIMIT_CPU, (0, 0))  # SIGXCPU at the first tick

def memory_limit():
    resource.setrlimit(resource.RLIMIT_AS, (16 << 20, 16 << 20))

def group_leader():
    os.setpgid(0, 0)  # a group of its own, still in the caller's session and terminal

def oom_first():
    ctypes.CDLL(None).prctl(4, 1, 0, 0, 0)  # PR_SET_DUMPABLE, as a user's own process is: its /proc files its own
    with open("/proc/self/oom_score_adj", "w") as score:
        score.write("1000")

IOPRIO = {"x86_64": (251, 252), "aarch64": (30, 31)}.get(os.uname().machine)  # ioprio_set, ioprio_get

def idle_scheduling():
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    os.sched_setscheduler(0, os.SCHED_IDLE, os.sched_param(0))
    os.setpriority(os.PRIO_PROCESS, 0, 19)
    if IOPRIO:
        ctypes.CDLL(None).syscall(IOPRIO[0], 1, 0, 3 << 13)  # this process, the idle class

def child_signal_ignored():
    signal.signal(signal.SIGCHLD, signal.SIG_IGN)  # kept at exec: children reaped unseen

def ignores_stop_signals_only(pid):
    """Whether the signals the process ignores are the three stop signals."""
    with open(f"/proc/{pid}/status") as status:
        ignored = int(next(line for line in status if line.startswith("SigIgn:")).split()[1], 16)
    return ignored == sum(1 << (s - 1) for s in (signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU))

def ids_root(pid):
    """Whether the process's real, effective, saved and filesystem ids are all root's."""
    with open(f"/proc/{pid}/status") as status:
        ids = [line.split()[1:] for line in status if line.startswith(("Uid:", "Gid:"))]
    return ids == [["0"] * 4] * 2

def scheduling_ordinary(pid):
    """Nice 0, the ordinary policy, every CPU this test may use, and no idle I/O class."""
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    io_class = ctypes.CDLL(None).syscall(IOPRIO[1], 1, pid) >> 13 if IOPRIO else 0
    return (fields[16], fields[38]) == ("0", "0") and os.sched_getaffinity(pid) == os.sched_getaffinity(0) and \
        io_class != 3

inherited = [
    ("an interval timer", timer, False),
    ("signals blocked and ignored, then a timer", blocked_and_ignored_then_timer, False),
    ("a CPU limit of 0 s", cpu_limit, False),
    ("a 16 MiB address space", memory_limit, False),
    ("a process group of its own in the caller's session", group_leader, False),
    ("an OOM score of 1000", oom_first, False),
    ("the idle policy and I/O class, nice 19 and one CPU", idle_scheduling, False),
    ("SIGCHLD ignored", child_signal_ignored, False),
    ("a socket pair another process made", None, True),
]
for what, preexec, through_shell in inherited:
    s, proc = start(preexec, through_shell)
    answer = ask(s, "MAKE " + mnt)
    time.sleep(0.5)  # past the timer; a helper that was not its own is dead by now
    helpers = [int(p) for p in subprocess.run(["pgrep", "-f", "^" + helper], capture_output=True,
                                              text=True).stdout.split()]
    if answer.startswith("OK 139"):
        expect(what + ": the helper lives on while its file does", bool(helpers) and ask(s, "FLUSH") != "")
        serving = [p for p in helpers if os.path.exists(f"/proc/{p}/fd/0")]  # a parent left behind only waits
        expect(what + ": the helper serving the socket is in a session of its own",
               serving and all(os.getsid(p) != os.getsid(0) for p in serving))
        expect(what + ": the helper's OOM score is the ordinary one",
               all(open(f"/proc/{p}/oom_score_adj").read().strip() == "0" for p in helpers))
        expect(what + ": the helper is root in every id, as pkexec leaves it", all(ids_root(p) for p in serving))
        expect(what + ": the helper's scheduling is the ordinary one", all(scheduling_ordinary(p) for p in serving))
        expect(what + ": the helper ignores the stop signals and no other",
               all(ignores_stop_signals_only(p) for p in serving))
    else:
        expect(what + ": refused", through_shell or answer == "" or answer.startswith("ERR "), f"got {answer!r}")
    if through_shell:
        expect(what + " is refused", answer == "ERR 00000005", f"got {answer!r}")
    finish(s, proc)
    expect(what + ": nothing left", not leftovers(mnt), str(leftovers(mnt)))

# Ctrl+\ on the terminal of a `kelvory --test` run whose write hangs: SIGQUIT
# reaches Kelvory's process group, never the helper, which deletes the file.
env = {"PATH": "/usr/bin:/bin", "KELVORY_HELPER": helper, "KELVORY_FAULTS": "wblock=2",
       "XDG_STATE_HOME": work + "/state"}
pid, terminal = pty.fork()
if pid == 0:
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)
    os.execve(kelvory, [kelvory, "--test", mnt, "--yes"], env)
deadline = time.monotonic() + 60
while not leftovers(mnt) and time.monotonic() < deadline:
    if select.select([terminal], [], [], 0.05)[0]:
        try:
            os.read(terminal, 4096)
        except OSError:
            break
expect("Ctrl+\\: a test file while the write hangs", bool(leftovers(mnt)))
os.write(terminal, b"\x1c")
_, status = os.waitpid(pid, 0)
expect("Ctrl+\\ ends Kelvory", os.WIFSIGNALED(status), str(status))
deadline = time.monotonic() + 30
while leftovers(mnt) and time.monotonic() < deadline:
    time.sleep(0.05)
expect("Ctrl+\\: the helper deleted the file", not leftovers(mnt))
os.close(terminal)

# --- Filesystems that refuse chown (exFAT) or ignore it (ntfs-3g), mounted by root ---
def loop_filesystem(name, mkfs, mount_command):
    image = f"{work}/root-{name}.img"
    with open(image, "wb") as disk:
        disk.truncate(64 << 20)
    loop = subprocess.run(["losetup", "--find", "--show", image], capture_output=True, text=True,
                          check=True).stdout.strip()
    subprocess.run(mkfs + [loop], check=True, capture_output=True)
    target = f"{work}/root-{name}"
    os.makedirs(target)
    subprocess.run(mount_command + [loop, target], check=True)
    mounts.append(target)
    return target, loop

for name, mkfs, mount_command in [("exfat", ["mkfs.exfat"], ["mount.exfat-fuse"]),
                                  ("ntfs", ["mkntfs", "-Q", "-F"], ["ntfs-3g"])]:
    target, loop = loop_filesystem(name, mkfs, mount_command)
    loops.append(loop)
    s, proc = start()
    answer = ask(s, "MAKE " + target)
    finish(s, proc)
    expect(f"{name} mounted by root: the file is not handed over", answer == "ERR 0000051B", f"got {answer!r}")
    expect(f"{name} mounted by root: nothing left", not leftovers(target))

# --- Answers a client must not take ---
answers = [
    ("just OK", b"OK"),
    ("139 and eight NULs", b"OK 139" + b"\0" * 8),
    ("a path", b"OK ../etc/passwd"),
    ("a lower-case name", b"OK 139abcd.TMP"),
    ("an error code that is not one", b"ERR xyz"),
    ("an empty answer", b""),
]
for what, answer in answers:
    fake = f"{work}/fake-helper"
    with open(fake, "w") as script:
        script.write("#!/usr/bin/python3\nimport socket\ns = socket.socket(fileno=0)\ns.recv(8192)\n"
                     f"s.send({answer!r})\ns.recv(8192)\n")
    os.chmod(fake, 0o755)
    run = subprocess.run(["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--", kelvory,
                          "--test", mnt, "--yes"], env=dict(env, KELVORY_HELPER=fake, KELVORY_FAULTS=""),
                         capture_output=True, text=True, stdin=subprocess.DEVNULL, timeout=120)
    expect(f"the client given {what}: could not start, saying so", run.returncode == 2 and
           "Kelvory's helper" in run.stderr, f"status {run.returncode}: {run.stderr[-300:]!r}")

print("\n".join(failed))
sys.exit(1 if failed else 0)
