"""What a station's JSON lines must say, for station_test.sh: one check a run.

Usage: station_lines.py every|pulled|beside LINES WORK [FIRST LATER]
"""
import collections
import json
import re
import sys


def every(lines, work, first, later):
    """Each drive has one line: those tested passed; the RAM disk and the
    read-only drive say why they were not; a letter was given again."""
    by_mount = collections.defaultdict(list)
    for line in lines:
        by_mount[line["drive"]["mount_point"]].append(line)
    numbers = list(range(1, first + 1)) + list(range(100, 100 + later))
    tested = {work + "/m%d" % n: work + "/d%d.img" % n for n in numbers}
    assert len(tested) > 23, len(tested)
    assert sorted(by_mount) == sorted(list(tested) + [work + "/mram", work + "/m99"]), sorted(by_mount)
    assert all(len(v) == 1 for v in by_mount.values()), "a drive with two lines"
    for mount, image in tested.items():
        (line,) = by_mount[mount]
        assert line["run"]["verdict"] == "no failures" and line["not_tested"] is None, line
        assert line["files_left"] == [] and line["went_during_test"] is False, line
        assert line["drive"]["identity"]["loop_backing_file"] == image, line
    (ram,) = by_mount[work + "/mram"]
    assert ram["run"] is None and ram["not_tested"] == "not a fixed or removable drive", ram
    (readonly,) = by_mount[work + "/m99"]
    assert readonly["run"] is None and readonly["not_tested"] == "read-only", readonly
    letters = collections.Counter(line["drive"]["letter"] for line in lines)
    assert any(n > 1 for n in letters.values()), ("no letter was given again", letters)


def pulled(lines, work):
    """The drive unmounted during its test: a failure, and its file left."""
    (line,) = lines
    assert line["run"]["verdict"] == "failures" and line["went_during_test"] is True, line
    (left,) = line["files_left"]
    pattern = r"[D-Z]:\\139[0-9A-F]{4}\.TMP \(" + re.escape(work) + r"/m200/139[0-9A-F]{4}\.TMP, on /dev/loop\d+, no longer mounted\)"
    assert re.fullmatch(pattern, left), left


def beside(lines, work):
    """The drive mounted while another hangs is tested through."""
    (line,) = lines
    assert line["drive"]["mount_point"] == work + "/m301", line
    run = line["run"]
    assert run["verdict"] == "no failures" and run["passes_completed"] == 897, run["failure"]


if __name__ == "__main__":
    kind, path, work = sys.argv[1:4]
    lines = [json.loads(text) for text in open(path)]
    numbers = [int(n) for n in sys.argv[4:]]
    {"every": every, "pulled": pulled, "beside": beside}[kind](lines, work, *numbers)
