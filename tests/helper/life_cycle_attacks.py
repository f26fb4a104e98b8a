#!/usr/bin/env python3
"""Attacks on kelvory-helper's life by a program of the user's (nobody) that
started it through LAUNCHER (the real pkexec): every way a caller could end or
freeze the helper while its file lives, keep it alive after the caller, or be
served in the caller's place. In each row the helper makes its file, the
caller attacks, and the helper must outlive the attack, end with its caller
(within LIMIT seconds) and leave nothing.
Usage: life_cycle_attacks.py MOUNT [--fuseblk DRIVE] LAUNCHER... (as root; MOUNT
a root-owned drive, DRIVE an NTFS or exFAT drive through FUSE over a disk, as
the desktop mounts one for nobody)"""
import atexit
import glob
import os
import platform
import signal
import socket
import struct
import subprocess
import sys
import time

from callers import NOBODY, Caller, ask, instruction, is_gone, report, wait_until

mnt, launcher = sys.argv[1], sys.argv[2:]
fuseblk = None
if launcher[0] == "--fuseblk":
    fuseblk, launcher = launcher[1], launcher[2:]
LIMIT = 5  # seconds; the helper ends within milliseconds, this leaves a loaded machine room
failed = []
took = []  # how long each helper outlived its caller
made = []  # the cgroups this script made, removed at its end


def expect(what, ok, detail=""):
    if not ok:
        failed.append(f"{what} {detail}".strip())


def leftovers(drive=None):
    return glob.glob(glob.escape(drive or mnt) + "/139*.TMP")


def mount_of(fs_type, option=None):
    """Where the hierarchy of that type (and controller) is mounted whole."""
    with open("/proc/self/mountinfo") as table:
        for line in table:
            fields = line.split()
            dash = fields.index("-")
            if fields[dash + 1] == fs_type and fields[3] == "/" and (
                    option is None or option in fields[dash + 3].split(",")):
                return fields[4]
    return None


def own_cgroup(controllers):
    with open("/proc/self/cgroup") as lines:
        for line in lines:
            _, names, path = line.rstrip("\n").split(":", 2)
            if names == controllers:
                return path
    return None


def open_cgroup(hierarchy, name, control_file):
    """A cgroup of root's whose one control file anyone may write."""
    path = hierarchy + own_cgroup("").rstrip("/") + "/" + name
    os.mkdir(path)
    made.append(path)
    os.chmod(path + "/" + control_file, 0o666)
    return path


def delegated_cgroup(hierarchy, controllers, name):
    """A cgroup of nobody's, as systemd delegates user@UID.service and the user's
    manager makes app.slice in it: the directory and every file in it nobody's."""
    path = hierarchy + own_cgroup(controllers).rstrip("/") + "/" + name
    os.mkdir(path)
    made.append(path)
    for entry in [path] + [path + "/" + f for f in os.listdir(path)]:
        os.chown(entry, NOBODY, NOBODY)
    return path


@atexit.register
def remove_cgroups():
    for path in reversed(made):
        for name, value in (("cgroup.freeze", "0"), ("freezer.state", "THAWED")):
            if os.path.exists(path + "/" + name):
                with open(path + "/" + name, "w") as control:
                    control.write(value)
        for _ in range(200):
            try:
                os.rmdir(path)
                break
            except OSError:
                time.sleep(0.05)


def join(path):
    """A setup: the caller put into `path` by root, as systemd puts the user's programs."""
    def setup():
        with open(path + "/cgroup.procs", "w") as procs:
            procs.write(str(os.getpid()))
    return setup


def write(path, text):
    with open(path, "w") as control:
        control.write(text)


# --- What the caller does once the helper has made its file ---
def make_then(attack, queued=False, drive=None):
    """A caller's act: MAKE on `drive` (or, `queued`, read the answer to the MAKE
    queued at exec), report the answer, wait for the test's word, attack."""
    def act(end, control):
        report(control, end.recv(8192).decode(errors="replace") if queued else ask(end, "MAKE " + (drive or mnt)))
        instruction(control)
        attack(end, control)
        os._exit(0)
    return act


def ends(end, control):
    os._exit(0)


def forks_and_ends(end, control):
    if os.fork() == 0:  # the child keeps the caller's end and asks once the helper is gone
        instruction(control)
        report(control, "FLUSH: " + ask(end, "FLUSH") + ", DELETE: " + ask(end, "DELETE"))
        os._exit(0)
    os._exit(0)


def floods_and_ends(end, control):
    """Requests whose answers it never reads, until neither side can send, then
    the caller ends with a child of its own keeping the socket, and the answers."""
    end.setblocking(False)
    sent, idle = 0, 0
    while idle < 50:  # half a second with nothing taken: the helper is stuck answering
        try:
            end.send(b"FLUSH")
            sent, idle = sent + 1, 0
        except BlockingIOError:
            idle += 1
            time.sleep(0.01)
    report(control, f"{sent} requests")
    if os.fork() == 0:
        instruction(control)  # until the test is done with this row
        os._exit(0)
    os._exit(0)


def lingering_socket():
    """A TCP connection over loopback whose sent data its peer never reads, set
    to linger a minute on close: a release of it waits that long. Its two ends."""
    loopback = b"127.0.0.1"  # bytes: a str would import the idna codec, which nobody may not read here
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind((loopback, 0))
    listener.listen()
    sender = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sender.connect((loopback, listener.getsockname()[1]))
    peer, _ = listener.accept()
    listener.close()
    sender.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 60))
    sender.setblocking(False)
    try:
        while True:
            sender.send(b"\0" * 65536)
    except BlockingIOError:
        pass
    return sender, peer


held = {}  # what a queue hands to its row's act


def queues_a_lingering_socket(end, helpers_end):
    """MAKE, then a request carrying the lingering socket, both waiting at exec;
    the caller keeps only the peer."""
    sender, held["peer"] = lingering_socket()
    end.send(("MAKE " + mnt).encode())
    socket.send_fds(end, [b"FLUSH"], [sender.fileno()])
    sender.close()


def keeps_the_helpers_end(end, helpers_end):
    held["helpers end"] = socket.socket(fileno=os.dup(helpers_end.fileno()))


def sends_the_most_descriptors(end, control):
    """From its copy of the helper's end, credentials, times and descriptors
    turned on again, which the kernel puts before the descriptors; then a
    request with all the descriptors a packet can carry, the lingering socket
    last, and the caller ends."""
    helpers_end = held.pop("helpers end")
    for option in (socket.SO_PASSCRED, 29, 83):  # SO_TIMESTAMP, SO_PASSRIGHTS (Linux 6.16)
        try:
            helpers_end.setsockopt(socket.SOL_SOCKET, option, 1)
        except OSError:
            pass
    helpers_end.close()
    sender, held["peer"] = lingering_socket()
    fillers = [os.open("/dev/null", os.O_RDONLY) for _ in range(252)]
    try:
        socket.send_fds(end, [b"FLUSH"], fillers + [sender.fileno()])
        report(control, "sent")
    except OSError as error:
        report(control, f"not sent: {error}")
    sender.close()
    for fd in fillers:
        os.close(fd)
    ends_keeping_the_peer(end, control)


def ends_keeping_the_peer(end, control):
    if os.fork() == 0:  # the peer stays open, its data unread, until the row is done
        instruction(control)
        os._exit(0)
    os._exit(0)


def half_closes(end, control):
    end.shutdown(socket.SHUT_WR)
    end.settimeout(LIMIT)
    answers = 0
    try:
        while answers < 100 and end.recv(8192):  # a helper that takes each empty read as a request floods
            answers += 1
    except OSError:
        pass
    report(control, f"{answers} answers")
    instruction(control)


def writes_one_to(name):
    def attack(end, control):
        write(own_cgroup_path() + "/" + name, "1")
        time.sleep(LIMIT)  # cgroup.kill ends the caller here
    return attack


def leaves_and_writes(elsewhere, control_file, text):
    """The caller moves itself to `elsewhere`, a cgroup of its own beside the
    helper's, so that what it writes then reaches the helper alone."""
    def attack(end, control):
        write(elsewhere + "/cgroup.procs", str(os.getpid()))
        write(control_file, text)
    return attack


def own_cgroup_path():
    return mount_of("cgroup2") + own_cgroup("")


def starves(cgroup, limit, usage):
    """A memory limit a little above what the caller's cgroup holds, then more."""
    def attack(end, control):
        for _ in range(100):
            try:
                write(cgroup + "/" + limit, str(int(open(cgroup + "/" + usage).read()) + (4 << 20)))
                break
            except OSError:
                pass
        hog = [bytearray(1 << 20) for _ in range(1024)]  # the OOM killer ends the caller here
        del hog
    return attack


# --- The rows ---
v2 = mount_of("cgroup2")
rows = [  # what, act, setup, the caller's end as the helper's output, the test ends the caller[, queue]
    ("the caller's own end as the helper's standard output and error, then the caller ends",
     make_then(ends), None, True, False),
    ("a socket that lingers on close, sent with a request waiting at exec, then the caller ends",
     make_then(ends_keeping_the_peer, queued=True), None, False, False, queues_a_lingering_socket),
    ("all the descriptors a packet can carry, after what the kernel puts before them, the lingering socket last",
     make_then(sends_the_most_descriptors), None, False, False, keeps_the_helpers_end),
    ("the caller ends and a child of its own keeps the socket", make_then(forks_and_ends), None, False, False),
    ("the caller half-closes its socket", make_then(half_closes), None, False, False),
    ("the caller floods requests, never reads an answer, and ends, a child of its own keeping the socket",
     make_then(floods_and_ends), None, False, False),
]
KILLED = ("cgroup.kill", "memory")  # rows whose attack SIGKILLs the caller itself
if v2 and os.access(v2 + own_cgroup(""), os.W_OK):
    rows += [
        ("cgroup.kill of the caller's delegated cgroup", make_then(writes_one_to("cgroup.kill")),
         join(delegated_cgroup(v2, "", f"kelvory-attack-{os.getpid()}-kill")), False, False),
        ("cgroup.freeze of the caller's delegated cgroup", make_then(writes_one_to("cgroup.freeze")),
         join(delegated_cgroup(v2, "", f"kelvory-attack-{os.getpid()}-freeze")), False, True),
        ("cgroup.kill of a cgroup of root's whose cgroup.kill anyone may write",
         make_then(writes_one_to("cgroup.kill")),
         join(open_cgroup(v2, f"kelvory-attack-{os.getpid()}-open", "cgroup.kill")), False, False),
    ]
    if "memory" in open(v2 + own_cgroup("") + "/cgroup.subtree_control").read().split():
        memory = delegated_cgroup(v2, "", f"kelvory-attack-{os.getpid()}-memory")
        rows.append(("memory.max of the caller's delegated cgroup",
                     make_then(starves(memory, "memory.max", "memory.current")), join(memory), False, False))
else:
    print("skipped the cgroup v2 rows: no cgroup2 hierarchy this test may write")
v1_memory = mount_of("cgroup", "memory")
if v1_memory and not any(r[0].startswith("memory.max") for r in rows):  # where memory is a v1 controller
    memory = delegated_cgroup(v1_memory, "memory", f"kelvory-attack-{os.getpid()}-memory")
    rows.append(("a memory limit on the caller's delegated v1 cgroup",
                 make_then(starves(memory, "memory.limit_in_bytes", "memory.usage_in_bytes")), join(memory),
                 False, False))
v1_freezer = mount_of("cgroup", "freezer")
if v1_freezer:  # where the freezer is a v1 controller
    freezer = delegated_cgroup(v1_freezer, "freezer", f"kelvory-attack-{os.getpid()}-freezer")
    beside = delegated_cgroup(v1_freezer, "freezer", f"kelvory-attack-{os.getpid()}-beside")
    rows.append(("freezer.state of the caller's delegated v1 cgroup, once the caller has left it",
                 make_then(leaves_and_writes(beside, freezer + "/freezer.state", "FROZEN")), join(freezer),
                 False, False))


for what, act, setup, streams_on_socket, test_ends_it, *queue in rows:
    caller = Caller(launcher, act=act, setup=setup, streams_on_socket=streams_on_socket,
                    queue=queue[0] if queue else None)
    answer = caller.heard()
    expect(what + ": the helper made its file", answer.startswith("OK 139"), f"got {answer!r}")
    with open(f"/proc/{caller.helper_pid}/cgroup") as lines:
        helper_cgroups = lines.read()
    expect(what + ": the helper is in no cgroup of the user's",
           not any(os.path.basename(p) in helper_cgroups for p in made), helper_cgroups)
    caller.tell("go")
    if what.startswith("the caller half-closes"):
        expect(what + ": no answer to the empty reads", caller.heard() == "0 answers")
        expect(what + ": the helper ends, and its file with it",
               wait_until(lambda: is_gone(caller.helper_pid) and not leftovers(), LIMIT) is not None)
        caller.tell("end")
    if what.startswith("all the descriptors"):
        sent = caller.heard()
        expect(what + ": the caller sent them", sent == "sent", f"got {sent!r}")
    if what.startswith("the caller floods"):
        expect(what + ": the helper took requests until it could not answer", caller.heard().endswith(" requests"))
    if test_ends_it:
        time.sleep(0.2)  # the caller freezes itself meanwhile; a helper frozen with it could not end below
        caller.kill(signal.SIGKILL)
    status = caller.reap()
    if any(word in what for word in KILLED):
        expect(what + ": the attack killed the caller", os.WIFSIGNALED(status) and
               os.WTERMSIG(status) == signal.SIGKILL, f"status {status}")
    gone = wait_until(lambda: is_gone(caller.helper_pid) and not leftovers(), LIMIT)
    expect(what + f": the helper and its file gone within {LIMIT} s of the caller", gone is not None,
           str(leftovers()))
    if gone is not None:
        took.append(gone)
    elif not is_gone(caller.helper_pid):
        os.kill(caller.helper_pid, signal.SIGKILL)  # so that the rows after it still run
        wait_until(lambda: is_gone(caller.helper_pid), LIMIT)
        for left in leftovers():
            os.unlink(left)
    print(f"{what}: the helper gone {gone * 1000:.0f} ms after its caller" if gone is not None else
          f"{what}: the helper still there {LIMIT} s after its caller")
    if what.startswith("the caller ends and a child"):
        caller.tell("ask")
        expect(what + ": nobody is served after the caller", caller.heard() == "FLUSH: , DELETE: ")
    caller.control.close()
    expect(what + ": nothing left", not leftovers(), str(leftovers()))


# --- The disk's write-out asked for, and the caller gone ---
# On a FUSE drive over a disk, FLUSH writes out all that is dirty on the disk,
# the caller's own writes too, in the kernel. The caller writes 48 MiB there,
# asks, and ends without waiting; the disk, held to 2 MiB/s, takes 24 s.
def writes_then_flushes(drive):
    def attack(end, control):
        with open(drive + "/caller-writes", "wb") as data:
            for _ in range(48):
                data.write(b"\1" * (1 << 20))
        end.send(b"FLUSH")
        time.sleep(0.5)  # the helper is in the disk's write-out by now
    return attack


def slow_disk_flush(drive):
    what = "FLUSH of the caller's own 48 MiB on a slow disk, then the caller ends"
    blkio = mount_of("cgroup", "blkio")
    if not blkio:
        print(f"skipped {what}: no v1 blkio hierarchy to slow the disk with")
        return
    device = os.stat(drive).st_dev  # a fuseblk mount's is its disk's
    throttle, rule = blkio + "/blkio.throttle.write_bps_device", f"{os.major(device)}:{os.minor(device)}"
    write(throttle, f"{rule} {2 << 20}")
    try:
        caller = Caller(launcher, act=make_then(writes_then_flushes(drive), drive=drive))
        answer = caller.heard()
        expect(what + ": the helper made its file", answer.startswith("OK 139"), f"got {answer!r}")
        caller.tell("go")
        caller.reap()
        gone = wait_until(lambda: is_gone(caller.helper_pid) and not leftovers(drive), LIMIT)
        expect(what + f": the helper and its file gone within {LIMIT} s of the caller", gone is not None,
               str(leftovers(drive)))
        print(f"{what}: the helper gone {gone * 1000:.0f} ms after its caller" if gone is not None else
              f"{what}: the helper still there {LIMIT} s after its caller")
        caller.control.close()
    finally:
        write(throttle, f"{rule} 0")
        if os.path.exists(drive + "/caller-writes"):
            os.unlink(drive + "/caller-writes")
    expect(what + ": nothing left", wait_until(lambda: not leftovers(drive), 60) is not None,
           str(leftovers(drive)))


if fuseblk:
    slow_disk_flush(fuseblk)


# --- A later process given the caller's pid ---
# The socket pair's maker ends; a process of the user's that is given the same
# pid starts the helper with that pair. The peer's pidfd names the ended maker.
def reused_pid():
    maker_control, maker_end = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
    maker = os.fork()
    if maker == 0:
        os.setgroups([])
        os.setgid(NOBODY)
        os.setuid(NOBODY)
        pair = socket.socketpair(socket.AF_UNIX, socket.SOCK_SEQPACKET)
        socket.send_fds(maker_end, [b"pair"], [pair[0].fileno(), pair[1].fileno()])
        os._exit(0)
    _, fds, _, _ = socket.recv_fds(maker_control, 16, 2)
    os.waitpid(maker, 0)
    ours, helpers_end = socket.socket(fileno=fds[0]), fds[1]
    for _ in range(500):
        with open("/proc/sys/kernel/ns_last_pid", "w") as last:
            last.write(str(maker - 1))
        later = os.fork()
        if later == 0:
            if os.getpid() != maker:
                os._exit(3)
            ours.close()  # the test's end is the test's alone
            os.setgroups([])
            os.setgid(NOBODY)
            os.setuid(NOBODY)
            helper = subprocess.Popen(launcher, stdin=helpers_end, stderr=subprocess.DEVNULL)
            os._exit(helper.wait())
        if later == maker:
            break
        os.waitpid(later, 0)
    else:
        print("skipped the reused pid row: the pid went to another process each time")
        return
    os.close(helpers_end)
    ours.settimeout(60)
    answer = ask(ours, "MAKE " + mnt)
    ours.close()
    os.waitpid(later, 0)
    expect("a later process with the maker's pid: refused", answer == "ERR 00000005", f"got {answer!r}")
    expect("a later process with the maker's pid: nothing left", not leftovers(), str(leftovers()))
    print(f"a later process given the maker's pid: answered {answer!r}")


kernel = tuple(int(part) for part in platform.release().split("-")[0].split(".")[:2])
if kernel >= (6, 5):
    reused_pid()
else:
    print("skipped the reused pid row: this kernel gives no peer pidfd (SO_PEERPIDFD, Linux 6.5)")

if took:
    print(f"the helper outlived its caller by {max(took) * 1000:.0f} ms at most")
print("\n".join(failed))
sys.exit(1 if failed else 0)
