"""kelvory's warnings asked on a real terminal (a pseudo-terminal of the test's
own, its controlling terminal, so that Ctrl+C is the terminal's): for station_questions_test.sh.

  station: the questions name the drive; a drive that comes while one is asked
           waits its turn, and one pulled before its turn is said and not tested;
           a read-only drive is never asked; N is no test and no failure; Ctrl+C
           at a question ends the station at once, with no test run after it.
  test:    Ctrl+C at a question of --test ends it at once, nothing tested.

Usage: station_questions.py KELVORY WORK   (WORK holds d1.img ... ready to mount)
"""
import fcntl
import json
import os
import pty
import re
import select
import subprocess
import sys
import termios
import time

LIMIT_S = 120  # not a margin for speed: what lets a hung program fail the test


class Terminal:
    """A program with its standard input and error on a terminal of its own,
    its standard output to a file."""

    def __init__(self, argv, out_path):
        self.master, slave = pty.openpty()
        self.out_path = out_path
        with open(out_path, "w") as out:
            self.process = subprocess.Popen(
                argv, stdin=slave, stdout=out, stderr=slave, start_new_session=True,
                preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.text = ""
        self.seen = 0  # what expect() has matched up to

    def _read(self, deadline):
        ready, _, _ = select.select([self.master], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            return False
        try:
            data = os.read(self.master, 4096)
        except OSError:  # the program has ended and closed the terminal
            data = b""
        if not data:
            return False
        self.text += data.decode("utf-8", "replace").replace("\r\n", "\n")
        return True

    def expect(self, pattern):
        """Waits for `pattern` after what was matched last; its match."""
        deadline = time.monotonic() + LIMIT_S
        while True:
            found = re.compile(pattern, re.M).search(self.text, self.seen)
            if found:
                self.seen = found.end()
                return found
            if not self._read(deadline):
                raise AssertionError("no /%s/ on the terminal after:\n%s" % (pattern, self.text[self.seen:]))

    def answer(self, text):
        os.write(self.master, (text + "\n").encode())

    def ctrl_c(self):
        os.write(self.master, b"\x03")

    def wait(self):
        status = self.process.wait(LIMIT_S)
        while self._read(time.monotonic() + 0.5):
            pass
        return status

    def lines(self):
        with open(self.out_path) as out:
            return [json.loads(line) for line in out]

    def wait_for_lines(self, count):
        deadline = time.monotonic() + LIMIT_S
        while len(self.lines()) < count:
            assert time.monotonic() < deadline, "no %d lines: %s" % (count, self.lines())
            time.sleep(0.1)
        return self.lines()


def mount(work, n, *options):
    os.makedirs("%s/m%d" % (work, n), exist_ok=True)
    subprocess.run(["mount", "-o", ",".join(("loop",) + options), "%s/d%d.img" % (work, n), "%s/m%d" % (work, n)],
                   check=True)


def umount(work, n):
    subprocess.run(["umount", "%s/m%d" % (work, n)], check=True)


def test_files(work, n):
    return [name for name in os.listdir("%s/m%d" % (work, n)) if name.endswith(".TMP")]


def name_of(work, n):
    """How the station names the drive: its mount point and its disk."""
    return re.escape("%s/m%d, loop device of %s/d%d.img" % (work, n, work, n))


def question_about(terminal, work, n, letter=r"[D-Z]"):
    """A question, after the line that names its drive; the drive's letter."""
    head = terminal.expect(r"^Drive (%s): %s/m%d \(loop device of %s/d%d\.img\):\n" %
                           (letter, re.escape(work), n, re.escape(work), n))
    terminal.expect(r"^\[y/N\]")
    return head.group(1)


def station(kelvory, work):
    terminal = Terminal([kelvory, "--watch", "--json"], work + "/station.out")
    terminal.expect(r"^kelvory: waiting for drives")
    mount(work, 1)
    terminal.expect(r"^kelvory: drive ([D-Z]): came: its warnings follow \(%s\)\.$" % name_of(work, 1))
    first = question_about(terminal, work, 1)

    # While its question waits: one comes and waits its turn, then goes; a
    # read-only one is said, and never asked.
    mount(work, 2)
    terminal.expect(r"^kelvory: drive [D-Z]: came: its warnings are asked after those before it \(%s\)\.$" %
                    name_of(work, 2))
    mount(work, 3, "ro")
    terminal.expect(r"^kelvory: drive [D-Z]: came, but cannot be tested: read-only \(%s\)\.$" % name_of(work, 3))
    umount(work, 2)
    terminal.expect(r"^kelvory: drive [D-Z]: went before its test \(%s\)\.$" % name_of(work, 2))

    terminal.answer("y")
    question_about(terminal, work, 1, first)  # the second question names it again
    terminal.answer("y")
    terminal.wait_for_lines(3)

    # N is no test.
    mount(work, 4)
    question_about(terminal, work, 4)
    terminal.answer("n")
    terminal.expect(r"^kelvory: not confirmed; nothing was tested\.$")
    terminal.wait_for_lines(4)

    # Ctrl+C at a question: the station ends at once.
    mount(work, 5)
    question_about(terminal, work, 5)
    terminal.ctrl_c()
    status = terminal.wait()
    assert status == 0, "Ctrl+C at a question: %s, not 0 (every test passed)" % status

    lines = {line["drive"]["mount_point"]: line for line in terminal.lines()}
    assert len(lines) == 5, lines
    tested = lines[work + "/m1"]
    assert tested["run"]["verdict"] == "no failures" and tested["not_tested"] is None, tested
    for n, why in ((2, "went before its test"), (3, "read-only"), (4, "not confirmed"),
                   (5, "the station ended before its test")):
        line = lines["%s/m%d" % (work, n)]
        assert line["run"] is None and line["not_tested"] == why, line
    asked = re.findall(r"^Drive [D-Z]: (\S+) \(", terminal.text, re.M)
    assert asked == [work + "/m1", work + "/m1", work + "/m4", work + "/m5"], asked  # N asks no second
    for n in (1, 3, 4, 5):
        assert not test_files(work, n), "m%d: %s" % (n, test_files(work, n))
        umount(work, n)


def single_test(kelvory, work):
    mount(work, 6)
    reports = work + "/state/kelvory/reports"
    before = set(os.listdir(reports)) if os.path.isdir(reports) else set()
    terminal = Terminal([kelvory, "--test", work + "/m6"], work + "/test.out")
    question_about(terminal, work, 6)
    terminal.ctrl_c()
    status = terminal.wait()
    assert status in (-2, 130), "Ctrl+C at a question of --test: %s" % status
    assert not test_files(work, 6), test_files(work, 6)
    after = set(os.listdir(reports)) if os.path.isdir(reports) else set()
    assert after == before, "a test ran: %s" % (after - before)
    umount(work, 6)


if __name__ == "__main__":
    kelvory, work = sys.argv[1:3]
    {"station": station, "test": single_test}[sys.argv[3]](kelvory, work)
    print("passed: " + sys.argv[3])
